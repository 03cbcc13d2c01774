// Files made and read by independent tools: midicsv/csvmidi (Debian package
// midicsv) and a strict reader and writer in Python that follow the
// published file layout.
#include <gtest/gtest.h>

#include <string>

#include "convert/midi/midi_file.h"
#include "tests/convert/midi/midi_test_util.h"
#include "tests/support/test_support.h"

using midi_test::Bytes;
using midi_test::Hex;

namespace {

// Times in midicsv's CSV are absolute ticks.
const char kSongCsv[] =
    "0, 0, Header, 1, 3, 96\n"
    "1, 0, Start_track\n"
    "1, 0, Tempo, 400000\n"
    "1, 0, Title_t, \"Song\"\n"
    "1, 0, Time_signature, 4, 2, 24, 8\n"
    "1, 0, End_track\n"
    "2, 0, Start_track\n"
    "2, 0, Program_c, 0, 5\n"
    "2, 0, Note_on_c, 0, 60, 100\n"
    "2, 10, Note_on_c, 0, 62, 100\n"
    "2, 20, Text_t, \"hello\"\n"
    "2, 30, Note_on_c, 0, 64, 100\n"
    "2, 30, System_exclusive, 3, 67, 18, 247\n"
    "2, 40, Note_on_c, 0, 64, 0\n"
    "2, 45, Pitch_bend_c, 1, 8192\n"
    "2, 50, Channel_aftertouch_c, 1, 30\n"
    "2, 55, Control_c, 1, 7, 90\n"
    "2, 60, Poly_aftertouch_c, 1, 60, 12\n"
    "2, 65, Sequencer_specific, 2, 1, 2\n"
    "2, 70, System_exclusive_packet, 2, 1, 247\n"
    "2, 268435525, Note_off_c, 0, 60, 0\n"
    "2, 268435525, End_track\n"
    "3, 0, Start_track\n"
    "3, 5, Note_on_c, 9, 100, 90\n"
    "3, 6, Note_on_c, 9, 127, 90\n"
    "3, 7, Note_off_c, 9, 100, 0\n"
    "3, 200, End_track\n"
    "0, 0, End_of_file\n";

bool WriteText(const std::string& path, const std::string& text) {
  return tn_test::WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

// EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
// function that returns a string. A failed run is therefore recorded and the caller goes on with
// whatever output was captured.
std::string Csv(const std::string& midiPath) {
  std::string out;
  EXPECT_EQ(tn_test::Run("midicsv " + tn_test::Quote(midiPath), &out), 0) << midiPath;
  return out;
}

// A strict reader and a writer after the published layout: exclusive and
// meta events end running status, every length is taken from the file.
const char kPythonSmf[] = R"PY(
import struct, sys

def vlq(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, 0x80 | (v & 0x7F))
        v >>= 7
    return bytes(out)

def read_vlq(b, i):
    v = 0
    for n in range(4):
        c = b[i]; i += 1
        v = (v << 7) | (c & 0x7F)
        if not c & 0x80:
            return v, i
    raise ValueError("quantity longer than 4 bytes")

def read(path):
    b = open(path, 'rb').read()
    assert b[:4] == b'MThd'
    hl, fmt, ntrk, div = struct.unpack('>IHHH', b[4:14])
    print('header %d %d %d' % (fmt, ntrk, div))
    i = 8 + hl
    for t in range(ntrk):
        assert b[i:i + 4] == b'MTrk', 'chunk id'
        n, = struct.unpack('>I', b[i + 4:i + 8])
        i += 8
        end = i + n
        status = 0
        now = 0
        while i < end:
            d, i = read_vlq(b, i)
            now += d
            s = b[i]
            if s & 0x80:
                i += 1
            else:
                assert status, 'running status without status'
                s = status
            start = i
            if s == 0xFF:
                i += 1
                ln, i = read_vlq(b, i)
                i += ln
                status = 0
                msg = bytes([0xFF]) + b[start:i]
            elif s in (0xF0, 0xF7):
                ln, i = read_vlq(b, i)
                i += ln
                status = 0
                msg = bytes([s]) + b[start:i]
            else:
                i += 1 if 0xC0 <= s < 0xE0 else 2
                status = s
                msg = bytes([s]) + b[start:i]
            print('%d %d %s' % (t, now, msg.hex().upper()))
        assert i == end, 'events run over the chunk'

def write(path):
    tracks = [
        vlq(0) + bytes.fromhex('FF510307A120') + vlq(0) + bytes.fromhex('FF030454656D70') + vlq(0) + bytes.fromhex('FF2F00'),
        # running status, a meta event inside it (written with its status after),
        # an exclusive message split into two packets
        vlq(0) + bytes.fromhex('903C40') + vlq(96) + bytes.fromhex('3C00') + vlq(0) + bytes.fromhex('3E40')
        + vlq(0) + bytes.fromhex('FF0100') + vlq(96) + bytes.fromhex('903E00')
        + vlq(0) + bytes.fromhex('F0024312') + vlq(10) + bytes.fromhex('F7020100') + vlq(0) + bytes.fromhex('F70101')
        + vlq(0x1FFFFF) + bytes.fromhex('B10740') + vlq(1) + bytes.fromhex('0A40') + vlq(0) + bytes.fromhex('FF2F00'),
    ]
    out = b'MThd' + struct.pack('>IHHH', 6, 1, len(tracks), 480)
    for t in tracks:
        out += b'MTrk' + struct.pack('>I', len(t)) + t
    open(path, 'wb').write(out)

{'read': read, 'write': write}[sys.argv[1]](sys.argv[2])
)PY";

// Prints the parsed file in the same text form as the Python reader's read command: a header line,
// then track number from 0, absolute tick and packed uppercase hex for each event. The two outputs
// are compared as whole strings, so a change of format here has to be made in the script too.
std::string Events(const C_MidiData& midi) {
  std::string out = "header " + std::to_string(midi.GetFormat()) + " " + std::to_string(midi.GetTrackCount()) + " " +
                    std::to_string(midi.GetDivision()) + "\n";
  for (int t = 0; t < midi.GetTrackCount(); ++t) {
    // Starts again at 0 for each track, since deltas count from the previous event in the same
    // track. The sum is 64 bits wide because a single delta can already reach 268435455.
    int64_t now = 0;
    const C_MidiTrack* track = midi.GetTrack(t);
    for (int i = 0; i < track->GetEventCount(); ++i) {
      const C_MidiEvent* e = track->GetEvent(i);
      now += e->GetDeltaTime();
      std::string hex = Hex(e->GetData(), static_cast<size_t>(e->GetLength()));
      std::string packed;
      // Hex puts a space between bytes, while Python's hex() prints none.
      for (char c : hex) {
        if (c != ' ') packed += c;
      }
      out += std::to_string(t) + " " + std::to_string(now) + " " + packed + "\n";
    }
  }
  return out;
}

}  // namespace

// Takes one song through csvmidi, Read and Save, then compares the results as midicsv text. The
// CSV numbers tracks from 1 and Events from 0, so CSV track 2 appears as track 1 in the strings
// searched for.
TEST(MidiTools, CsvmidiFilesReadAndSaveToTheSameCsv) {
  TN_REQUIRE_TOOL("csvmidi");
  TN_REQUIRE_TOOL("midicsv");
  tn_test::TempDir dir;
  const std::string csv = dir.file("song.csv"), mid = dir.file("song.mid"), out = dir.file("saved.mid");
  ASSERT_TRUE(WriteText(csv, kSongCsv));
  // With -z csvmidi leaves out repeated status bytes, so Read has to handle running status as
  // well.
  ASSERT_EQ(tn_test::Run("csvmidi -z " + tn_test::Quote(csv) + " " + tn_test::Quote(mid)), 0);

  C_MidiFile midi(mid.c_str());
  ASSERT_EQ(midi.CheckFile(), 1);
  ASSERT_EQ(midi.Read(), 1);
  EXPECT_EQ(midi.GetFormat(), 1);
  EXPECT_EQ(midi.GetTrackCount(), 3);
  EXPECT_EQ(midi.GetDivision(), 96);
  EXPECT_EQ(midi.GetTempo(), 400000u);
  // The escaped packet is one event of four bytes, and the note-off after the
  // largest delta a quantity holds keeps its time.
  const std::string events = Events(midi);
  // The data keeps the length byte: F7, then 02, then the two payload bytes 01 and F7. That final
  // F7 is payload and must not be taken for the start of another event.
  EXPECT_NE(events.find("1 70 F70201F7\n"), std::string::npos) << events;
  // The event before it is at tick 70, and 268435525 - 70 = 268435455, or 0x0FFFFFFF, which fills
  // all 28 bits of a four-byte quantity.
  EXPECT_NE(events.find("1 268435525 803C00\n"), std::string::npos) << events;
  // Channel 9 gives status 99, note 127 is 7F and velocity 90 is 5A. The status must be present in
  // the event data even if the file left it out.
  EXPECT_NE(events.find("2 6 997F5A\n"), std::string::npos) << events;

  ASSERT_EQ(midi.Save(out.c_str()), 1);
  // This compares the saved file with the tool's own file; the next check compares it with the
  // source text, which also catches anything csvmidi itself dropped or altered on the way in.
  EXPECT_EQ(Csv(out), Csv(mid));
  EXPECT_EQ(Csv(out), kSongCsv);

  // And as one track: the same events in time order.
  ASSERT_EQ(midi.ConvertFormat(0), 1);
  // The conversion changes the midi object itself, so the three-track save and its checks have to
  // come before it.
  const std::string format0 = dir.file("format0.mid");
  ASSERT_EQ(midi.Save(format0.c_str()), 1);
  const std::string merged = Csv(format0);
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(merged.rfind("0, 0, Header, 0, 1, 96\n", 0), 0u) << merged;
  // Both events come from CSV track 3 and now carry track number 1. Ticks 6 and 7 fall between the
  // other track's events at 0 and 10, so the two lines stay next to each other after the merge.
  EXPECT_NE(merged.find("1, 6, Note_on_c, 9, 127, 90\n1, 7, Note_off_c, 9, 100, 0\n"), std::string::npos) << merged;
  // The merged track must last as long as the longest source track, not end at tick 200 like the
  // third one.
  EXPECT_NE(merged.find("1, 268435525, End_track\n"), std::string::npos) << merged;
}

// Python writes a file and lists its events; Read must give the same list, and Save must give the
// same bytes back.
TEST(MidiTools, StrictReaderAgreesWithReadAndSave) {
  TN_REQUIRE_TOOL("python3");
  tn_test::TempDir dir;
  const std::string script = dir.file("smf.py"), in = dir.file("python.mid"), out = dir.file("saved.mid");
  ASSERT_TRUE(WriteText(script, kPythonSmf));
  const std::string py = "python3 " + tn_test::Quote(script);
  ASSERT_EQ(tn_test::Run(py + " write " + tn_test::Quote(in)), 0);
  std::string expected;
  ASSERT_EQ(tn_test::Run(py + " read " + tn_test::Quote(in), &expected), 0);

  C_MidiFile midi(in.c_str());
  ASSERT_EQ(midi.Read(), 1);
  // The strings match only if omitted status bytes are filled in. The second track stores its note
  // at tick 96 as just 3C 00, and both sides must print it as "1 96 903C00".
  EXPECT_EQ(Events(midi), expected);
  // The tempo event's bytes 07 A1 20 are 500000 microseconds per quarter note.
  EXPECT_EQ(midi.GetTempo(), 500000u);

  // What is saved reads the same in a reader that ends running status at
  // meta and exclusive events.
  ASSERT_EQ(midi.Save(out.c_str()), 1);
  std::string reread;
  ASSERT_EQ(tn_test::Run(py + " read " + tn_test::Quote(out), &reread), 0);
  EXPECT_EQ(reread, expected);
  // Stricter than comparing events: Save must drop the status in the same places as the script,
  // for example leaving it out before 0A 40 but writing 90 again after the text event.
  EXPECT_EQ(tn_test::ReadFileBytes(out), tn_test::ReadFileBytes(in));
}

TEST(MidiTools, CsvmidiFileWithVendorChunkAndPaddingReadsAsTheToolWroteIt) {
  TN_REQUIRE_TOOL("csvmidi");
  TN_REQUIRE_TOOL("midicsv");
  tn_test::TempDir dir;
  const std::string csv = dir.file("song.csv"), mid = dir.file("song.mid"), spliced = dir.file("spliced.mid"),
                    out = dir.file("saved.mid");
  ASSERT_TRUE(WriteText(csv, kSongCsv));
  ASSERT_EQ(tn_test::Run("csvmidi -z " + tn_test::Quote(csv) + " " + tn_test::Quote(mid)), 0);
  const Bytes file = tn_test::ReadFileBytes(mid);
  // The header takes 14 bytes and the first chunk's id and length 8 more, so this makes offsets 18
  // to 21 readable for lengthAt(14).
  ASSERT_GT(file.size(), 22u);

  // A vendor chunk after the first track, and zero padding after the second
  // track's end-of-track inside its chunk (its length grown to match).
  const auto lengthAt = [&](size_t p) {
    // p is the offset of a chunk id; its big-endian length follows four bytes later. The bytes are
    // widened before the shifts so that the top one cannot overflow an int.
    return static_cast<size_t>(file[p + 4]) << 24 | static_cast<size_t>(file[p + 5]) << 16 |
           static_cast<size_t>(file[p + 6]) << 8 | file[p + 7];
  };
  // Each step skips an 8-byte chunk header and the body: a first track of 27 bytes would put the
  // second chunk at 14 + 8 + 27 = 49.
  const size_t second = 14 + 8 + lengthAt(14);
  const size_t third = second + 8 + lengthAt(second);
  // Keeps the iterator ranges below inside the file.
  ASSERT_LE(third, file.size());
  Bytes spliceBytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(second));
  // A four-byte id, a big-endian length of 4, and four bytes of data.
  const Bytes vendor = {'X', 'F', 'I', 'H', 0, 0, 0, 4, 'X', 'F', '0', '2'};
  spliceBytes.insert(spliceBytes.end(), vendor.begin(), vendor.end());
  Bytes track(file.begin() + static_cast<ptrdiff_t>(second), file.begin() + static_cast<ptrdiff_t>(third));
  // Parsed as events, these zeros would be a delta followed by a data byte with no status in
  // force, so reading has to stop at the end-of-track event and not at the chunk's end.
  track.insert(track.end(), {0x00, 0x00, 0x00, 0x00, 0x00});
  // The vector still starts with the chunk's id and length, which the stored length does not
  // count.
  const size_t grown = track.size() - 8;
  // Overwrites bytes 4 to 7, highest first: a length of 0x0123 becomes 00 00 01 23.
  for (int i = 0; i < 4; ++i) track[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(grown >> (24 - 8 * i));
  spliceBytes.insert(spliceBytes.end(), track.begin(), track.end());
  spliceBytes.insert(spliceBytes.end(), file.begin() + static_cast<ptrdiff_t>(third), file.end());
  ASSERT_TRUE(tn_test::WriteFileBytes(spliced, spliceBytes));

  C_MidiFile midi(spliced.c_str());
  ASSERT_EQ(midi.Read(), 1);
  // The header still says three while four chunks follow it. A reader that counted the vendor
  // chunk as a track would lose the last real one.
  EXPECT_EQ(midi.GetTrackCount(), 3);
  ASSERT_EQ(midi.Save(out.c_str()), 1);
  // Matching the original text shows that all three tracks survived and that neither the extra
  // chunk nor the padding turned into events.
  EXPECT_EQ(Csv(out), kSongCsv);
}
