// The EAM family: enhanced ADPCM (".EAM"), per-period speed tables (".PAM"),
// 16-bit enhanced ADPCM (".AD4") and stereo ADPCM (".SAM"). Every type is
// saved from generated sounds with events and silences, detected, reopened
// and rendered back; headers and records are compared byte for byte; the
// record streams are played by an independent walker (written from the
// record layouts) and must play exactly the preview; malformed files fail.
// Built twice: against tn_core and against the resource converter's sb_core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/byte_reader.h"
#include "audio/wav_data.h"
#include "formats/apm_file.h"
#include "formats/e2a_file.h"
#include "formats/eam_file.h"
#include "formats/mpm_file.h"
#include "formats/pam_file.h"
#include "formats/res_type.h"
#include "formats/sam_file.h"
#include "formats/wav_file_format.h"
#include "tests/formats/eam_stream_walker.h"
#include "tests/formats/format_test_util.h"
#include "tests/support/test_support.h"

#if TN_RESCONV_BUILD
#define EAM_SUITE FormatsEamFamilySonbay
#else
#define EAM_SUITE FormatsEamFamily
#endif

namespace {

using namespace format_test;
using eam_test::E_Layout;

// ---- the types ----

struct S_Type {
  E_ResType type;
  const char* ext;
  const char* tag;
  uint16_t channels;
  uint16_t bits;
  E_Layout layout;
  uint16_t startLevel;
  double floorDb;         // the preview (what the stream plays) against the working samples
  uint32_t eventDrift;    // how far a stream event may lie from its event
};

const S_Type kTypes[] = {
    {kResEam, ".EAM", "KEAM", 1, 12, E_Layout::kEam, 2047, 22, 0},
    {kResPam, ".PAM", "KPAM", 1, 12, E_Layout::kPam, 2047, 22, 256},
    {kResE2a, ".AD4", "KE2A", 1, 16, E_Layout::kE2a, 0x8000, 28, 0},
    {kResSam, ".SAM", "KSAM", 2, 12, E_Layout::kSam, 2047, 20, 0},
};

const S_Type& TypeOf(E_ResType type) { return FindType(kTypes, type); }

// The working samples a type stores in its source section.
std::vector<uint16_t> Reference(C_WavData* d, const S_Type& t) {
  C_WavData* c = d->CreateConverted(t.bits, 16, 0, nullptr);
  if (t.channels == 1 && c->GetWavInfo()->GetChannels() > 1) c->MixToMono();
  if (t.channels == 2 && c->GetWavInfo()->GetChannels() != 2) c->MonoToStereo();
  if (t.bits == 16) c->RemoveDCOffset();
  std::vector<uint16_t> w = Words(c);
  c->Release();
  return w;
}

double SnrDb(const std::vector<uint16_t>& ref, const std::vector<uint16_t>& got, uint16_t bits) {
  const double mid = bits == 16 ? 32768.0 : 2048.0;
  return SnrDbCentred(ref, got, [mid](uint16_t v) { return v - mid; });
}

eam_test::S_Played Play(const S_Type& t, const Bytes& file) {
  return eam_test::Walk(t.layout, FrameData(file), t.startLevel);
}

// The frames a preview holds.
size_t Frames(const S_Type& t, const std::vector<uint16_t>& interleaved) { return interleaved.size() / t.channels; }

}  // namespace

// Every type from a sound with events and a silence: saved, detected,
// reopened with its preview and with its source samples, played, and
// rendered back to PCM.
TEST(EAM_SUITE, SaveAndReopenEveryType) {
  tn_test::TempDir dir;
  const std::vector<int16_t> source = SpeechLike(4000);
  const std::vector<S_Event> events = {{100, 1, 5}, {2000, 2, 0x21}, {3500, 3, 7}};
  const Segments silences = {{1500, 2499}};
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(NameOf(t));
    C_WavData* sound = MakeSound(source, 1);
    AddEvents(sound, events);
    SetSilences(sound, silences);
    const std::vector<uint16_t> ref = Reference(sound, t);
    const std::string path = dir.file("sound" + std::to_string(t.type) + t.ext);
    ASSERT_EQ(sound->SaveAs(t.type, path.c_str()), 1);
    // The attached sound keeps its samples and format.
    EXPECT_EQ(sound->GetWavInfo()->GetValidBits(), 16);
    EXPECT_EQ(Words(sound), std::vector<uint16_t>(reinterpret_cast<const uint16_t*>(source.data()),
                                                  reinterpret_cast<const uint16_t*>(source.data()) + source.size()));

    const Bytes bytes = tn_test::ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 76u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), t.tag);
    EXPECT_EQ(GetResTypeFromExt(t.ext), t.type);
    EXPECT_EQ(Detect(path), t.type);

    FilePtr file = Open(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetFileType(), t.type);
    EXPECT_EQ(file->GetSubFormat(), 2);
    I_WavData* loaded = file->GetWavData();
    EXPECT_EQ(loaded->GetWavInfo()->GetSampleRate(), 8000u);
    EXPECT_EQ(loaded->GetWavInfo()->GetChannels(), t.channels);
    EXPECT_EQ(loaded->GetWavInfo()->GetValidBits(), t.bits);
    EXPECT_EQ(loaded->GetWavInfo()->GetContainerBits(), 16);
    EXPECT_EQ(loaded->GetWavInfo()->IsSigned(), 0);
    EXPECT_EQ(EventsOf(loaded), events);
    EXPECT_EQ(SilencesOf(loaded), silences);
    // The converter's view: the resource tag and the frame data as stored.
    auto* eam = dynamic_cast<C_EamFile*>(file.get());
    ASSERT_NE(eam, nullptr);
    EXPECT_STREQ(eam->GetResourceTag(), t.tag);
    const Bytes frames = FrameData(bytes);
    ASSERT_EQ(eam->GetFrameDataLength(), frames.size());
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), eam->GetFrameData()));

    // What the chip plays, walked on its own, is the preview.
    const std::vector<uint16_t> preview = Words(loaded);
    const eam_test::S_Played played = Play(t, bytes);
    ASSERT_TRUE(played.ok) << played.error;
    EXPECT_EQ(played.samples, preview);
    EXPECT_GE(Frames(t, preview), 4000u);
    // SAM's codec closes the sound with codes that lead to silence.
    EXPECT_LE(Frames(t, preview), 4000u + (t.layout == E_Layout::kSam ? 140 : 0));
    const double snr = SnrDb(ref, preview, t.bits);
    EXPECT_GE(snr, t.floorDb);
    std::printf("[ snr ] type %d %s: %.2f dB\n", t.type, t.ext, snr);
    // Every event rides on the stream once, at its place.
    ASSERT_EQ(played.events.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(played.events[i].type, events[i].type);
      EXPECT_EQ(played.events[i].value, events[i].value & (t.layout == E_Layout::kPam ? 0xFF : 0x3F));
      EXPECT_LE(played.events[i].position, events[i].position + t.eventDrift);
      EXPECT_GE(played.events[i].position + (t.layout == E_Layout::kPam ? 256 : 0), events[i].position);
    }

    // The stored source samples come back exactly.
    FilePtr stored = Open(path, 1);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Words(stored->GetWavData()), ref);

    // Back to PCM through RIFF WAVE.
    const std::string wav = path + ".wav";
    ASSERT_EQ(loaded->SaveAs(kResWav, wav.c_str()), 1);
    FilePtr back = Open(wav);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetWavInfo()->GetFrameCount(), Frames(t, preview));
    EXPECT_EQ(EventsOf(back->GetWavData()), events);
    sound->Release();
  }
}

// The header, the "MFRM" header and the "MCMD" and "KSIL" chunks byte for
// byte, for a short tone with two events and one silence.
TEST(EAM_SUITE, GoldenHeaders) {
  tn_test::TempDir dir;
  std::vector<int16_t> tone = tn_test::Sine(500, 8000, 300, 0.3);
  std::fill(tone.begin() + 150, tone.begin() + 200, 0);
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(NameOf(t));
    C_WavData* sound = MakeSound(tone, 1);
    AddEvents(sound, {{20, 1, 0x83}, {250, 9, 2}});
    SetSilences(sound, {{150, 199}});
    sound->GetWriteWavParam()->SetSilenceParams(25, 3);
    const Bytes b = SaveBytes(sound, t, dir, "golden" + std::to_string(t.type));
    sound->Release();
    ASSERT_GE(b.size(), 76u);
    const uint32_t g = 76 + GetU32(b.data() + 72);
    const uint32_t f = GetU32(b.data() + 52);
    const uint32_t n = 300;
    const uint32_t source = g + 2 * f;
    const uint32_t command = source + 2 * n * t.channels;
    const uint32_t silence = command + 14 + 2 * 6;
    const Bytes header = S_Le()
                             .tag(t.tag).u16(0x0110).u16(62).u16(t.channels).u8(5).u8(0).u16(8000).u16(3400)
                             .u32(silence).u32(command).u32(14 + 2 * 6).u32(62).u32(g - 62)
                             .u16(t.bits).u32(source).u32(n)
                             .u16(t.bits).u32(g).u32(f)
                             .u16(3).u16(200).u16(3)
                             .tag("MFRM").u16(14).u32(76).u32(g - 76)
                             .b;
    EXPECT_EQ(Slice(b, 0, 76), header);
    const Bytes chunks = S_Le()
                             .tag("MCMD").u16(14).u32(command + 14).u32(2)
                             .u32(20).u8(1).u8(0x83).u32(250).u8(9).u8(2)
                             .tag("KSIL").u16(16).u16(8).u32(silence + 16).u32(1).u32(150).u32(199)
                             .b;
    EXPECT_EQ(Slice(b, command, chunks.size() + 1), chunks);
    EXPECT_EQ(b.size(), silence + 16 + 8);
    // The preview plays as long as the stream.
    const eam_test::S_Played played = Play(t, b);
    ASSERT_TRUE(played.ok) << played.error;
    EXPECT_EQ(played.samples.size(), f);
    // The end mark: a zero word, PAM one zero byte.
    const Bytes data = FrameData(b);
    if (t.layout == E_Layout::kPam) {
      EXPECT_EQ(data.back(), 0);
      EXPECT_EQ(played.records.back().bytes, 1u);
    } else {
      EXPECT_EQ(Slice(data, data.size() - 2, 2), (Bytes{0, 0}));
    }
  }
  // Without write parameters the two silence fields are 0.
  C_WavData* plain = MakeSound(tone, 1);
  for (const S_Type& t : kTypes) {
    const Bytes b = SaveBytes(plain, t, dir, "plain");
    EXPECT_EQ(GetU32(b.data() + 56), 0u) << NameOf(t);
    EXPECT_EQ(GetU16(b.data() + 60), 3) << NameOf(t);
  }
  plain->Release();
}

// The records of EAM and AD4: blocks as the codec groups them, silence runs
// of at most 4095 samples, and raw samples with their commands.
TEST(EAM_SUITE, EamAndAd4Records) {
  tn_test::TempDir dir;
  // 10000 samples of speech: two full groups of 4097, then a group of 28
  // blocks (1793 samples) and a short block of 13.
  C_WavData* speech = MakeSound(tn_test::Sine(330, 8000, 10000, 0.4), 1);
  for (E_ResType type : {kResEam, kResE2a}) {
    const S_Type& t = TypeOf(type);
    SCOPED_TRACE(NameOf(t));
    const Bytes b = SaveBytes(speech, t, dir, "speech");
    const eam_test::S_Played p = Play(t, b);
    ASSERT_TRUE(p.ok) << p.error;
    const uint32_t group = type == kResE2a ? 34 : 33;
    const uint32_t table = type == kResE2a ? 2 : 1;
    ASSERT_EQ(p.records.size(), 5u);
    EXPECT_EQ(p.records[0].kind, 3);
    EXPECT_EQ(p.records[0].samples, 4097u);
    EXPECT_EQ(p.records[0].bytes, 3 + 64 * group);
    EXPECT_EQ(p.records[1].samples, 4097u);
    EXPECT_EQ(p.records[2].kind, 3);
    EXPECT_EQ(p.records[2].samples, 28 * 64 + 1u);
    EXPECT_EQ(p.records[2].bytes, 3 + 28 * group);
    EXPECT_EQ(p.records[3].kind, 1);
    EXPECT_EQ(p.records[3].samples, 13u);
    EXPECT_EQ(p.records[3].bytes, 3 + table + 6);
    EXPECT_EQ(p.records[4].kind, -1);
    const Bytes data = FrameData(b);
    if (type == kResEam) {
      EXPECT_EQ(data[0] & 3, 3);
      EXPECT_EQ(data[1] & 0x3F, 63);  // groups - 1
      EXPECT_EQ(data[p.records[3].offset + 1] & 0x3F, 12);
    } else {
      EXPECT_EQ(data[0], 0xFF);  // groups x 4 - 1
      EXPECT_EQ(data[p.records[3].offset], 12 * 4 + 1);
    }
    // The first sample of a block lies on the coarse grid of its header.
    FilePtr file = Open(dir.file(std::string("speech") + t.ext));
    ASSERT_NE(file, nullptr);
    const std::vector<uint16_t> preview = Words(file->GetWavData());
    EXPECT_EQ(preview[4097] % (type == kResE2a ? 64 : 4), 0);
    EXPECT_EQ(preview, p.samples);
  }
  speech->Release();

  // A silence of 5000 samples without commands: 4095 (0xFC 0xFC), then 905.
  std::vector<int16_t> gap = tn_test::Sine(300, 8000, 6000, 0.4);
  std::fill(gap.begin() + 500, gap.begin() + 5500, 0);
  C_WavData* quiet = MakeSound(gap, 1);
  SetSilences(quiet, {{500, 5499}});
  for (E_ResType type : {kResEam, kResE2a, kResSam}) {
    const S_Type& t = TypeOf(type);
    SCOPED_TRACE(NameOf(t));
    const Bytes data = FrameData(SaveBytes(quiet, t, dir, "gap"));
    const eam_test::S_Played p = eam_test::Walk(t.layout, data, t.startLevel);
    ASSERT_TRUE(p.ok) << p.error;
    std::vector<size_t> runs;
    for (const auto& r : p.records) {
      if (r.kind == 0) runs.push_back(r.offset);
    }
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(Slice(data, runs[0], 2), (Bytes{0xFC, 0xFC}));
    EXPECT_EQ(Slice(data, runs[1], 2), (Bytes{(905 & 0x3F) << 2, (905 >> 6) << 2}));
  }

  // An event inside the silence splits it: the run before, the raw sample
  // at the event's place, the run after; together the silence's length.
  AddEvents(quiet, {{1200, 4, 0x45}});
  for (E_ResType type : {kResEam, kResE2a, kResSam}) {
    const S_Type& t = TypeOf(type);
    SCOPED_TRACE(NameOf(t));
    const Bytes data = FrameData(SaveBytes(quiet, t, dir, "split"));
    const eam_test::S_Played p = eam_test::Walk(t.layout, data, t.startLevel);
    ASSERT_TRUE(p.ok) << p.error;
    uint64_t at = 0, silent = 0;
    size_t raw = 0;
    for (const auto& r : p.records) {
      if (at >= 500 && at < 5500 && (r.kind == 0 || r.kind == 2)) silent += r.samples;
      if (r.kind == 2) {
        ++raw;
        EXPECT_EQ(at, 1200u);
        EXPECT_EQ(r.bytes, type == kResSam ? 5u : 4u);
        // The command word: type high, six bits of the value in bits 7-2, kind 2.
        EXPECT_EQ(GetU16(data.data() + r.offset), 4 << 8 | (0x45 & 0x3F) << 2 | 2);
      }
      at += r.samples;
    }
    EXPECT_EQ(raw, 1u);
    EXPECT_EQ(silent, 5000u);
    ASSERT_EQ(p.events.size(), 1u);
    EXPECT_EQ(p.events[0].position, 1200u);
  }
  quiet->Release();

  // The last sample of a speech stretch that ends at an event is stored
  // raw with the command word, as the source sample (AD4: 16 bits).
  const std::vector<int16_t> tone = tn_test::Sine(450, 8000, 800, 0.5);
  for (E_ResType type : {kResEam, kResE2a}) {
    const S_Type& t = TypeOf(type);
    SCOPED_TRACE(NameOf(t));
    C_WavData* sound = MakeSound(tone, 1);
    AddEvents(sound, {{300, 7, 9}});
    const std::vector<uint16_t> ref = Reference(sound, t);
    const Bytes data = FrameData(SaveBytes(sound, t, dir, "ends"));
    const eam_test::S_Played p = eam_test::Walk(t.layout, data, t.startLevel);
    ASSERT_TRUE(p.ok) << p.error;
    uint64_t at = 0;
    bool found = false;
    for (const auto& r : p.records) {
      if (r.kind == 2) {
        found = true;
        EXPECT_EQ(at, 300u);
        const uint16_t stored = GetU16(data.data() + r.offset + 2);
        EXPECT_EQ(stored, type == kResE2a ? ref[300] : ref[300] << 4);
      }
      at += r.samples;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(p.samples[300], ref[300]);
    sound->Release();
  }
}

// SAM: blocks of 1024 pairs, a short block with its count in ten bits, the
// two channels apart; a mono sound plays on both.
TEST(EAM_SUITE, SamBlocks) {
  tn_test::TempDir dir;
  const S_Type& t = TypeOf(kResSam);
  const std::vector<int16_t> left = tn_test::Sine(300, 8000, 2900, 0.5);
  const std::vector<int16_t> right = tn_test::Sine(900, 8000, 2900, 0.2);
  C_WavData* two = MakeSound(Interleave(left, right), 2);
  const std::vector<uint16_t> ref = Reference(two, t);
  const Bytes data = FrameData(SaveBytes(two, t, dir, "apart"));
  const eam_test::S_Played p = eam_test::Walk(t.layout, data, t.startLevel);
  ASSERT_TRUE(p.ok) << p.error;
  // 2900 pairs with the closing codes: two long blocks and a short one.
  ASSERT_EQ(p.records.size(), 4u);
  EXPECT_EQ(p.records[0].bytes, 1028u);
  EXPECT_EQ(p.records[1].bytes, 1028u);
  EXPECT_EQ(p.records[2].kind, 1);
  const uint32_t n = p.records[2].samples;
  EXPECT_GE(n, 2900u - 2048);
  EXPECT_EQ(p.records[2].bytes, n + 5);
  EXPECT_EQ(((data[2048 + 8 + 1] & 3) << 8 | data[2048 + 8 + 2]) + 1u, n);
  const auto [refL, refR] = Deinterleave(ref);
  const auto [l, r] = Deinterleave(p.samples);
  EXPECT_GE(SnrDb(refL, l, 12), 24);
  EXPECT_GE(SnrDb(refR, r, 12), 18);
  two->Release();

  C_WavData* mono = MakeSound(left, 1);
  const Bytes both = SaveBytes(mono, t, dir, "both");
  EXPECT_EQ(GetU16(both.data() + 8), 2);
  const eam_test::S_Played q = Play(t, both);
  ASSERT_TRUE(q.ok) << q.error;
  for (size_t i = 0; i < q.samples.size(); i += 2) ASSERT_EQ(q.samples[i], q.samples[i + 1]) << i;
  FilePtr stored = Open(dir.file("both.SAM"), 1);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetWavInfo()->GetChannels(), 2);
  EXPECT_EQ(stored->GetWavInfo()->GetFrameCount(), 2900u);
  mono->Release();
}

// AD4: 16-bit samples without their DC offset, and the predictor history
// carried over raw samples and silences (the walker starts every block from
// its header and the history it played, and must play the preview).
TEST(EAM_SUITE, Ad4SamplesAndHistory) {
  tn_test::TempDir dir;
  const S_Type& t = TypeOf(kResE2a);
  std::vector<int16_t> s = tn_test::Sine(250, 8000, 3000, 0.4);
  for (auto& v : s) v = static_cast<int16_t>(v + 4000);  // a DC offset
  std::fill(s.begin() + 1000, s.begin() + 1400, 4000);
  C_WavData* sound = MakeSound(s, 1);
  SetSilences(sound, {{1000, 1399}});
  AddEvents(sound, {{500, 1, 1}, {501, 1, 2}, {1200, 2, 3}, {1400, 3, 4}, {2999, 4, 5}});
  const Bytes b = SaveBytes(sound, t, dir, "dc");
  FilePtr stored = Open(dir.file("dc.AD4"), 1);
  ASSERT_NE(stored, nullptr);
  const std::vector<uint16_t> w = Words(stored->GetWavData());
  ASSERT_EQ(w.size(), 3000u);
  double mean = 0;
  for (uint16_t v : w) mean += v;
  mean /= static_cast<double>(w.size());
  EXPECT_NEAR(mean, 32768.0, 2.0);
  FilePtr preview = Open(dir.file("dc.AD4"));
  ASSERT_NE(preview, nullptr);
  const eam_test::S_Played p = Play(t, b);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.samples, Words(preview->GetWavData()));
  // A silence plays the level the sound had before it; the rest follows
  // the source.
  std::vector<uint16_t> sourceSpeech(w), playedSpeech(p.samples);
  sourceSpeech.erase(sourceSpeech.begin() + 1000, sourceSpeech.begin() + 1400);
  playedSpeech.erase(playedSpeech.begin() + 1000, playedSpeech.begin() + 1400);
  EXPECT_GE(SnrDb(sourceSpeech, playedSpeech, 16), 30);
  ASSERT_EQ(p.events.size(), 5u);
  const uint64_t want[] = {500, 501, 1200, 1400, 2999};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(p.events[i].position, want[i]);
  sound->Release();
}

// Events never get lost from the stream: two on one sample, and events on
// the last sample, ride on the next samples or after the sound; events
// past the sound stay in the "MCMD" chunk only.
TEST(EAM_SUITE, EventsAreNeverLost) {
  tn_test::TempDir dir;
  const std::vector<int16_t> tone = tn_test::Sine(350, 8000, 2000, 0.4);
  const std::vector<S_Event> events = {{300, 1, 1}, {300, 2, 2}, {1000, 3, 3}, {1003, 4, 4},
                                       {1999, 5, 5}, {1999, 6, 6}, {5000, 7, 7}};
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(NameOf(t));
    C_WavData* sound = MakeSound(tone, 1);
    AddEvents(sound, events);
    // The list keeps them by position; the stream takes them in its order.
    const std::vector<S_Event> listed = EventsOf(sound);
    const Bytes b = SaveBytes(sound, t, dir, "events");
    const eam_test::S_Played p = Play(t, b);
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.events.size(), listed.size() - 1);
    for (size_t i = 0; i + 1 < listed.size(); ++i) {
      EXPECT_EQ(p.events[i].type, listed[i].type);
      EXPECT_GE(p.events[i].position + (t.layout == E_Layout::kPam ? 256 : 0), listed[i].position);
      EXPECT_LE(p.events[i].position, listed[i].position + 1 + t.eventDrift);
    }
    FilePtr file = Open(dir.file(std::string("events") + t.ext));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(EventsOf(file->GetWavData()), listed);
    EXPECT_EQ(Words(file->GetWavData()), p.samples);
    sound->Release();
  }
}

// PAM: the periods with their ten repeat counts, silent periods without
// codes, plain blocks between periods, and commands on blocks.
TEST(EAM_SUITE, PamPeriods) {
  tn_test::TempDir dir;
  const S_Type& t = TypeOf(kResPam);
  // A steady 100 Hz tone (80-sample periods), then digital silence.
  std::vector<int16_t> s = tn_test::Sine(100, 8000, 4000, 0.5);
  std::fill(s.begin() + 3000, s.end(), 0);
  C_WavData* sound = MakeSound(s, 1);
  SetSilences(sound, {{3000, 3999}});
  AddEvents(sound, {{1000, 1, 0x91}, {1010, 2, 0x22}});
  const Bytes b = SaveBytes(sound, t, dir, "periods");
  const Bytes data = FrameData(b);
  const eam_test::S_Played p = eam_test::Walk(t.layout, data, t.startLevel);
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_FALSE(p.periods.empty());
  size_t silentPeriods = 0;
  for (size_t i = 0; i < p.periods.size(); ++i) {
    const auto& period = p.periods[i];
    EXPECT_LE(period.length, 150u);
    EXPECT_GE(period.length, 40u);
    for (int k = 0; k < 5; ++k) EXPECT_LE(period.flags[k], 1) << i;
    for (int k = 5; k < 10; ++k) {
      EXPECT_GE(period.flags[k], 1) << i;
      EXPECT_LE(period.flags[k], 3) << i;
    }
    if (period.silent) {
      ++silentPeriods;
      EXPECT_GE(period.position, 3000u);
    }
  }
  EXPECT_GE(silentPeriods, 10u);
  // A silent period: step index 63, no sample byte, no codes (5 bytes).
  for (const auto& r : p.records) {
    if (r.kind == 2 && data[r.offset] >> 2 == 63) {
      EXPECT_EQ(r.bytes, 5u);
      EXPECT_EQ(data[r.offset] & 3, 2);
    }
    EXPECT_LE(r.samples, 256u);
  }
  // Rendered at each speed, the periods make the sound about that much
  // longer or shorter.
  for (int k = 0; k < 10; ++k) {
    uint64_t played = p.samples.size();
    for (const auto& period : p.periods) played += static_cast<uint64_t>(period.length) * period.flags[k] - period.length;
    const double ratio = static_cast<double>(played) / static_cast<double>(p.samples.size());
    EXPECT_NEAR(ratio, C_PamFile::kSpeeds[k], 0.15) << "speed " << C_PamFile::kSpeeds[k];
  }
  // Both commands, each once, with their whole value byte.
  ASSERT_EQ(p.events.size(), 2u);
  EXPECT_EQ(p.events[0].value, 0x91);
  EXPECT_EQ(p.events[1].value, 0x22);
  EXPECT_LE(p.events[0].position, 1000u);
  EXPECT_LE(p.events[1].position, 1010u + 150);
  EXPECT_GT(p.events[1].position, p.events[0].position);
  FilePtr file = Open(dir.file("periods.PAM"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Words(file->GetWavData()), p.samples);
  sound->Release();

  // A sound shorter than the period search: plain blocks of at most 256.
  C_WavData* brief = MakeSound(tn_test::Sine(700, 8000, 280, 0.4), 1);
  AddEvents(brief, {{10, 1, 1}, {12, 2, 2}});
  const eam_test::S_Played q = Play(t, SaveBytes(brief, t, dir, "brief"));
  ASSERT_TRUE(q.ok) << q.error;
  EXPECT_TRUE(q.periods.empty());
  ASSERT_EQ(q.events.size(), 2u);
  // A plain block ends before the second command, which starts its own.
  EXPECT_EQ(q.events[0].position, 0u);
  EXPECT_EQ(q.events[1].position, 12u);
  EXPECT_EQ(q.samples.size(), 280u);
  for (const auto& r : q.records) EXPECT_TRUE(r.kind == 1 || r.kind == -1);
  brief->Release();
}

// Malformed files: refused by every creator (and by detection where the
// header already shows it), without a crash.
TEST(EAM_SUITE, MalformedFilesFailCleanly) {
  tn_test::TempDir dir;
  auto atCommand = [](uint32_t add, uint32_t v) { return PutRelative32(20, add, v); };
  auto atSilence = [](uint32_t add, uint32_t v) { return PutRelative32(16, add, v); };
  const std::vector<S_Patch> patches = {
      {"empty", Truncate(0), true},
      {"three bytes", Truncate(3), true},
      {"header less one", Truncate(61), true},
      {"header only", Truncate(62), true},
      {"wrong tag", [](Bytes& b) { b[1] ^= 0x20; }, true},
      {"header size", Put16(6, 76), true},
      {"channels of the other kind", [](Bytes& b) { PutU16(b.data() + 8, GetU16(b.data() + 8) == 1 ? 2 : 1); }, true},
      {"three channels", Put16(8, 3), true},
      {"rate zero", Put16(12, 0), true},
      {"source bits", [](Bytes& b) { PutU16(b.data() + 36, GetU16(b.data() + 36) == 12 ? 16 : 12); }, true},
      {"preview bits", [](Bytes& b) { PutU16(b.data() + 46, GetU16(b.data() + 46) == 12 ? 16 : 12); }, true},
      {"command offset past the end", Put32(20, 0xFFFFFFF0), true},
      {"command offset not at its tag", Put32(20, 62), true},
      {"command count huge", atCommand(10, 0x40000000), true},
      {"command records past the end", atCommand(6, 0xFFFFFFF0), true},
      {"frame chunk offset", Put32(28, 0), true},
      {"frame data past the end", Put32(62 + 10, 0x7FFFFFFF), true},
      {"frame data offset huge", Put32(62 + 6, 0xFFFFFFF0), true},
      {"preview count huge", Put32(52, 0x7FFFFFFF), true},
      {"preview past the end", Put32(48, 0xFFFFFFF0), true},
      {"source count huge", Put32(42, 0x7FFFFFFF), true},
      {"source count one more", [](Bytes& b) { PutU32(b.data() + 42, GetU32(b.data() + 42) + 1000000); }, true},
      {"silence count huge", atSilence(12, 0x10000000), false},
      {"silence records past the end", atSilence(8, 0xFFFFFFF8), false},
      {"silence reversed", atSilence(16, 0xFFFFFF00), false},
      {"last byte missing", [](Bytes& b) { b.pop_back(); }, false},
      {"half", [](Bytes& b) { b.resize(b.size() / 2); }, true},
  };
  ForEachDamagedFile(dir, kTypes, patches, [](const S_Type& t, const S_Patch& p, const std::string& path) {
    // No class of the family opens it (an RBF resource may start with
    // "KE2A" too, and the registry then opens that).
    for (int argument = 0; argument < 2; ++argument) {
      FilePtr opened = Open(path, argument);
      EXPECT_EQ(dynamic_cast<C_EamFile*>(opened.get()), nullptr);
      if (t.type != kResE2a) {
        EXPECT_EQ(opened, nullptr);
      }
    }
    std::unique_ptr<C_WavFile> own(NewClass(t.type));
    EXPECT_EQ(own->OpenAndLoad(path.c_str(), 0), 0);
    if (p.headerLevel) {
      EXPECT_EQ(Detect(path), 0);
    }
  });
}

// A failed save reports 0 and leaves no file, and a file already there stays.
TEST(EAM_SUITE, FailedSaveLeavesNoFile) {
  tn_test::TempDir dir;
  C_WavData* sound = MakeSound(SpeechLike(8000), 1);
  AddEvents(sound, {{10, 1, 1}});
  SetSilences(sound, {{3000, 4999}});
  ExpectSavesIntoAMissingFolderFail(sound, kTypes, dir);

  ExpectFailedSavesKeepTheTarget(sound, kTypes, dir);
  sound->Release();
}

// Empty sounds: Tonalis' SaveAs refuses them; the resource converter's
// build lets the class decide, and an empty container is a valid file.
TEST(EAM_SUITE, EmptySound) {
  tn_test::TempDir dir;
  auto* empty = new C_WavData;
  empty->SetFormat(8000, 0, 1, 16, 16, 1);
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(NameOf(t));
    const std::string path = dir.file("empty" + std::to_string(t.type) + t.ext);
    const int result = empty->SaveAs(t.type, path.c_str());
#if TN_RESCONV_BUILD
    EXPECT_EQ(result, 1);
    FilePtr file = Open(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetWavInfo()->GetChannels(), t.channels);
    EXPECT_EQ(file->GetWavInfo()->GetFrameCount(), 0u);
    const eam_test::S_Played played = Play(t, tn_test::ReadFileBytes(path));
    EXPECT_TRUE(played.ok) << played.error;
    EXPECT_EQ(played.records.size(), 1u);
#else
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(tn_test::FileExists(path));
#endif
  }
  empty->Release();
}

// Stereo input: the attached sound keeps its format and samples; the mono
// types mix it, SAM keeps both channels in its source section. Silence is
// detected on the attached sound when it has none (threshold 1, 64 frames).
TEST(EAM_SUITE, StereoInputAndSilenceDetection) {
  tn_test::TempDir dir;
  std::vector<int16_t> wave = tn_test::Sine(250, 8000, 1500, 0.5);
  std::fill(wave.begin() + 600, wave.begin() + 900, 0);
  const std::vector<int16_t> stereo = Interleave(wave, MinusHalf(wave));
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(NameOf(t));
    C_WavData* sound = MakeSound(stereo, 2);
    const std::vector<uint16_t> before = Words(sound);
    const Bytes b = SaveBytes(sound, t, dir, "keep" + std::to_string(t.type));
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(Words(sound), before);
    EXPECT_EQ(sound->GetWavInfo()->GetChannels(), 2);
    EXPECT_EQ(GetU16(b.data() + 8), t.channels);
    // The stretch of zeros, give or take the samples near zero around it.
    const Segments found = SilencesOf(sound);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].first, 600.0, 4.0);
    EXPECT_NEAR(found[0].second, 899.0, 4.0);
    FilePtr stored = Open(dir.file("keep" + std::to_string(t.type) + t.ext), 1);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetWavInfo()->GetChannels(), t.channels);
    EXPECT_EQ(stored->GetWavInfo()->GetFrameCount(), 1500u);
    EXPECT_EQ(Words(stored->GetWavData()), Reference(sound, t));
    EXPECT_EQ(SilencesOf(stored->GetWavData()), found);
    sound->Release();
  }
}

// The WAV road: files made outside the library, saved as every type.
TEST(EAM_SUITE, AnyWavSavesAsEveryType) {
  TN_REQUIRE_TOOL("sox");
  tn_test::TempDir dir;
  std::vector<std::string> inputs;
  ASSERT_NO_FATAL_FAILURE(AddSoxInputs(dir, &inputs));
  for (const std::string& input : inputs) {
    FilePtr wav = Open(input);
    ASSERT_NE(wav, nullptr) << input;
    const uint32_t rate = wav->GetWavInfo()->GetSampleRate();
    const uint32_t frames = wav->GetWavInfo()->GetFrameCount();
    for (const S_Type& t : kTypes) {
      SCOPED_TRACE(input + " as " + NameOf(t));
      const std::string path = input + "." + std::to_string(t.type) + t.ext;
      ASSERT_EQ(wav->SaveAs(t.type, path.c_str()), 1);
      EXPECT_EQ(Detect(path), t.type);
      FilePtr file = Open(path);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->GetWavInfo()->GetSampleRate(), rate);
      EXPECT_EQ(file->GetWavInfo()->GetChannels(), t.channels);
      EXPECT_GE(file->GetWavInfo()->GetFrameCount(), frames);
      const eam_test::S_Played played = Play(t, tn_test::ReadFileBytes(path));
      ASSERT_TRUE(played.ok) << played.error;
      EXPECT_EQ(played.samples, Words(file->GetWavData()));
    }
  }
}

// Each class refuses the files of the others, and the neighbours of the
// container and of the APM class refuse them too.
TEST(EAM_SUITE, ClassesKeepToTheirOwnFiles) {
  tn_test::TempDir dir;
  C_WavData* sound = MakeSound(tn_test::Sine(300, 8000, 400, 0.4), 1);
  std::vector<std::string> paths;
  for (const S_Type& t : kTypes) {
    paths.push_back(dir.file("own" + std::to_string(t.type) + t.ext));
    ASSERT_EQ(sound->SaveAs(t.type, paths.back().c_str()), 1);
  }
  const std::string apm = dir.file("neighbour.APM"), mpm = dir.file("neighbour.MPM");
  ASSERT_EQ(sound->SaveAs(kResApm, apm.c_str()), 1);
  ASSERT_EQ(sound->SaveAs(kResMpm, mpm.c_str()), 1);
  int flag = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    std::unique_ptr<C_WavFile> own(NewClass(kTypes[i].type));
    EXPECT_EQ(own->OpenHeader(apm.c_str(), &flag), 0) << NameOf(kTypes[i]);
    EXPECT_EQ(own->OpenHeader(mpm.c_str(), &flag), 0) << NameOf(kTypes[i]);
    for (size_t j = 0; j < paths.size(); ++j) {
      EXPECT_EQ(own->OpenHeader(paths[j].c_str(), &flag), i == j ? 1 : 0) << NameOf(kTypes[i]) << " " << paths[j];
    }
    C_ApmFile apmClass;
    C_MpmFile mpmClass;
    EXPECT_EQ(apmClass.OpenHeader(paths[i].c_str(), &flag), 0);
    EXPECT_EQ(mpmClass.OpenHeader(paths[i].c_str(), &flag), 0);
  }
  sound->Release();
}
