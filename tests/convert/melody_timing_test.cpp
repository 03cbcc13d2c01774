// A song's timing through the melody road, judged by midicsv (Debian
// package midicsv): songs made with csvmidi, or put together byte by byte
// where csvmidi cannot write them, go through mid-to-xmf (IMF, lyrics
// container or MBN bundle) or mid-to-imf, and back through xmf-to-mid.
// Every note-on must start within 1 ms of its real time in the input, the
// tempo map applied by a computation of this file, and the tempo, time and
// key signature and text events must stay at their ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "convert/xmf_resource_format.h"
#include "convert/xmf_writer.h"
#include "tests/convert/convert_test_util.h"
#include "tests/convert/melody_test_util.h"
#include "tests/support/test_support.h"

namespace {

using melody_test::Bytes;
using melody_test::Ev;
using melody_test::NoteOn;
using melody_test::Tempo;
using TwoPaths = int (*)(const char*, const char*);

struct S_Exports {
  convert_test::C_TonalisLibrary library;
  TwoPaths midToImf = nullptr;
  TwoPaths midToXmf = nullptr;
  TwoPaths xmfToMid = nullptr;
  explicit S_Exports(const std::string& folder) : library(folder) {
    library.Get(&midToImf, "ConvertMIDToIMF");
    library.Get(&midToXmf, "ConvertMIDToXMF");
    library.Get(&xmfToMid, "ConvertXMFToMID");
  }
  bool Complete() const { return midToImf && midToXmf && xmfToMid; }
};

// ---- midicsv's view of a file, and real time from its own tempo map ----

struct S_Csv {
  int division = 0;  // as midicsv prints it: negative for SMPTE
  struct S_Record {
    int track;
    uint64_t tick;
    std::string type;
    std::string rest;  // the fields after the type, as printed
  };
  std::vector<S_Record> records;
};

S_Csv ReadCsv(const std::string& midi) {
  std::string out;
  EXPECT_EQ(tn_test::Run("midicsv " + tn_test::Quote(midi), &out), 0) << midi;
  S_Csv csv;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string track, tick, type;
    std::getline(fields, track, ',');
    std::getline(fields, tick, ',');
    std::getline(fields, type, ',');
    std::string rest;
    std::getline(fields, rest);
    type.erase(0, type.find_first_not_of(' '));
    rest.erase(0, rest.find_first_not_of(' '));
    if (type == "Header") {
      csv.division = std::atoi(rest.substr(rest.rfind(',') + 1).c_str());
      continue;
    }
    csv.records.push_back({std::atoi(track.c_str()), std::strtoull(tick.c_str(), nullptr, 10), type, rest});
  }
  return csv;
}

std::vector<long> Numbers(const std::string& fields) {
  std::vector<long> out;
  std::istringstream in(fields);
  std::string f;
  while (std::getline(in, f, ',')) out.push_back(std::strtol(f.c_str(), nullptr, 10));
  return out;
}

// Seconds at each tick: SMPTE division counts frames of ticks and knows no
// tempo; otherwise every Tempo record of any track holds from its tick on.
class C_RealTime {
 public:
  explicit C_RealTime(const S_Csv& csv) : m_division(csv.division) {
    for (const auto& r : csv.records) {
      if (r.type == "Tempo") m_tempos.push_back({r.tick, static_cast<double>(Numbers(r.rest).at(0))});
    }
    std::stable_sort(m_tempos.begin(), m_tempos.end(),
                     [](const S_Tempo& a, const S_Tempo& b) { return a.tick < b.tick; });
  }
  double Seconds(uint64_t tick) const {
    if (m_division < 0) {
      const int fps = -(m_division >> 8);
      const double frames = fps == 29 ? 30000.0 / 1001.0 : fps;
      return static_cast<double>(tick) / (frames * (m_division & 0xFF));
    }
    double seconds = 0, tempo = 500000;
    uint64_t at = 0;
    for (const S_Tempo& t : m_tempos) {
      if (t.tick > tick) break;
      seconds += static_cast<double>(t.tick - at) * tempo / 1e6 / m_division;
      at = t.tick;
      tempo = t.microseconds;
    }
    return seconds + static_cast<double>(tick - at) * tempo / 1e6 / m_division;
  }

 private:
  struct S_Tempo {
    uint64_t tick;
    double microseconds;
  };
  int m_division;
  std::vector<S_Tempo> m_tempos;
};

struct S_NoteOn {
  long channel, key, velocity;
  double seconds;
};

// The note-ons of a file (velocity above 0), with data bytes masked to 7 bits
// as the melody writer masks them: a velocity of 0x80 is a note-off then.
// By channel and key, each in time order.
std::vector<S_NoteOn> NoteOns(const S_Csv& csv) {
  const C_RealTime time(csv);
  std::vector<S_NoteOn> out;
  for (const auto& r : csv.records) {
    if (r.type != "Note_on_c") continue;
    const std::vector<long> v = Numbers(r.rest);
    if ((v.at(2) & 0x7F) != 0) out.push_back({v.at(0), v.at(1) & 0x7F, v.at(2) & 0x7F, time.Seconds(r.tick)});
  }
  std::stable_sort(out.begin(), out.end(), [](const S_NoteOn& a, const S_NoteOn& b) {
    return std::tie(a.channel, a.key, a.seconds) < std::tie(b.channel, b.key, b.seconds);
  });
  return out;
}

// The meta events a melody keeps, as "tick type fields", sorted.
std::vector<std::string> KeptMeta(const S_Csv& csv) {
  static const char* const kTypes[] = {"Tempo",   "Time_signature", "Key_signature",     "Text_t",     "Copyright_t",
                                       "Title_t", "Lyric_t",        "Instrument_name_t", "Marker_t",   "Cue_point_t"};
  std::vector<std::string> out;
  for (const auto& r : csv.records) {
    if (std::find(std::begin(kTypes), std::end(kTypes), r.type) != std::end(kTypes))
      out.push_back(std::to_string(r.tick) + " " + r.type + " " + r.rest);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// ---- the songs ----

// Tempo changes in the conductor track and in two others.
const char kTempoInSeveralTracks[] =
    "0, 0, Header, 1, 3, 480\n"
    "1, 0, Start_track\n"
    "1, 0, Title_t, \"Conductor\"\n"
    "1, 0, Time_signature, 4, 2, 24, 8\n"
    "1, 0, Key_signature, -2, \"major\"\n"
    "1, 0, Tempo, 500000\n"
    "1, 1920, Tempo, 300000\n"
    "1, 1920, Marker_t, \"B\"\n"
    "1, 3000, Time_signature, 3, 2, 24, 8\n"
    "1, 7680, End_track\n"
    "2, 0, Start_track\n"
    "2, 0, Program_c, 0, 1\n"
    "2, 0, Note_on_c, 0, 60, 100\n"
    "2, 480, Note_off_c, 0, 60, 0\n"
    "2, 960, Note_on_c, 0, 62, 90\n"
    "2, 1440, Note_on_c, 0, 62, 0\n"
    "2, 2400, Note_on_c, 0, 64, 80\n"
    "2, 2400, Lyric_t, \"la\"\n"
    "2, 3840, Tempo, 750000\n"
    "2, 3840, Note_on_c, 0, 65, 80\n"
    "2, 4320, Note_off_c, 0, 65, 0\n"
    "2, 6000, Note_on_c, 0, 67, 100\n"
    "2, 6480, Note_off_c, 0, 67, 0\n"
    "2, 6480, End_track\n"
    "3, 0, Start_track\n"
    "3, 100, Text_t, \"intro, soft\"\n"
    "3, 240, Note_on_c, 1, 48, 70\n"
    "3, 4000, Note_off_c, 1, 48, 0\n"
    "3, 5000, Tempo, 400000\n"
    "3, 5000, Note_on_c, 9, 96, 100\n"
    "3, 5100, Note_off_c, 9, 96, 0\n"
    "3, 7000, Note_on_c, 1, 50, 70\n"
    "3, 7200, Note_off_c, 1, 50, 0\n"
    "3, 7200, Pitch_bend_c, 1, 9000\n"
    "3, 7680, End_track\n"
    "0, 0, End_of_file\n";

// The first tempo comes after the first notes, in the second track.
const char kFirstTempoLate[] =
    "0, 0, Header, 1, 2, 96\n"
    "1, 0, Start_track\n"
    "1, 0, Title_t, \"Lead\"\n"
    "1, 0, Note_on_c, 0, 60, 100\n"
    "1, 96, Note_off_c, 0, 60, 0\n"
    "1, 192, Note_on_c, 0, 62, 100\n"
    "1, 400, Tempo, 600000\n"
    "1, 500, Note_on_c, 0, 64, 100\n"
    "1, 600, Note_off_c, 0, 64, 0\n"
    "1, 700, End_track\n"
    "2, 0, Start_track\n"
    "2, 150, Tempo, 250000\n"
    "2, 300, Note_on_c, 9, 96, 100\n"
    "2, 310, Note_off_c, 9, 96, 0\n"
    "2, 650, Marker_t, \"end\"\n"
    "2, 700, End_track\n"
    "0, 0, End_of_file\n";

// 25 frames of 40 ticks a second (E7 28): the tempo events do not time it.
const char kSmpteDivision[] =
    "0, 0, Header, 1, 2, 59176\n"
    "1, 0, Start_track\n"
    "1, 0, Tempo, 350000\n"
    "1, 0, Note_on_c, 0, 60, 100\n"
    "1, 500, Note_off_c, 0, 60, 0\n"
    "1, 1000, Tempo, 900000\n"
    "1, 1500, Note_on_c, 0, 62, 100\n"
    "1, 1700, Note_off_c, 0, 62, 0\n"
    "1, 2000, End_track\n"
    "2, 0, Start_track\n"
    "2, 800, Note_on_c, 9, 96, 100\n"
    "2, 900, Note_off_c, 9, 96, 0\n"
    "2, 2500, Note_on_c, 2, 70, 50\n"
    "2, 2600, Note_off_c, 2, 70, 0\n"
    "2, 2600, End_track\n"
    "0, 0, End_of_file\n";

Bytes Meta(uint32_t delta, uint8_t type, const std::string& data) {
  Bytes m{0xFF, type, static_cast<uint8_t>(data.size())};
  m.insert(m.end(), data.begin(), data.end());
  return Ev(delta, m);
}

// Running status that goes on across meta events, which csvmidi does not
// write (it repeats the status after a meta event).
Bytes RunningStatusAcrossMeta() {
  using midi_test::Cat;
  const Bytes melody = Cat({Tempo(0, 400000), NoteOn(0, 0, 60), Meta(0, 0x01, "a"), Ev(60, {0x3C, 0x00}),
                            Tempo(0, 200000), Ev(0, {0x3E, 0x64}), Meta(30, 0x05, "lu"), Ev(30, {0x3E, 0x00}),
                            NoteOn(0, 9, 96), Ev(10, {0x60, 0x00}), Meta(0, 0x06, "m"), Ev(0, {0x60, 0x50}),
                            Ev(10, {0x60, 0x00}), melody_test::EndOfTrack()});
  const Bytes second = Cat({NoteOn(10, 1, 64, 80), Ev(0, {0xFF, 0x59, 0x02, 0x01, 0x00}), Ev(0, {0x41, 0x50}),
                            Ev(5, {0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}), Ev(100, {0x40, 0x00}),
                            Ev(0, {0x41, 0x00}), Tempo(0, 700000), Ev(50, {0x43, 0x50}), melody_test::EndOfTrack()});
  return midi_test::File(1, {melody, second}, 120);
}

// Data bytes with bit 7 set: a velocity of CC, a key of BC, a velocity of
// CC in running status, a controller value of FF, a velocity of 80 (a
// note-off once masked), a pitch bend and a program of 85.
Bytes OutOfRangeDataBytes() {
  using midi_test::Cat;
  const Bytes track = Cat({Tempo(0, 500000), Ev(0, {0x90, 0x3C, 0xCC}), Ev(96, {0x3C, 0x00}), Ev(0, {0x90, 0xBC, 0x40}),
                           Ev(10, {0x3E, 0xCC}), Ev(0, {0xB0, 0x07, 0xFF}), Ev(10, {0x90, 0x40, 0x80}),
                           Ev(0, {0xE0, 0x7F, 0xFF}), Ev(0, {0xC0, 0x85}), Tempo(50, 300000), NoteOn(0, 9, 96),
                           Ev(10, {0x89, 0x60, 0x00}), NoteOn(100, 0, 0x43), melody_test::EndOfTrack()});
  return midi_test::File(0, {track}, 96);
}

struct S_Song {
  const char* name;
  const char* csv;   // for csvmidi, or
  Bytes (*bytes)();  // the file itself
};
const S_Song kSongs[] = {
    {"TempoInSeveralTracks", kTempoInSeveralTracks, nullptr},
    {"FirstTempoLate", kFirstTempoLate, nullptr},
    {"SmpteDivision", kSmpteDivision, nullptr},
    {"RunningStatusAcrossMeta", nullptr, RunningStatusAcrossMeta},
    {"OutOfRangeDataBytes", nullptr, OutOfRangeDataBytes},
};

// The song as a MIDI file at the path: csvmidi's, or the bytes.
void WriteSong(const S_Song& song, const std::string& midi) {
  if (song.csv) {
    const std::string csv = midi + ".csv";
    ASSERT_TRUE(tn_test::WriteFileBytes(csv, Bytes(song.csv, song.csv + std::string(song.csv).size())));
    ASSERT_EQ(tn_test::Run("csvmidi -z " + tn_test::Quote(csv) + " " + tn_test::Quote(midi)), 0);
    std::remove(csv.c_str());
  } else {
    ASSERT_TRUE(tn_test::WriteFileBytes(midi, song.bytes()));
  }
}

// mid-to-xmf without clips (IMF, or the lyrics container), with the clip
// the song calls (MBN bundle), and mid-to-imf wrapped as an IMF node.
enum class E_Road { kXmf, kBundle, kImf };
const char* const kRoadNames[] = {"Xmf", "Bundle", "Imf"};
void PrintTo(E_Road road, std::ostream* os) { *os << kRoadNames[static_cast<int>(road)]; }

class MelodyTiming : public convert_test::C_LibraryTest<S_Exports>,
                     public testing::WithParamInterface<std::tuple<size_t, E_Road>> {
 protected:
  // The XMF the road makes of the song; empty when a step failed.
  std::string Road(const std::string& midi, E_Road road) {
    const std::string xmf = m_dir.file("song.xmf");
    if (road == E_Road::kImf) {
      const std::string imf = m_dir.file("song.imf");
      if (s_lib->midToImf(midi.c_str(), imf.c_str()) != 1) return {};
      const Bytes bytes = tn_test::ReadFileBytes(imf);
      standin::S_Melody melody;
      EXPECT_EQ(standin::ParseImf(bytes.data(), bytes.size(), &melody), bytes.size()) << "the IMF reads back whole";
      const Bytes node = FormatXMF(kXmfResourceFormatIds[0], 0, 0, bytes.data(), bytes.size());
      return tn_test::WriteFileBytes(xmf, node) ? xmf : std::string();
    }
    if (road == E_Road::kBundle) melody_test::WriteClip(m_dir, "song", 1);
    testing::internal::CaptureStdout();
    const int made = s_lib->midToXmf(midi.c_str(), xmf.c_str());
    testing::internal::GetCapturedStdout();
    if (made != 1) return {};
    const int kind = melody_test::NodeOfFile(xmf).kind;
    if (road == E_Road::kBundle) {
      EXPECT_EQ(kind, 3);
    } else {
      EXPECT_TRUE(kind == 1 || kind == 6) << kind;
    }
    return xmf;
  }
};

TEST_P(MelodyTiming, NoteOnsKeepTheirRealTimeAndMetaEventsTheirTicks) {
  TN_REQUIRE_TOOL("csvmidi");
  TN_REQUIRE_TOOL("midicsv");
  const S_Song& song = kSongs[std::get<0>(GetParam())];
  const E_Road road = std::get<1>(GetParam());
  const std::string midi = m_dir.file("song.mid");
  ASSERT_NO_FATAL_FAILURE(WriteSong(song, midi));
  const std::string xmf = Road(midi, road);
  ASSERT_FALSE(xmf.empty());
  const std::string back = m_dir.file("back.mid");
  ASSERT_EQ(s_lib->xmfToMid(xmf.c_str(), back.c_str()), 1) << "what the road wrote reads back";

  const S_Csv in = ReadCsv(midi);
  const S_Csv out = ReadCsv(back);
  EXPECT_EQ(out.division, in.division);
  const std::vector<S_NoteOn> want = NoteOns(in);
  const std::vector<S_NoteOn> got = NoteOns(out);
  ASSERT_EQ(got.size(), want.size());
  ASSERT_FALSE(want.empty());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("note-on " + std::to_string(i) + " key " + std::to_string(want[i].key));
    EXPECT_EQ(got[i].channel, want[i].channel);
    EXPECT_EQ(got[i].key, want[i].key);
    EXPECT_EQ(got[i].velocity, want[i].velocity);
    EXPECT_NEAR(got[i].seconds, want[i].seconds, 0.001);
  }
  EXPECT_EQ(KeptMeta(out), KeptMeta(in));
}

std::string RoadCaseName(const testing::TestParamInfo<std::tuple<size_t, E_Road>>& info) {
  return std::string(kSongs[std::get<0>(info.param)].name) + "_" +
         kRoadNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Songs, MelodyTiming,
                         testing::Combine(testing::Range<size_t>(0, std::size(kSongs)),
                                          testing::Values(E_Road::kXmf, E_Road::kBundle, E_Road::kImf)),
                         RoadCaseName);

// The songs are what they claim, read by midicsv: the comparison above
// stands on these times.
TEST(MelodyTimingSongs, MidicsvReadsTheSongsAsMeant) {
  TN_REQUIRE_TOOL("csvmidi");
  TN_REQUIRE_TOOL("midicsv");
  tn_test::TempDir dir;
  const auto times = [&](const S_Song& song) {
    const std::string midi = dir.file(std::string(song.name) + ".mid");
    WriteSong(song, midi);
    std::vector<double> t;
    for (const S_NoteOn& n : NoteOns(ReadCsv(midi))) t.push_back(n.seconds);
    std::sort(t.begin(), t.end());
    return t;
  };
  // Tick 7000 of the first song: 2 s at 500000, 1.2 s at 300000, 1.8125 s
  // at 750000 and 2000 ticks at 400000.
  EXPECT_NEAR(times(kSongs[0]).back(), 2.0 + 1.2 + 1.8125 + 2000.0 / 480 * 0.4, 1e-9);
  // The late first tempo: tick 500 is 150 ticks at 500000, 250 at 250000,
  // 100 at 600000.
  EXPECT_NEAR(times(kSongs[1]).back(), (150 * 0.5 + 250 * 0.25 + 100 * 0.6) / 96, 1e-9);
  // SMPTE: 1000 ticks a second whatever the tempo events say.
  EXPECT_NEAR(times(kSongs[2]).back(), 2.5, 1e-9);
  // Across the meta events midicsv keeps the running status: seven note-ons.
  EXPECT_EQ(times(kSongs[3]).size(), 7u);
  // Masked, the velocity of 80 is none: five note-ons are left.
  EXPECT_EQ(times(kSongs[4]).size(), 5u);
}

}  // namespace
