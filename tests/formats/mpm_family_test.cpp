// The MPM container family: MPM, the PCM packers, the MDM family and the
// Q720 formats. Every type is saved from generated sounds, detected,
// reopened and rendered back; headers are compared byte for byte; the
// record streams are played by an independent walker (written from the
// record layouts) and compared with the source; malformed files fail.
// Built twice: against tn_core and against the resource converter's sb_core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/byte_reader.h"
#include "audio/wav_data.h"
#include "codecs/mdpcm_enc_dec.h"
#include "formats/emm_file.h"
#include "formats/lp8_file.h"
#include "formats/mdm_6bit_file.h"
#include "formats/mdm_file.h"
#include "formats/mpm_file.h"
#include "formats/p10_file.h"
#include "formats/p16_file.h"
#include "formats/pc8_file.h"
#include "formats/q720_mpm_file.h"
#include "formats/q720_pcm_file.h"
#include "formats/res_type.h"
#include "formats/s08_file.h"
#include "formats/s16_file.h"
#include "formats/smm_file.h"
#include "formats/wav_file_format.h"
#include "tests/formats/format_test_util.h"
#include "tests/formats/mpm_stream_walker.h"
#include "tests/support/test_support.h"

#if TN_RESCONV_BUILD
#define MPM_SUITE FormatsMpmFamilySonbay
#else
#define MPM_SUITE FormatsMpmFamily
#endif

namespace {

using namespace format_test;
using mpm_test::E_Layout;

// ---- the types ----

struct S_Type {
  E_ResType type;
  const char* ext;
  const char* tag;
  const char* resourceTag;
  uint16_t channels;
  bool pcm;  // 16-bit signed working samples
  E_Layout layout;
  double previewFloorDb;  // the preview against the working samples
  double playedFloorDb;   // the stream as the walker plays it
  bool streamEvents;      // the frame data carries the events
};

const S_Type kTypes[] = {
    {kResMpm, ".MPM", "KMPM", "KMDM", 1, false, E_Layout::kMpm, 31, 28, true},
    {kResPc8, ".PC8", "KPC8", "KPC8", 1, true, E_Layout::kPc8, 32, 32, false},
    {kResS08, ".S08", "KS08", "KS08", 2, true, E_Layout::kS08, 32, 32, false},
    {kResP16, ".P16", "KP16", "KP16", 1, true, E_Layout::kP16, 200, 200, false},
    {kResS16, ".S16", "KS16", "KS16", 2, true, E_Layout::kP16, 200, 200, false},
    {kResLp8, ".LP8", "KLP8", "KLP8", 1, true, E_Layout::kLp8, 36, 36, false},
    {kResP10, ".P10", "KP10", "KP10", 1, true, E_Layout::kP10, 44, 44, true},
    {kResMdm, ".MDM", "KMDM", "KMdM", 1, false, E_Layout::kMdm, 26, 26, true},
    {kResEmm, ".MD5", "KEMM", "KMdM", 1, false, E_Layout::kEmm, 31, 31, true},
    {kResMd6, ".MD6", "KMD6", "KMdM", 1, false, E_Layout::kMd6, 38, 38, true},
    {kResSmm, ".SMM", "KSMM", "KSMM", 2, false, E_Layout::kSmm, 31, 31, true},
    {kResQ720Mpm, ".20M", "K20M", "K20M", 1, false, E_Layout::kQ720Mpm, 26, 26, true},
    {kResQ720Pcm, ".20P", "K20P", "K20P", 1, false, E_Layout::kQ720Pcm, 38, 38, true},
};

const S_Type& TypeOf(E_ResType type) { return FindType(kTypes, type); }

// The working samples a type stores in its source section.
std::vector<uint16_t> Reference(C_WavData* d, const S_Type& t) {
  C_WavData* c = t.pcm ? d->CreateConverted(16, 16, 1, nullptr) : d->CreateConverted(12, 16, 0, nullptr);
  if (t.channels == 1 && c->GetWavInfo()->GetChannels() > 1) c->MixToMono();
  if (t.channels == 2 && c->GetWavInfo()->GetChannels() != 2) c->MonoToStereo();
  std::vector<uint16_t> w = Words(c);
  c->Release();
  return w;
}

double SnrDb(const std::vector<uint16_t>& ref, const std::vector<uint16_t>& got, bool pcm) {
  return SnrDbCentred(ref, got,
                      [pcm](uint16_t v) { return pcm ? static_cast<double>(static_cast<int16_t>(v)) : v - 2048.0; });
}

// Through the registry (format_test::Open, with one or two arguments); the
// resource converter's build has no creator for ".20P" files, which its
// converter opens with the class itself.
FilePtr Open(const std::string& path, int loadArgument, E_ResType type) {
  FilePtr file = format_test::Open(path, loadArgument);
#if TN_RESCONV_BUILD
  if (!file && type == kResQ720Pcm) {
    file.reset(NewClass(type));
    if (!file->OpenAndLoad(path.c_str(), loadArgument)) file.reset();
  }
#else
  (void)type;
#endif
  return file;
}

C_MpmFile* AsMpm(C_WavFile* f) { return dynamic_cast<C_MpmFile*>(f); }

mpm_test::S_Played Play(const S_Type& t, const Bytes& file) { return mpm_test::Walk(t.layout, FrameData(file)); }

std::vector<uint16_t> WordsOf(const Bytes& b) {
  std::vector<uint16_t> w(b.size() / 2);
  for (size_t i = 0; i < w.size(); ++i) w[i] = GetU16(b.data() + 2 * i);
  return w;
}

// Events of the stream that the sound's events should give, in order:
// ".20M"/".20P" write types 16..127 inside speech not at all.
void ExpectStreamEvents(const S_Type& t, const mpm_test::S_Played& played, const std::vector<S_Event>& events,
                        uint64_t tolerance) {
  std::vector<S_Event> sorted = events;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const S_Event& a, const S_Event& b) { return a.position < b.position; });
  ASSERT_EQ(played.events.size(), sorted.size()) << NameOf(t);
  for (size_t i = 0; i < sorted.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i) + " at " + std::to_string(sorted[i].position));
    // ".P10" command records keep seven bits of the type and six of the value.
    const bool p10 = t.layout == E_Layout::kP10;
    EXPECT_EQ(played.events[i].type, p10 ? sorted[i].type & 0x7F : sorted[i].type);
    EXPECT_EQ(played.events[i].value, p10 ? sorted[i].value & 0x3F : sorted[i].value);
    const int64_t off = static_cast<int64_t>(played.events[i].position) - static_cast<int64_t>(sorted[i].position);
    EXPECT_LE(std::llabs(off), static_cast<int64_t>(tolerance)) << "played at " << played.events[i].position;
  }
}

}  // namespace

// Every type from a sound with events and a silence: saved, detected,
// reopened with its preview and with its source samples, played, and
// rendered back to PCM.
TEST(MPM_SUITE, SaveAndReopenEveryType) {
  tn_test::TempDir dir;
  const std::vector<int16_t> source = SpeechLike(4000);
  const std::vector<S_Event> events = {{100, 1, 5}, {2000, 2, 0x41}, {3500, 3, 7}};
  const Segments silences = {{1500, 2499}};
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(NameOf(t));
    C_WavData* sound = MakeSound(source, 1);
    AddEvents(sound, events);
    SetSilences(sound, silences);
    const std::vector<uint16_t> ref = Reference(sound, t);
    const std::string path = dir.file("sound" + std::to_string(t.type) + t.ext);
    ASSERT_EQ(sound->SaveAs(t.type, path.c_str()), 1);
    EXPECT_EQ(sound->GetWavInfo()->GetValidBits(), 16);
    EXPECT_EQ(Words(sound), std::vector<uint16_t>(reinterpret_cast<const uint16_t*>(source.data()),
                                                  reinterpret_cast<const uint16_t*>(source.data()) + source.size()));

    const Bytes bytes = tn_test::ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 76u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), t.tag);
    EXPECT_EQ(GetResTypeFromExt(t.ext), t.type);
    EXPECT_EQ(Detect(path), t.type);

    FilePtr file = Open(path, 0, t.type);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetFileType(), t.type);
    EXPECT_EQ(file->GetSubFormat(), t.pcm ? 0 : 1);
    I_WavData* loaded = file->GetWavData();
    EXPECT_EQ(loaded->GetWavInfo()->GetSampleRate(), 8000u);
    EXPECT_EQ(loaded->GetWavInfo()->GetChannels(), t.channels);
    EXPECT_EQ(loaded->GetWavInfo()->GetValidBits(), t.pcm ? 16 : 12);
    EXPECT_EQ(loaded->GetWavInfo()->GetContainerBits(), 16);
    EXPECT_EQ(loaded->GetWavInfo()->IsSigned(), t.pcm ? 1 : 0);
    EXPECT_EQ(EventsOf(loaded), events);
    EXPECT_EQ(SilencesOf(loaded), silences);
    // The converter's view: the resource tag and the frame data as stored.
    C_MpmFile* mpm = AsMpm(file.get());
    ASSERT_NE(mpm, nullptr);
    EXPECT_STREQ(mpm->GetResourceTag(), t.resourceTag);
    const Bytes frames = FrameData(bytes);
    ASSERT_EQ(mpm->GetFrameDataLength(), frames.size());
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), mpm->GetFrameData()));

    // The preview keeps time with the sound; coded types add a few closing samples.
    const std::vector<uint16_t> preview = Words(loaded);
    EXPECT_GE(preview.size(), ref.size());
    EXPECT_LE(preview.size(), ref.size() + 160u * t.channels);
    const double previewSnr = SnrDb(ref, preview, t.pcm);
    EXPECT_GE(previewSnr, t.previewFloorDb);

    // What the chip plays: the stream walked on its own.
    const mpm_test::S_Played played = Play(t, bytes);
    ASSERT_TRUE(played.ok) << played.error;
    const double playedSnr = SnrDb(ref, played.samples, t.pcm);
    EXPECT_GE(playedSnr, t.playedFloorDb);
    EXPECT_GE(played.samples.size(), ref.size());
    std::printf("[ snr ] type %d %s: preview %.1f dB, played %.1f dB\n", t.type, t.ext, previewSnr, playedSnr);
    if (t.streamEvents) ExpectStreamEvents(t, played, events, 20);

    // The stored source samples come back exactly.
    FilePtr stored = Open(path, 1, t.type);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Words(stored->GetWavData()), ref);

    // Back to PCM through RIFF WAVE.
    const std::string wav = path + ".wav";
    ASSERT_EQ(loaded->SaveAs(kResWav, wav.c_str()), 1);
    FilePtr back = Open(wav);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetWavInfo()->GetFrameCount(), preview.size() / t.channels);
    EXPECT_EQ(EventsOf(back->GetWavData()), events);
    sound->Release();
  }
}

// The header, the "MFRM" header and the "MCMD" and "KSIL" chunks byte for
// byte, for a short tone with two events and one silence.
TEST(MPM_SUITE, GoldenHeaders) {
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
    const uint8_t bits = t.type == kResQ720Pcm ? 9 : t.type == kResP16 || t.type == kResS16 ? 16 : t.pcm ? 8 : 5;
    const uint16_t sampleBits = t.pcm ? 16 : 12;
    const uint16_t variant = t.pcm || t.type == kResQ720Pcm ? 5 : 4;
    const Bytes header = S_Le()
                             .tag(t.tag).u16(0x0110).u16(62).u16(t.channels).u8(bits).u8(0).u16(8000).u16(3400)
                             .u32(silence).u32(command).u32(14 + 2 * 6).u32(62).u32(g - 62)
                             .u16(sampleBits).u32(source).u32(n)
                             .u16(sampleBits).u32(g).u32(f)
                             .u16(3).u16(200).u16(variant)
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
    // Whatever the stream is, the preview plays as long as it.
    const mpm_test::S_Played played = Play(t, b);
    ASSERT_TRUE(played.ok) << played.error;
    if (t.layout != E_Layout::kQ720Mpm && t.layout != E_Layout::kQ720Pcm && t.layout != E_Layout::kP10) {
      EXPECT_EQ(played.samples.size(), f);
    }
  }

  // Fixed sizes where the stream is fixed by the sample count.
  C_WavData* plain = MakeSound(tone, 1);
  struct S_Size {
    E_ResType type;
    uint32_t frameData;
    uint32_t preview;
  };
  // The coded types close the sound with the codec's padded frames: 300
  // samples are 4 long and 3 short MPM frames, 3 long and 7 short MDM
  // frames, 4 long and 2 short ".MD6" frames.
  for (const S_Size& s : {S_Size{kResPc8, 303, 300}, S_Size{kResS08, 600, 600}, S_Size{kResP16, 600, 300},
                          S_Size{kResS16, 1200, 600}, S_Size{kResLp8, 303, 300}, S_Size{kResP10, 75 * 5 + 3, 300},
                          S_Size{kResMpm, 4 * 42 + 3 * 12 + 1, 4 * 64 + 3 * 16},
                          S_Size{kResMdm, 3 * 42 + 7 * 12 + 1, 3 * 65 + 7 * 17},
                          S_Size{kResEmm, 3 * 42 + 7 * 12 + 1, 3 * 65 + 7 * 17},
                          S_Size{kResMd6, 4 * 51 + 2 * 15 + 1, 4 * 66 + 2 * 18},
                          S_Size{kResSmm, 3 * 84 + 7 * 24 + 1, 2 * (3 * 65 + 7 * 17)}}) {
    SCOPED_TRACE(s.type);
    const Bytes b = SaveBytes(plain, TypeOf(s.type), dir, "size");
    EXPECT_EQ(GetU32(b.data() + 72), s.frameData);
    EXPECT_EQ(GetU32(b.data() + 52), s.preview);
  }
  plain->Release();
}

// Record streams of the container and of the MDM family: the cases the
// layouts are built around.
TEST(MPM_SUITE, RecordStreams) {
  tn_test::TempDir dir;
  const std::vector<int16_t> tone = tn_test::Sine(440, 8000, 1000, 0.4);
  for (E_ResType type : {kResMpm, kResMdm, kResEmm, kResMd6, kResSmm}) {
    const S_Type& t = TypeOf(type);
    SCOPED_TRACE(NameOf(t));
    const bool mdm = type != kResMpm;
    // No events and no silence: one speech record of frames, empty chunks.
    C_WavData* sound = MakeSound(tone, 1);
    Bytes b = SaveBytes(sound, t, dir, "plain");
    mpm_test::S_Played played = Play(t, b);
    ASSERT_TRUE(played.ok) << played.error;
    for (size_t i = 0; i + 1 < played.records.size(); ++i) {
      const int code = played.records[i].code;
      if (mdm) {
        EXPECT_TRUE(code == 0 || code == 2) << code;  // long and short frames
      } else {
        EXPECT_TRUE((code & 0x0F) == 5 || (code & 0x0F) == 7) << code;
      }
    }
    EXPECT_EQ(played.records.back().code, mdm ? 0xFF : 0);
    const uint32_t command = GetU32(b.data() + 20);
    EXPECT_EQ(GetU32(b.data() + command + 10), 0u);
    EXPECT_EQ(GetU32(b.data() + command + 14 + 12), 0u);
    // Frame sizes of the layout.
    const uint32_t longSize = type == kResMd6 ? 51 : type == kResSmm ? 84 : 42;
    const uint32_t shortSize = type == kResMd6 ? 15 : type == kResSmm ? 24 : 12;
    for (size_t i = 0; i + 1 < played.records.size(); ++i) {
      const auto& r = played.records[i];
      EXPECT_TRUE(r.bytes == longSize || r.bytes == shortSize) << r.bytes;
    }

    // Header variant 1: every speech sample in raw runs, never longer than
    // the layout allows and never of one sample.
    sound->GetWriteWavParam()->SetHeaderVariant(1);
    AddEvents(sound, {{300, 4, 1}});
    b = SaveBytes(sound, t, dir, "raw");
    EXPECT_EQ(GetU16(b.data() + 60), 5);
    played = Play(t, b);
    ASSERT_TRUE(played.ok) << played.error;
    size_t runs = 0;
    for (size_t i = 0; i + 1 < played.records.size(); ++i) {
      const auto& r = played.records[i];
      const int raw = mdm ? 6 : 3;
      EXPECT_TRUE(r.code == raw || r.code == raw + 1) << r.code;
      EXPECT_GE(r.frames, 2u);
      EXPECT_LE(r.frames, mdm ? 256u : 65536u);
      ++runs;
    }
    EXPECT_GE(runs, mdm ? 4u : 2u);
    EXPECT_EQ(played.events.size(), 1u);
    // The stream closes on two samples that lead to the mid level.
    ASSERT_GE(played.samples.size(), 2u);
    EXPECT_EQ(played.samples.back() >> 4, 2047 >> 4);
    sound->Release();
  }

  // The MDM layouts: the command word comes before the run length of a
  // kind-5 record and before the count byte of a kind-7 record.
  C_WavData* sound = MakeSound(tone, 1);
  SetSilences(sound, {{400, 599}});
  AddEvents(sound, {{500, 6, 0x81}});
  sound->GetWriteWavParam()->SetHeaderVariant(1);
  AddEvents(sound, {{100, 7, 3}});
  const Bytes b = SaveBytes(sound, TypeOf(kResMdm), dir, "words");
  const Bytes data = FrameData(b);
  const uint16_t word5 = 6 << 8 | static_cast<uint8_t>(0x81 << 2 | 0x81 >> 6);
  const uint16_t word7 = 7 << 8 | 3 << 2;
  bool saw5 = false, saw7 = false;
  for (size_t i = 0; i + 5 <= data.size(); ++i) {
    if (data[i] == 5 && GetU16(data.data() + i + 1) == word5) saw5 = true;
    if (data[i] == 7 && GetU16(data.data() + i + 2) == word7) saw7 = true;
  }
  EXPECT_TRUE(saw5);
  EXPECT_TRUE(saw7);
  sound->Release();

  // Silences: an odd stretch is played with an even run, and takes its
  // sample from the speech after it; an event splits the run it falls in.
  C_WavData* gaps = MakeSound(tone, 1);
  SetSilences(gaps, {{200, 250}, {500, 899}});
  AddEvents(gaps, {{700, 2, 2}});
  const Bytes g = SaveBytes(gaps, TypeOf(kResMpm), dir, "gaps");
  const mpm_test::S_Played p = Play(TypeOf(kResMpm), g);
  ASSERT_TRUE(p.ok) << p.error;
  uint64_t at = 0;
  std::vector<std::pair<uint64_t, uint32_t>> silenceRuns;
  for (const auto& r : p.records) {
    if (r.code == 1 || r.code == 2) silenceRuns.emplace_back(at, r.frames);
    at += r.frames;
  }
  ASSERT_EQ(silenceRuns.size(), 3u);
  EXPECT_EQ(silenceRuns[0], (std::pair<uint64_t, uint32_t>{200, 52}));
#if TN_RESCONV_BUILD
  // This build runs up to and including the event's sample.
  EXPECT_EQ(silenceRuns[1], (std::pair<uint64_t, uint32_t>{500, 201}));
#else
  EXPECT_EQ(silenceRuns[1], (std::pair<uint64_t, uint32_t>{500, 200}));
#endif
  EXPECT_EQ(silenceRuns[1].first + silenceRuns[1].second + silenceRuns[2].second, 900u);
  ASSERT_EQ(p.events.size(), 1u);
  EXPECT_NEAR(static_cast<double>(p.events[0].position), 700.0, 1.0);
  gaps->Release();
}

// Raw runs start from the sample itself; the resource converter's build
// starts a stretch from the mean of the channel state and the sample (the
// state itself at the sound's first sample).
TEST(MPM_SUITE, FirstSampleOfARawStretch) {
  tn_test::TempDir dir;
  std::vector<uint16_t> levels(400, 2048);
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint16_t>(3000 - (i % 50) * 8);
  for (size_t i = 200; i < 300; ++i) levels[i] = 2048;
  auto* sound = new C_WavData;
  sound->SetData(levels.data(), static_cast<uint32_t>(levels.size() * 2));
  sound->SetFormat(8000, static_cast<uint32_t>(levels.size() * 2), 1, 12, 16, 0);
  SetSilences(sound, {{200, 299}});
  sound->GetWriteWavParam()->SetHeaderVariant(1);
  const Bytes data = FrameData(SaveBytes(sound, TypeOf(kResMpm), dir, "raw"));
  const mpm_test::S_Played played = mpm_test::Walk(E_Layout::kMpm, data);
  ASSERT_TRUE(played.ok) << played.error;
  ASSERT_EQ(played.records[0].code, 3);
  // The stretch after the silence: its first run follows the silence record.
  size_t at = 0, after = 0;
  for (size_t i = 0; i < played.records.size(); ++i) {
    if (played.records[i].code == 1) after = at + played.records[i].bytes;
    at += played.records[i].bytes;
  }
  ASSERT_GT(after, 0u);
  ASSERT_EQ(data[after], 3);
  const uint16_t state = levels[199];
#if TN_RESCONV_BUILD
  EXPECT_EQ(data[1], 2047 >> 4);
  EXPECT_EQ(data[after + 1], ((levels[300] + state) / 2) >> 4);
#else
  EXPECT_EQ(data[1], levels[0] >> 4);
  EXPECT_EQ(data[after + 1], levels[300] >> 4);
  (void)state;
#endif
  sound->Release();
}

// The 6-bit layout and the stereo layout in detail.
TEST(MPM_SUITE, Md6AndSmmDetails) {
  tn_test::TempDir dir;
  const std::vector<int16_t> tone = tn_test::Sine(300, 8000, 500, 0.5);
  C_WavData* sound = MakeSound(tone, 1);
  const Bytes md6 = SaveBytes(sound, TypeOf(kResMd6), dir, "six");
  const Bytes data = FrameData(md6);
  ASSERT_GE(data.size(), 51u);
  // A long frame first: 51 bytes, its byte 2 with two bits of the start level.
  EXPECT_EQ(data[0] & 7, 0);
  const mpm_test::S_Played played = Play(TypeOf(kResMd6), md6);
  ASSERT_TRUE(played.ok);
  EXPECT_EQ(played.records[0].bytes, 51u);
  EXPECT_EQ(played.records[0].frames, 66u);
  FilePtr preview = Open(dir.file("six.MD6"));
  ASSERT_NE(preview, nullptr);
  const std::vector<uint16_t> p = Words(preview->GetWavData());
  const int start = data[1] << 4 | (data[2] >> 6) << 2;
  EXPECT_EQ(start, p[0]);
  EXPECT_EQ(p[0] % 4, 0);

  // Stereo from mono: the same samples in both channels, everywhere.
  const Bytes smm = SaveBytes(sound, TypeOf(kResSmm), dir, "stereo");
  FilePtr both = Open(dir.file("stereo.SMM"));
  FilePtr stored = Open(dir.file("stereo.SMM"), 1);
  ASSERT_NE(both, nullptr);
  ASSERT_NE(stored, nullptr);
  for (I_WavData* d : {both->GetWavData(), stored->GetWavData()}) {
    const std::vector<uint16_t> w = Words(d);
    ASSERT_EQ(w.size() % 2, 0u);
    for (size_t i = 0; i < w.size(); i += 2) ASSERT_EQ(w[i], w[i + 1]) << i;
  }
  const mpm_test::S_Played s = Play(TypeOf(kResSmm), smm);
  ASSERT_TRUE(s.ok) << s.error;
  for (size_t i = 0; i < s.samples.size(); i += 2) ASSERT_EQ(s.samples[i], s.samples[i + 1]) << i;
  sound->Release();

  // Two different channels stay apart.
  const std::vector<int16_t> other = tn_test::Sine(900, 8000, 500, 0.2);
  C_WavData* two = MakeSound(Interleave(tone, other), 2);
  const std::vector<uint16_t> ref = Reference(two, TypeOf(kResSmm));
  const Bytes apart = SaveBytes(two, TypeOf(kResSmm), dir, "apart");
  const mpm_test::S_Played a = Play(TypeOf(kResSmm), apart);
  ASSERT_TRUE(a.ok) << a.error;
  const auto [refLeft, refRight] = Deinterleave(ref);
  const auto [left, right] = Deinterleave(a.samples);
  EXPECT_GE(SnrDb(refLeft, left, false), 24);
  EXPECT_GE(SnrDb(refRight, right, false), 18);
  two->Release();
}

// The PCM packers' samples.
TEST(MPM_SUITE, PcmPackerSamples) {
  tn_test::TempDir dir;
  const std::vector<int16_t> values = {-32768, -1, 255, 256, 128, 0, 0, 0, 32767, 0, 1000, -1000};
  C_WavData* sound = MakeSound(values, 1);
  const Bytes pc8 = FrameData(SaveBytes(sound, TypeOf(kResPc8), dir, "v"));
  EXPECT_EQ(pc8, (Bytes{0x81, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x03, 0xFD, 0x80, 0x00, 0x00}));

  const Bytes lp8 = FrameData(SaveBytes(sound, TypeOf(kResLp8), dir, "v"));
  ASSERT_EQ(lp8.size(), values.size() + 3);
  EXPECT_EQ(lp8[8], 127);
  EXPECT_EQ(lp8[9], 0);
  EXPECT_EQ(C_Lp8File::Expand(127), 32448);
  EXPECT_EQ(C_Lp8File::Compand(32767), 127);
  EXPECT_EQ(C_Lp8File::Compand(-32768), -127);
  for (int x = -32768; x <= 32767; x += 7) {
    const int8_t code = C_Lp8File::Compand(static_cast<int16_t>(x));
    ASSERT_NE(static_cast<uint8_t>(code), 0x80);
    // Companding keeps the sample within a step of the code's range.
    ASSERT_LE(std::abs(C_Lp8File::Expand(code) - x), 2100) << x;
  }
  FilePtr lp8File = Open(dir.file("v.LP8"));
  ASSERT_NE(lp8File, nullptr);
  EXPECT_EQ(static_cast<int16_t>(Words(lp8File->GetWavData())[8]), 32448);

  // ".P10": the group 128, 0, 0, 0 would start with 0x80 and starts with 0xC0.
  const Bytes p10 = FrameData(SaveBytes(sound, TypeOf(kResP10), dir, "v"));
  ASSERT_EQ(p10.size(), 3 * 5 + 3u);
  EXPECT_EQ(p10[5], 0xC0);
  EXPECT_EQ(Slice(p10, 6, 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Slice(p10, 15, 3), (Bytes{0x80, 0x00, 0x00}));

  // ".P16": the frame data is the preview.
  const Bytes p16 = SaveBytes(sound, TypeOf(kResP16), dir, "v");
  const uint32_t g = 76 + GetU32(p16.data() + 72);
  EXPECT_EQ(FrameData(p16), Slice(p16, g, 2 * values.size()));
  sound->Release();
}

// ".P10" commands: at the group boundary nearest to their position, and
// never at the cost of samples.
TEST(MPM_SUITE, P10Commands) {
  tn_test::TempDir dir;
  const std::vector<int16_t> tone = tn_test::Sine(200, 8000, 8, 0.5);
  C_WavData* sound = MakeSound(tone, 1);
  // Position 1 rounds to the boundary 0, and the group that starts there
  // goes out before the command. Position 6 of 8 rounds to 8: past the
  // last group. The samples stay.
  AddEvents(sound, {{1, 3, 0x45}, {6, 2, 1}});
  const Bytes data = FrameData(SaveBytes(sound, TypeOf(kResP10), dir, "c"));
  const mpm_test::S_Played played = mpm_test::Walk(E_Layout::kP10, data);
  ASSERT_TRUE(played.ok) << played.error;
  EXPECT_EQ(played.samples.size(), 8u);
  ASSERT_EQ(played.events.size(), 2u);
  EXPECT_EQ(played.events[0].position, 4u);
  EXPECT_EQ(played.events[0].type, 3);
  EXPECT_EQ(played.events[0].value, 0x05);
  EXPECT_EQ(played.events[1].position, 8u);
  EXPECT_EQ(Slice(data, 5, 3), (Bytes{0x80, 0x85, 0x03}));
  EXPECT_EQ(Slice(data, 13, 3), (Bytes{0x80, 0x81, 0x02}));

  // A command on a boundary: the group from there comes first as well.
  C_WavData* four = MakeSound(tn_test::Sine(200, 8000, 12, 0.5), 1);
  AddEvents(four, {{4, 1, 1}});
  const mpm_test::S_Played on = mpm_test::Walk(E_Layout::kP10, FrameData(SaveBytes(four, TypeOf(kResP10), dir, "b")));
  ASSERT_TRUE(on.ok) << on.error;
  ASSERT_EQ(on.events.size(), 1u);
  EXPECT_EQ(on.events[0].position, 8u);
  four->Release();
  sound->Release();
}

// The Q720 word streams.
TEST(MPM_SUITE, Q720Streams) {
  tn_test::TempDir dir;
  std::vector<int16_t> s(3000, 0);
  const std::vector<int16_t> tone = tn_test::Sine(400, 8000, 1500, 0.5);
  std::copy(tone.begin(), tone.end(), s.begin() + 1000);
  for (E_ResType type : {kResQ720Mpm, kResQ720Pcm}) {
    const S_Type& t = TypeOf(type);
    SCOPED_TRACE(NameOf(t));
    C_WavData* sound = MakeSound(s, 1);
    // Events in silence and in speech; types 16..127 are not written in speech.
    AddEvents(sound, {{100, 254, 1}, {200, 255, 2}, {300, 5, 3}, {1200, 5, 4}, {1300, 40, 5}, {1400, 254, 6},
                      {2000, 0, 7}});
    const Bytes b = SaveBytes(sound, t, dir, "q");
    // The silence list was detected (threshold 1, 64 frames).
    EXPECT_FALSE(SilencesOf(sound).empty());
    const std::vector<uint16_t> w = WordsOf(FrameData(b));
    ASSERT_GE(w.size(), 4u);
    if (type == kResQ720Mpm) {
#if TN_RESCONV_BUILD
      // This build writes no mode word before silence.
      EXPECT_EQ(w[0], 0x0201);
#else
      EXPECT_EQ(w[0], 0x0212);
      EXPECT_EQ(w[1], 0x0000);
#endif
      EXPECT_EQ(w[w.size() - 2], 0x0000);
      EXPECT_EQ(w.back(), 0x0208);
    } else {
#if TN_RESCONV_BUILD
      EXPECT_EQ(w[0], 0x0201);
#else
      EXPECT_EQ(w[0], 0x0100);
#endif
      EXPECT_EQ(w[w.size() - 3], w[w.size() - 2]);
      EXPECT_EQ(w.back(), 0x0208);
    }
    auto has = [&w](std::vector<uint16_t> seq) { return std::search(w.begin(), w.end(), seq.begin(), seq.end()) != w.end(); };
    EXPECT_TRUE(has({0x0202, 1, 0x0300}));
    EXPECT_TRUE(has({0x0202, 2, 0x0100}));
    EXPECT_TRUE(has({0x0202, 3, 0x0020}));
    EXPECT_TRUE(has({0x0202, 4, 0x0020}));
    EXPECT_FALSE(has({0x0202, 5}));
    EXPECT_TRUE(has({0x0202, 6, 0x0300}));
    const mpm_test::S_Played played = Play(t, b);
    ASSERT_TRUE(played.ok) << played.error;
    ExpectStreamEvents(t, played, {{100, 254, 1}, {200, 255, 2}, {300, 5, 3}, {1200, 5, 4}, {1400, 254, 6}, {2000, 0, 7}},
                       8);
    sound->Release();
  }

  // ".20P" sample words: 4095 is 511, 2048 is 256.
  auto* words = new C_WavData;
  const uint16_t levels[] = {4095, 2048, 0, 4095};
  words->SetData(levels, sizeof levels);
  words->SetFormat(8000, sizeof levels, 1, 12, 16, 0);
  SetSilences(words, {{100, 100}});  // past the sound: no detection, no silence
  const Bytes b = SaveBytes(words, TypeOf(kResQ720Pcm), dir, "w");
  EXPECT_EQ(WordsOf(FrameData(b)), (std::vector<uint16_t>{511, 256, 0, 511, 511, 511, 0x0208}));
  words->Release();

  // An event of a type with no code word fails the save inside speech.
  C_WavData* bad = MakeSound(tone, 1);
  AddEvents(bad, {{700, 150, 1}});
  for (E_ResType type : {kResQ720Mpm, kResQ720Pcm}) {
    const std::string path = dir.file("bad" + std::to_string(type));
    EXPECT_EQ(bad->SaveAs(type, path.c_str()), 0);
    EXPECT_FALSE(tn_test::FileExists(path));
  }
  bad->Release();
  uint16_t word = 0;
  EXPECT_TRUE(C_Q720MpmFile::GetCodeWord(218, &word));
  EXPECT_EQ(word, 0x0270);
  EXPECT_TRUE(C_Q720MpmFile::GetCodeWord(35, &word));
  EXPECT_EQ(word, 0x0070);
  EXPECT_FALSE(C_Q720MpmFile::GetCodeWord(36, &word));
  EXPECT_FALSE(C_Q720MpmFile::GetCodeWord(217, &word));
}

// Events at the awkward places all reach the stream once, in order, near
// their position: at the first and the last sample, two at one position,
// at the edges of a silence, and among the last samples.
TEST(MPM_SUITE, EventsAreNeverLost) {
  tn_test::TempDir dir;
  const std::vector<int16_t> source = SpeechLike(2000);
  const std::vector<S_Event> events = {{0, 1, 1},    {1, 2, 2},    {400, 3, 3},  {400, 4, 4},  {750, 5, 5},
                                       {999, 6, 6},  {1000, 7, 7}, {1249, 8, 8}, {1250, 9, 9}, {1251, 10, 10},
                                       {1996, 11, 11}, {1999, 12, 12}, {1999, 13, 13}};
  // The second layout ends in a silence so short that the closing codes of
  // the speech before it play it whole.
  const Segments layouts[] = {{{750, 1249}}, {{750, 1249}, {1996, 1999}}};
  for (const S_Type& t : kTypes) {
    if (!t.streamEvents) continue;
    for (uint32_t variant = 0; variant < 4; ++variant) {
      SCOPED_TRACE(NameOf(t) + " variant " + std::to_string(variant & 1) + " layout " + std::to_string(variant >> 1));
      C_WavData* sound = MakeSound(source, 1);
      AddEvents(sound, events);
      SetSilences(sound, layouts[variant >> 1]);
      sound->GetWriteWavParam()->SetHeaderVariant(variant & 1);
      const Bytes b = SaveBytes(sound, t, dir, "ev");
      ASSERT_FALSE(b.empty());
      const mpm_test::S_Played played = Play(t, b);
      ASSERT_TRUE(played.ok) << played.error;
      // ".P10" writes a command after the group that starts at its rounded
      // boundary: 3 to 6 samples late.
      ExpectStreamEvents(t, played, events, t.layout == E_Layout::kP10 ? 6 : 20);
      sound->Release();
    }
  }
}

// A closing silence that the records before it already played (a one-sample
// run stretched to two, a codec's closing codes) still gets its events.
TEST(MPM_SUITE, EventsInAPlayedOutSilence) {
  tn_test::TempDir dir;
  struct S_Case {
    size_t frames;
    Segments silences;
    std::vector<S_Event> events;
  };
  const S_Case cases[] = {
      {994, {{993, 993}}, {{993, 4, 4}}},
      {1000, {{996, 999}}, {{997, 5, 5}, {999, 6, 6}}},
  };
  for (const S_Case& c : cases) {
    for (const S_Type& t : kTypes) {
      if (!t.streamEvents) continue;
      SCOPED_TRACE(NameOf(t) + " of " + std::to_string(c.frames));
      C_WavData* sound = MakeSound(tn_test::Sine(300, 8000, c.frames, 0.6), 1);
      AddEvents(sound, c.events);
      SetSilences(sound, c.silences);
      const mpm_test::S_Played played = Play(t, SaveBytes(sound, t, dir, "out"));
      ASSERT_TRUE(played.ok) << played.error;
      ExpectStreamEvents(t, played, c.events, 40);
      sound->Release();
    }
  }
}

// Silence lists from elsewhere: stretches past the sound, overlapping or
// out of order are played sensibly; one that ends before it starts is left
// out of the file, which opens again.
TEST(MPM_SUITE, OddSilenceLists) {
  tn_test::TempDir dir;
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(NameOf(t));
    C_WavData* sound = MakeSound(SpeechLike(1000), 1);
    SetSilences(sound, {{400, 499}, {450, 600}, {100, 120}, {700, 650}, {990, 5000}, {3000, 4000}});
    AddEvents(sound, {{460, 1, 1}, {995, 2, 2}});
    const Bytes b = SaveBytes(sound, t, dir, "odd");
    ASSERT_FALSE(b.empty());
    FilePtr file = Open(dir.file(std::string("odd") + t.ext), 0, t.type);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(SilencesOf(file->GetWavData()),
              (Segments{{400, 499}, {450, 600}, {100, 120}, {990, 5000}, {3000, 4000}}));
    const mpm_test::S_Played played = Play(t, b);
    ASSERT_TRUE(played.ok) << played.error;
    EXPECT_GE(played.samples.size(), 1000u * t.channels);
    EXPECT_LE(played.samples.size(), 1200u * t.channels);
    if (t.streamEvents) ExpectStreamEvents(t, played, {{460, 1, 1}, {995, 2, 2}}, 20);
    sound->Release();
  }
}

// A single sample between two silences is played with them, so the stream
// keeps time with the sound: an event after them fires at its own sample.
TEST(MPM_SUITE, OneSampleGapKeepsTime) {
  tn_test::TempDir dir;
  C_WavData* sound = MakeSound(tn_test::Sine(440, 8000, 1000, 0.4), 1);
  SetSilences(sound, {{100, 199}, {201, 300}});
  AddEvents(sound, {{600, 1, 1}});
  sound->GetWriteWavParam()->SetHeaderVariant(1);
  const Bytes b = SaveBytes(sound, TypeOf(kResMpm), dir, "gap");
  const mpm_test::S_Played played = Play(TypeOf(kResMpm), b);
  ASSERT_TRUE(played.ok) << played.error;
  // Raw runs: the run that carries the event ends with the event's sample.
  ASSERT_EQ(played.events.size(), 1u);
  EXPECT_EQ(played.events[0].position, 601u);
  EXPECT_EQ(played.samples.size(), 1002u);  // and two closing samples
  EXPECT_EQ(GetU32(b.data() + 52), 1002u);
  sound->Release();
}

// Silence runs around a command, with a longest run of 16.
TEST(MPM_SUITE, SilenceRunsWithCommands) {
  class C_ShortRunMpm : public C_MpmFile {
   public:
    C_ShortRunMpm() { m_longestSilenceRun = 16; }
  };
  tn_test::TempDir dir;
  struct S_Case {
    uint32_t offset;  // of the command from the silence's start
    std::vector<std::pair<int, uint32_t>> runs;  // kind, length, up to the command
  };
  const S_Case cases[] = {
#if TN_RESCONV_BUILD
      // Up to and including the command's sample; a whole number of full
      // runs still carries the command on the last of them.
      {32, {{1, 16}, {1, 16}, {2, 1}}},
      {31, {{1, 16}, {2, 16}}},
      {5, {{2, 6}}},
#else
      {32, {{1, 16}, {2, 16}}},
      {31, {{1, 16}, {2, 16}}},
      {5, {{2, 6}}},
      {0, {{2, 2}}},
#endif
  };
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::vector<int16_t> s = tn_test::Sine(440, 8000, 600, 0.4);
    C_WavData* sound = MakeSound(s, 1);
    SetSilences(sound, {{100, 299}});
    AddEvents(sound, {{100 + c.offset, 3, 1}});
    C_ShortRunMpm file;
    file.AttachWavData(sound);
    const std::string path = dir.file("runs.MPM");
    ASSERT_EQ(file.Save(path.c_str()), 1);
    file.DetachWavData();
    const mpm_test::S_Played played = Play(TypeOf(kResMpm), tn_test::ReadFileBytes(path));
    ASSERT_TRUE(played.ok) << played.error;
    std::vector<std::pair<int, uint32_t>> runs;
    for (const auto& r : played.records) {
      if (r.code == 1 || r.code == 2) runs.emplace_back(r.code, r.frames);
      if (r.code == 2) break;
    }
    EXPECT_EQ(runs, c.runs);
    ASSERT_EQ(played.events.size(), 1u);
    sound->Release();
  }
}

#if TN_RESCONV_BUILD
// The resource converter's build codes ".MDM" with the plain MDPCM codec.
TEST(MPM_SUITE, MdmUsesThePlainCodec) {
  tn_test::TempDir dir;
  const std::vector<int16_t> tone = tn_test::Sine(440, 8000, 1000, 0.4);
  C_WavData* sound = MakeSound(tone, 1);
  const Bytes data = FrameData(SaveBytes(sound, TypeOf(kResMdm), dir, "plain"));
  C_WavData* work = sound->CreateConverted(12, 16, 0, nullptr);
  std::vector<uint16_t> samples = Words(work);
  work->Release();
  C_MDPCMEncDec codec(0, 9);
  codec.SetEndCode(255);
  std::vector<uint8_t> stream(codec.GetEncodedSize(65, 17, 975));
  ASSERT_GT(codec.Encode(65, 17, 975, samples.data(), stream.data(), static_cast<uint32_t>(stream.size()), 2, 2047,
                         nullptr),
            0u);
  // The first frame: its parameter and its codes after the first.
  EXPECT_EQ((data[0] >> 3) & 0x0F, stream[0] >> 1);
  int codes[8];
  for (int k = 0; k < 8; ++k) {
    const int magnitude = (k & 1) ? data[3 + k / 2] >> 4 : data[3 + k / 2] & 0x0F;
    codes[k] = (data[2] >> k & 1) ? -magnitude : magnitude;
    EXPECT_EQ(codes[k], static_cast<int8_t>(stream[2 + k])) << k;
  }
  sound->Release();
}
#endif

// Malformed files: refused by every creator (and by detection where the
// header already shows it), without a crash.
TEST(MPM_SUITE, MalformedFilesFailCleanly) {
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
      {"no channels", Put16(8, 0), true},
      {"three channels", Put16(8, 3), true},
      {"rate zero", Put16(12, 0), true},
      {"preview bits", Put16(46, 17), true},
      {"command offset past the end", Put32(20, 0xFFFFFFF0), true},
      {"command offset not at its tag", Put32(20, 62), true},
      {"command tag", atCommand(1, 0x4D434D58), true},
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
      {"last byte missing", Cut(1), false},
      {"half", [](Bytes& b) { b.resize(b.size() / 2); }, true},
  };
  ForEachDamagedFile(dir, kTypes, patches, [](const S_Type& t, const S_Patch& p, const std::string& path) {
    EXPECT_EQ(Open(path, 0, t.type), nullptr);
    EXPECT_EQ(Open(path, 1, t.type), nullptr);
    std::unique_ptr<C_WavFile> own(NewClass(t.type));
    EXPECT_EQ(own->OpenAndLoad(path.c_str(), 0), 0);
    if (p.headerLevel) {
      EXPECT_EQ(Detect(path), 0);
    }
  });
}

// A failed save reports 0 and leaves no file, and a file already there stays.
TEST(MPM_SUITE, FailedSaveLeavesNoFile) {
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
TEST(MPM_SUITE, EmptySound) {
  tn_test::TempDir dir;
  auto* empty = new C_WavData;
  empty->SetFormat(8000, 0, 1, 16, 16, 1);
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(NameOf(t));
    const std::string path = dir.file("empty" + std::to_string(t.type) + t.ext);
    const int result = empty->SaveAs(t.type, path.c_str());
#if TN_RESCONV_BUILD
    EXPECT_EQ(result, 1);
    FilePtr file = Open(path, 0, t.type);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetWavInfo()->GetChannels(), t.channels);
    const mpm_test::S_Played played = Play(t, tn_test::ReadFileBytes(path));
    EXPECT_TRUE(played.ok) << played.error;
#else
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(tn_test::FileExists(path));
#endif
  }
  empty->Release();
}

// Stereo input: the attached sound keeps its format and samples; mono types
// mix it, stereo types keep both channels in their source section.
TEST(MPM_SUITE, StereoInputAndTheSoundStaysAsItWas) {
  tn_test::TempDir dir;
  const std::vector<int16_t> wave = tn_test::Sine(250, 8000, 700, 0.5);
  C_WavData* sound = MakeSound(Interleave(wave, MinusHalf(wave)), 2);
  const std::vector<uint16_t> before = Words(sound);
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(NameOf(t));
    const Bytes b = SaveBytes(sound, t, dir, "keep" + std::to_string(t.type));
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(Words(sound), before);
    EXPECT_EQ(sound->GetWavInfo()->GetChannels(), 2);
    EXPECT_EQ(GetU16(b.data() + 8), t.channels);
    FilePtr stored = Open(dir.file("keep" + std::to_string(t.type) + t.ext), 1, t.type);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetWavInfo()->GetChannels(), t.channels);
    EXPECT_EQ(stored->GetWavInfo()->GetFrameCount(), 700u);
    EXPECT_EQ(Words(stored->GetWavData()), Reference(sound, t));
  }
  sound->Release();
}

// The WAV road: files made outside the library, saved as every type.
TEST(MPM_SUITE, AnyWavSavesAsEveryType) {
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
      FilePtr file = Open(path, 0, t.type);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->GetWavInfo()->GetSampleRate(), rate);
      EXPECT_EQ(file->GetWavInfo()->GetChannels(), t.channels);
      EXPECT_GE(file->GetWavInfo()->GetFrameCount(), frames);
      const mpm_test::S_Played played = Play(t, tn_test::ReadFileBytes(path));
      EXPECT_TRUE(played.ok) << played.error;
    }
  }
}

// Each class refuses the files of the others, whatever their tag shares:
// ".MDM" and the early ".KMD" both start with "KMDM".
TEST(MPM_SUITE, ClassesKeepToTheirOwnFiles) {
  tn_test::TempDir dir;
  C_WavData* sound = MakeSound(tn_test::Sine(300, 8000, 400, 0.4), 1);
  std::vector<std::string> paths;
  for (const S_Type& t : kTypes) {
    paths.push_back(dir.file("own" + std::to_string(t.type) + t.ext));
    ASSERT_EQ(sound->SaveAs(t.type, paths.back().c_str()), 1);
  }
#if TN_RESCONV_BUILD
  // This build has no creator for ".20P" files; detection still knows them.
  EXPECT_EQ(Open(paths.back(), 0), nullptr);
  EXPECT_EQ(Detect(paths.back()), kResQ720Pcm);
#endif
  const std::string kmd = dir.file("early.KMD");
  ASSERT_EQ(sound->SaveAs(kResKmd, kmd.c_str()), 1);
  EXPECT_EQ(Detect(kmd), kResKmd);
  for (size_t i = 0; i < paths.size(); ++i) {
    std::unique_ptr<C_WavFile> own(NewClass(kTypes[i].type));
    int flag = 0;
    EXPECT_EQ(own->OpenHeader(kmd.c_str(), &flag), 0) << NameOf(kTypes[i]);
    for (size_t j = 0; j < paths.size(); ++j) {
      EXPECT_EQ(own->OpenHeader(paths[j].c_str(), &flag), i == j ? 1 : 0) << NameOf(kTypes[i]) << " " << paths[j];
    }
  }
  sound->Release();
}
