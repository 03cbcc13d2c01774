// Source PCM, the early speech files, APM and AP6: saving any sound as each
// type, detecting and reopening it, the bytes of the headers and command
// sections, the quality of the decoded samples, and malformed files.
// Built twice: against tn_core and against the resource converter's sb_core.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/byte_reader.h"
#include "audio/wav_data.h"
#include "codecs/adpcm_enc_dec.h"
#include "formats/apm_6bit_file.h"
#include "formats/apm_file.h"
#include "formats/en_src_file.h"
#include "formats/kam_file.h"
#include "formats/kmd_file.h"
#include "formats/q710_kmd_file.h"
#include "formats/res_type.h"
#include "formats/src_file.h"
#include "formats/wav_file_format.h"
#include "tests/formats/format_test_util.h"
#include "tests/support/test_support.h"

// One suite name per build, so both executables register their own tests.
#if TN_RESCONV_BUILD
#define SPEECH_SUITE FormatsSpeechFilesSonbay
#else
#define SPEECH_SUITE FormatsSpeechFiles
#endif

namespace {

using namespace format_test;

// The speech of these tests starts and stops its tones without fades.
std::vector<int16_t> AbruptSpeechLike(size_t frames) { return SpeechLike(frames, false); }

// The 12-bit working form of a sound, as the library makes it.
std::vector<uint16_t> Reference12(C_WavData* d) {
  C_WavData* c = d->CreateConverted(12, 16, 0, nullptr);
  if (c->GetWavInfo()->GetChannels() > 1) c->MixToMono();
  std::vector<uint16_t> w = Words(c);
  c->Release();
  return w;
}

double SnrDb(const std::vector<uint16_t>& ref, const std::vector<uint16_t>& got) {
  return SnrDbCentred(ref, got, [](uint16_t v) { return v - 2048.0; });
}

// ---- the types ----

struct S_Type {
  E_ResType type;
  const char* ext;
  const char* tag;
  double snrFloorDb;  // decoded samples against the 12-bit source
  bool keepsCommands;
};

const S_Type kTypes[] = {
    {kResSrc, ".SRC", "KPCM", 200, false},   {kResEnSrc, ".SRC", "KPCM", 200, false},
    {kResKam, ".KAM", "KADM", 20, false},    {kResKmd, ".KMD", "KMDM", 31, false},
    {kResQ710Kmd, ".KM5", "KMD5", 26, false}, {kResApm, ".APM", "KAPM", 20, true},
    {kResAp6, ".AP6", "KAP6", 25, true},
};

}  // namespace

// Every type from a generated sound with events and silence: saved, detected,
// reopened and rendered back to PCM.
TEST(SPEECH_SUITE, SaveAndReopenEveryType) {
  tn_test::TempDir dir;
  const std::vector<int16_t> source = AbruptSpeechLike(4000);
  const std::vector<S_Event> events = {{100, 1, 5}, {2000, 2, 300}, {3500, 3, 7}};
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(NameOf(t));
    C_WavData* sound = MakeSound(source, 1);
    AddEvents(sound, events);
    const std::vector<uint16_t> ref = Reference12(sound);
    const std::string path = dir.file("sound" + std::to_string(t.type) + t.ext);
    ASSERT_EQ(sound->SaveAs(t.type, path.c_str()), 1);
    // The sound keeps its own format; a detected silence list stays with it.
    EXPECT_EQ(sound->GetWavInfo()->GetValidBits(), 16);
    EXPECT_TRUE(sound->GetWavInfo()->IsSigned());
    const auto silences = SilencesOf(sound);

    const Bytes bytes = tn_test::ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 22u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), t.tag);
    EXPECT_EQ(GetResTypeFromExt(t.ext), t.type == kResEnSrc ? kResSrc : t.type);
    EXPECT_EQ(Detect(path), t.type);

    FilePtr file = Open(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetFileType(), t.type);
    EXPECT_EQ(file->GetFileLength(), bytes.size());
    I_WavData* loaded = file->GetWavData();
    EXPECT_EQ(loaded->GetWavInfo()->GetSampleRate(), 8000u);
    EXPECT_EQ(loaded->GetWavInfo()->GetChannels(), 1);
    EXPECT_EQ(loaded->GetWavInfo()->GetValidBits(), 12);
    EXPECT_EQ(loaded->GetWavInfo()->GetContainerBits(), 16);
    EXPECT_FALSE(loaded->GetWavInfo()->IsSigned());
    const std::vector<uint16_t> got = Words(loaded);
    // Coded types may carry a few closing codes more than the sound had.
    EXPECT_GE(got.size(), ref.size());
    EXPECT_LE(got.size(), ref.size() + 140);
    const double snr = SnrDb(ref, got);
    EXPECT_GE(snr, t.snrFloorDb);
    std::printf("[ snr ] type %d %s: %.1f dB\n", t.type, t.ext, snr);

    if (t.keepsCommands) {
      EXPECT_EQ(EventsOf(loaded), events);
      EXPECT_EQ(SilencesOf(loaded), silences);
      ASSERT_FALSE(silences.empty());
      // The gap 1500..2499 is found (its edges within a few samples).
      bool found = false;
      for (auto [a, b] : silences) found = found || (a >= 1490 && a <= 1510 && b >= 2490 && b <= 2510);
      EXPECT_TRUE(found);
      // The stored source samples come back exactly.
      FilePtr stored = Open(path, 1);
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(Words(stored->GetWavData()), ref);
    }

    // Back to PCM through RIFF WAVE.
    const std::string wav = path + ".wav";
    ASSERT_EQ(loaded->SaveAs(kResWav, wav.c_str()), 1);
    FilePtr back = Open(wav);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetWavInfo()->GetFrameCount(), got.size());
    if (t.keepsCommands) {
      EXPECT_EQ(EventsOf(back->GetWavData()), events);
    }
    sound->Release();
  }
}

// The WAV road: files made outside the library, in several sample formats,
// saved as every type.
TEST(SPEECH_SUITE, AnyWavSavesAsEveryType) {
  tn_test::TempDir dir;
  std::vector<std::string> inputs;
  const std::vector<int16_t> wave = tn_test::Sine(523, 22050, 3000, 0.4);
  inputs.push_back(dir.file("stereo16.wav"));
  ASSERT_TRUE(tn_test::WriteWav16(inputs.back(), Interleave(wave, MinusHalf(wave)), 2, 22050));
  if (tn_test::HaveTool("sox")) {
    ASSERT_NO_FATAL_FAILURE(AddSoxInputs(dir, &inputs));
  }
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
      const uint16_t channels = t.type == kResSrc || t.type == kResEnSrc ? wav->GetWavInfo()->GetChannels() : 1;
      EXPECT_EQ(file->GetWavInfo()->GetChannels(), channels);
      EXPECT_GE(file->GetWavInfo()->GetFrameCount(), frames);
    }
  }
}

// A stereo source file that this library writes opens again, with both
// channels; the reader counts one word per sample of every channel.
TEST(SPEECH_SUITE, StereoSourceFileOpensAgain) {
  tn_test::TempDir dir;
  std::vector<int16_t> stereo;
  for (int i = 0; i < 500; ++i) {
    stereo.push_back(static_cast<int16_t>(i * 16));
    stereo.push_back(static_cast<int16_t>(-i * 16));
  }
  C_WavData* sound = MakeSound(stereo, 2);
  C_WavData* converted = sound->CreateConverted(12, 16, 0, nullptr);
  const std::vector<uint16_t> ref = Words(converted);
  converted->Release();
  for (E_ResType type : {kResSrc, kResEnSrc}) {
    const std::string path = dir.file("stereo" + std::to_string(type) + ".SRC");
    ASSERT_EQ(sound->SaveAs(type, path.c_str()), 1);
    const Bytes bytes = tn_test::ReadFileBytes(path);
    EXPECT_EQ(bytes.size(), 22u + 500 * 2 * 2);
    EXPECT_EQ(GetU16(bytes.data() + 8), 2);
    FilePtr file = Open(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetFileType(), type);
    EXPECT_EQ(file->GetWavInfo()->GetChannels(), 2);
    EXPECT_EQ(file->GetWavInfo()->GetFrameCount(), 500u);
    EXPECT_EQ(Words(file->GetWavData()), ref);
  }
  sound->Release();
}

TEST(SPEECH_SUITE, GoldenHeadersOfTheEarlyFiles) {
  tn_test::TempDir dir;
  std::vector<int16_t> tone = tn_test::Sine(500, 8000, 100, 0.3);
  C_WavData* sound = MakeSound(tone, 1);
  struct S_Case {
    E_ResType type;
    Bytes fixed;  // the header up to its count field
  };
  const S_Case cases[] = {
      {kResSrc, S_Le().tag("KPCM").u16(1).u16(22).u16(1).u16(12).u16(4).u16(8000).u16(3400).u32(100).b},
      {kResEnSrc, S_Le().tag("KPCM").u16(1).u16(22).u16(1).u16(12).u16(0x84).u16(8000).u16(3400).u32(100).b},
      {kResKam, S_Le().tag("KADM").u16(101).u16(22).u16(1).u16(12).u16(4).u16(8000).u16(3400).b},
      {kResKmd, S_Le().tag("KMDM").u16(2).u16(24).u16(1).u16(12).u16(5).u16(8000).u16(3400).b},
      {kResQ710Kmd, S_Le().tag("KMD5").u16(2).u16(24).u16(1).u16(12).u16(5).u16(8000).u16(3400).b},
  };
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string path = dir.file("golden" + std::to_string(c.type));
    ASSERT_EQ(sound->SaveAs(c.type, path.c_str()), 1);
    const Bytes bytes = tn_test::ReadFileBytes(path);
    EXPECT_EQ(Slice(bytes, 0, c.fixed.size()), c.fixed);
    if (c.type == kResKam) {
      EXPECT_EQ(GetU32(bytes.data() + 18), 2 * (bytes.size() - 22));
    }
    if (c.type == kResKmd || c.type == kResQ710Kmd) {
      // 100 samples: one long frame (63) and three short ones (15 each),
      // 64 + 3 x 16 codes in 40 + 3 x 10 bytes.
      EXPECT_EQ(GetU32(bytes.data() + 18), 112u);
      EXPECT_EQ(bytes.size(), 24u + 70);
      EXPECT_EQ(bytes[22] & 1, 1);  // the first frame is long
      EXPECT_EQ(bytes[23], 0);
    }
  }
  // The scrambled form differs from the plain one only in the flag and in
  // every sample byte, each mapped through the byte map.
  const Bytes plain = tn_test::ReadFileBytes(dir.file("golden1"));
  const Bytes scrambled = tn_test::ReadFileBytes(dir.file("golden13"));
  ASSERT_EQ(plain.size(), scrambled.size());
  for (size_t i = 22; i < plain.size(); ++i) ASSERT_EQ(scrambled[i], C_SrcFile::ScrambleByte(plain[i])) << i;
  sound->Release();
}

TEST(SPEECH_SUITE, ScrambleMapIsABijectionWithFixedConstants) {
  bool seen[256] = {};
  for (int x = 0; x < 256; ++x) {
    const uint8_t y = C_SrcFile::ScrambleByte(static_cast<uint8_t>(x));
    EXPECT_EQ(y, static_cast<uint8_t>(167 * x + 92));
    EXPECT_FALSE(seen[y]);
    seen[y] = true;
    EXPECT_EQ(C_SrcFile::UnscrambleByte(y), x);
  }
  // Only the low byte of the flag field is tested: 0x0184 is scrambled,
  // 0x0085 is not.
  tn_test::TempDir dir;
  for (auto [flag, type] : {std::pair<uint16_t, E_ResType>{0x0184, kResEnSrc}, {0x0085, kResSrc}, {4, kResSrc}}) {
    S_Le f;
    f.tag("KPCM").u16(1).u16(22).u16(1).u16(12).u16(flag).u16(8000).u16(3400).u32(2).u16(0x1234).u16(0x0567);
    const std::string path = dir.file("flag" + std::to_string(flag));
    ASSERT_TRUE(tn_test::WriteFileBytes(path, f.b));
    EXPECT_EQ(Detect(path), type);
    FilePtr file = Open(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetFileType(), type);
    const std::vector<uint16_t> w = Words(file->GetWavData());
    ASSERT_EQ(w.size(), 2u);
    if (type == kResEnSrc) {
      EXPECT_EQ(w[0], C_SrcFile::UnscrambleByte(0x34) | C_SrcFile::UnscrambleByte(0x12) << 8);
    } else {
      EXPECT_EQ(w[0], 0x1234);
    }
  }
}

TEST(SPEECH_SUITE, KmdDetails) {
  tn_test::TempDir dir;
  C_WavData* sound = MakeSound(tn_test::Sine(300, 8000, 200, 0.4), 1);
  const std::string kmd = dir.file("a.KMD"), km5 = dir.file("a.KM5");
  ASSERT_EQ(sound->SaveAs(kResKmd, kmd.c_str()), 1);
  ASSERT_EQ(sound->SaveAs(kResQ710Kmd, km5.c_str()), 1);
  // Each class refuses the other's tag.
  C_KmdFile kmdClass;
  C_Q710KmdFile km5Class;
  int flag = 0;
  EXPECT_EQ(kmdClass.OpenHeader(km5.c_str(), &flag), 0);
  EXPECT_EQ(km5Class.OpenHeader(kmd.c_str(), &flag), 0);
  EXPECT_EQ(kmdClass.OpenHeader(kmd.c_str(), &flag), 1);
  EXPECT_EQ(kmdClass.GetSubFormat(), 1);

  // A header rate of 0 opens at 6000 Hz.
  Bytes bytes = tn_test::ReadFileBytes(kmd);
  PutU16(bytes.data() + 14, 0);
  ASSERT_TRUE(tn_test::WriteFileBytes(kmd, bytes));
  FilePtr file = Open(kmd);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetWavInfo()->GetSampleRate(), 6000u);
  // 200 samples: three long frames, one short frame.
  EXPECT_EQ(file->GetWavInfo()->GetFrameCount(), 3u * 63 + 15);

  // The Q710 lift: 2048 and above rise by 16, capped at 4095.
  uint16_t samples[] = {2047, 2048, 4090, 0, 4079, 4080};
  km5Class.TransformSamples(samples, 6);
  EXPECT_EQ(std::vector<uint16_t>(samples, samples + 6), (std::vector<uint16_t>{2047, 2064, 4095, 0, 4095, 4095}));
  sound->Release();
}

// Header, command section and the facts the converter of the resource
// converter reads from them, byte for byte.
TEST(SPEECH_SUITE, ApmLayoutByteForByte) {
  tn_test::TempDir dir;
  for (const S_Type& t : kTypes) {
    if (!t.keepsCommands) continue;
    SCOPED_TRACE(NameOf(t));
    C_WavData* sound = MakeSound(AbruptSpeechLike(1000), 1);
    AddEvents(sound, {{10, 1, 2}, {900, 0x12345, 0x10007}});
    SetSilences(sound, {{400, 599}, {700, 720}});
    const std::string path = dir.file(std::string("layout") + t.ext);
    ASSERT_EQ(sound->SaveAs(t.type, path.c_str()), 1);
    const Bytes b = tn_test::ReadFileBytes(path);
    ASSERT_GE(b.size(), 76u);
    const uint32_t h = GetU32(b.data() + 30);
    const uint32_t g = t.type == kResApm ? h / 2 : h;
    const uint32_t n = 1000;
    const uint32_t cmd = 76 + g + 3 * h + 2 * n;
    const uint8_t bits = t.type == kResApm ? 4 : 6;
    const Bytes header = S_Le()
                             .tag(t.tag).u16(0x0110).u16(76).u16(1).u8(bits).u8(0).u16(8000).u16(3400)
                             .u32(cmd + 24 + 16 + 2 * 8 + 28 + 2 * 8).u16(0).u16(2048)
                             .u16(bits).u32(76).u32(h)
                             .u16(12).u32(76 + g).u32(h)
                             .u16(6).u32(76 + g + 2 * h).u32(h)
                             .u16(12).u32(76 + g + 3 * h).u32(n)
                             .u16(1).u32(cmd).u16(1).u16(64).u16(3)
                             .b;
    EXPECT_EQ(Slice(b, 0, 76), header);
    EXPECT_EQ(b.size(), GetU32(b.data() + 16));
    EXPECT_GE(h, n);
    EXPECT_EQ(h % 4, 0u);
    const uint32_t sil = cmd + 24, ev = sil + 16 + 16;
    const Bytes command = S_Le()
                              .tag("KCMD").u16(256).u16(24).u32(2070).u32(sil).u16(1).u32(ev).u16(1)
                              .tag("KSIL").u16(16).u16(8).u32(sil + 16).u32(2)
                              .u32(400).u32(599).u32(700).u32(720)
                              .zeros(16).u16(28).u16(8).u32(ev + 28).u32(2)
                              .u32(10).u16(1).u16(2).u32(900).u16(0x2345).u16(0x0007)
                              .b;
    EXPECT_EQ(Slice(b, cmd, command.size()), command);

    // The preview is the codes decoded again; the source section holds the
    // 12-bit samples.
    FilePtr decoded = Open(path, 0);
    FilePtr stored = Open(path, 1);
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(stored, nullptr);
    const std::vector<uint16_t> preview = Words(decoded->GetWavData());
    ASSERT_EQ(preview.size(), h);
    for (uint32_t i = 0; i < h; ++i) ASSERT_EQ(preview[i], GetU16(b.data() + 76 + g + 2 * i)) << i;
    const std::vector<uint16_t> source = Words(stored->GetWavData());
    ASSERT_EQ(source.size(), n);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(source[i], GetU16(b.data() + 76 + g + 3 * h + 2 * i)) << i;
    // Type and value come back cut to 16 bits.
    EXPECT_EQ(EventsOf(decoded->GetWavData()), (std::vector<S_Event>{{10, 1, 2}, {900, 0x2345, 7}}));
    EXPECT_EQ(SilencesOf(stored->GetWavData()), (std::vector<std::pair<uint32_t, uint32_t>>{{400, 599}, {700, 720}}));
    sound->Release();
  }
}

TEST(SPEECH_SUITE, ApmCommandSectionCases) {
  tn_test::TempDir dir;
  // Continuous sound: no silence found, no events: no command section, and
  // the size field, the command offset and the file size agree.
  C_WavData* loud = MakeSound(tn_test::Sine(400, 8000, 800, 0.5), 1);
  const std::string plain = dir.file("plain.APM");
  ASSERT_EQ(loud->SaveAs(kResApm, plain.c_str()), 1);
  Bytes b = tn_test::ReadFileBytes(plain);
  EXPECT_EQ(GetU16(b.data() + 64), 0);
  EXPECT_EQ(GetU32(b.data() + 66), b.size());
  EXPECT_EQ(GetU32(b.data() + 16), b.size());

  // Events without silence: an empty "KSIL" part is still written.
  AddEvents(loud, {{5, 9, 9}});
  loud->GetWriteWavParam()->SetHeaderVariant(1);
  const std::string events = dir.file("events.APM");
  ASSERT_EQ(loud->SaveAs(kResApm, events.c_str()), 1);
  b = tn_test::ReadFileBytes(events);
  const uint32_t cmd = GetU32(b.data() + 66);
  EXPECT_EQ(GetU16(b.data() + 64), 1);
  EXPECT_EQ(GetU16(b.data() + 22), 0);  // header variant 1
  EXPECT_EQ(b.size(), cmd + 24 + 16 + 28 + 8);
  EXPECT_EQ(Slice(b, cmd + 24, 16), S_Le().tag("KSIL").u16(16).u16(8).u32(cmd + 40).u32(0).b);
  loud->Release();

  // Silence parameters of the write parameters replace the defaults.
  C_WavData* sound = MakeSound(AbruptSpeechLike(8000), 1);
  sound->GetWriteWavParam()->SetSilenceParams(1000, 3);
  const std::string params = dir.file("params.APM");
  ASSERT_EQ(sound->SaveAs(kResApm, params.c_str()), 1);
  b = tn_test::ReadFileBytes(params);
  EXPECT_EQ(GetU16(b.data() + 70), 3);
  EXPECT_EQ(GetU16(b.data() + 72), 1000);
  ASSERT_FALSE(SilencesOf(sound).empty());
  for (auto [a, e] : SilencesOf(sound)) EXPECT_GE(e - a + 1, 1000u);
  sound->Release();

  // An AP6 file is not an APM file, and the reverse.
  C_ApmFile apm;
  C_Apm6BitFile ap6;
  int flag = 0;
  const std::string six = dir.file("six.AP6");
  C_WavData* tone = MakeSound(tn_test::Sine(400, 8000, 300, 0.5), 1);
  ASSERT_EQ(tone->SaveAs(kResAp6, six.c_str()), 1);
  EXPECT_EQ(apm.OpenHeader(six.c_str(), &flag), 0);
  EXPECT_EQ(ap6.OpenHeader(plain.c_str(), &flag), 0);
  EXPECT_EQ(ap6.OpenHeader(six.c_str(), &flag), 1);
  EXPECT_EQ(ap6.GetSubFormat(), 2);
  EXPECT_STREQ(ap6.GetTag(), "KAP6");
  EXPECT_EQ(ap6.HeaderU16(C_ApmFile::kOffRate), 8000);
  tone->Release();
}

// Stereo and 16-bit signed data are saved as mono 12-bit samples; the
// attached data keeps its format and samples.
TEST(SPEECH_SUITE, SavingLeavesTheSoundAsItWas) {
  tn_test::TempDir dir;
  const std::vector<int16_t> wave = tn_test::Sine(250, 8000, 700, 0.5);
  C_WavData* sound = MakeSound(Interleave(wave, wave), 2);
  const std::vector<uint16_t> before = Words(sound);
  const std::vector<uint16_t> mono = Reference12(sound);
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(NameOf(t));
    const std::string path = dir.file("keep" + std::to_string(t.type) + t.ext);
    ASSERT_EQ(sound->SaveAs(t.type, path.c_str()), 1);
    EXPECT_EQ(Words(sound), before);
    EXPECT_EQ(sound->GetWavInfo()->GetChannels(), 2);
    EXPECT_EQ(sound->GetWavInfo()->GetValidBits(), 16);
    if (t.keepsCommands) {
      FilePtr stored = Open(path, 1);
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(Words(stored->GetWavData()), mono);
    }
  }
  sound->Release();
}

// A code count that ends inside a byte (here: a codec that writes no closing
// codes, for an odd number of samples) decodes one padding code more; its
// step-index byte is zero.
TEST(SPEECH_SUITE, StepIndexOfAnOddCodeCountIsZero) {
  class C_NoTail : public C_ADPCMEncDec {
   public:
    C_NoTail() : C_ADPCMEncDec(12, 64) {}
    int EncodeTail(uint8_t*, int) override { return 0; }
  };
  class C_NoTailApm : public C_ApmFile {
   public:
    C_ADPCMEncDec* CreateCodec() override { return new C_NoTail; }
  };
  tn_test::TempDir dir;
  C_WavData* sound = MakeSound(tn_test::Sine(700, 8000, 101, 0.6), 1);
  C_NoTailApm file;
  file.AttachWavData(sound);
  const std::string path = dir.file("odd.APM");
  ASSERT_EQ(file.Save(path.c_str()), 1);
  file.DetachWavData();
  const Bytes b = tn_test::ReadFileBytes(path);
  const uint32_t h = GetU32(b.data() + 30);
  ASSERT_EQ(h, 102u);
  const uint32_t steps = GetU32(b.data() + 46);
  EXPECT_EQ(b[steps + 100] != 0 || b[steps + 99] != 0, true);  // the sound really moved the step index
  EXPECT_EQ(b[steps + 101], 0);
  FilePtr reopened = Open(path);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->GetWavInfo()->GetFrameCount(), 102u);
  sound->Release();
}

// A failed save reports 0 and leaves no file: not under the target's name,
// not under a working name beside it, and a file already there stays.
TEST(SPEECH_SUITE, FailedSaveLeavesNoFile) {
  tn_test::TempDir dir;
  C_WavData* sound = MakeSound(AbruptSpeechLike(8000), 1);
  AddEvents(sound, {{10, 1, 1}});
  ExpectSavesIntoAMissingFolderFail(sound, kTypes, dir);

  ExpectFailedSavesKeepTheTarget(sound, kTypes, dir);
  sound->Release();
}

// Empty sounds: Tonalis' SaveAs refuses them; the resource converter's build
// lets each class decide (a source file with no frames is a valid file, a
// coded file has no codes to write).
TEST(SPEECH_SUITE, EmptySound) {
  tn_test::TempDir dir;
  auto* empty = new C_WavData;
  empty->SetFormat(8000, 0, 1, 16, 16, 1);
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(NameOf(t));
    const std::string path = dir.file("empty" + std::to_string(t.type) + t.ext);
    const int result = empty->SaveAs(t.type, path.c_str());
#if TN_RESCONV_BUILD
    const bool written = t.type == kResSrc || t.type == kResEnSrc || t.type == kResKmd || t.type == kResQ710Kmd;
    EXPECT_EQ(result, written ? 1 : 0);
    EXPECT_EQ(tn_test::FileExists(path), written);
    if (written) {
      FilePtr file = Open(path);
      ASSERT_NE(file, nullptr);
      // The MDPCM coder pads an empty sound to one short frame.
      EXPECT_EQ(file->GetWavInfo()->GetFrameCount(), t.type == kResKmd || t.type == kResQ710Kmd ? 15u : 0u);
    }
#else
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(tn_test::FileExists(path));
#endif
  }
  empty->Release();
}

// Malformed files: each is refused by every creator, nothing crashes, and
// no file is left open or written.
TEST(SPEECH_SUITE, MalformedFilesFailCleanly) {
  tn_test::TempDir dir;
  auto commandField32 = [](uint32_t dirField, uint32_t add, uint32_t v) {
    return [=](Bytes& b) {
      const uint32_t cmd = GetU32(b.data() + 66);
      PutU32(b.data() + GetU32(b.data() + cmd + dirField) + add, v);
    };
  };
  const std::vector<S_Patch> common = {
      {"empty", Truncate(0), true},        {"three bytes", Truncate(3), true},
      {"header less one", Truncate(21), true}, {"wrong tag", [](Bytes& b) { b[1] ^= 0x20; }, true},
      {"half", [](Bytes& b) { b.resize(b.size() / 2); }, false}, {"last byte missing", Cut(1), false},
  };
  const std::vector<std::pair<E_ResType, std::vector<S_Patch>>> specific = {
      {kResSrc,
       {{"header only", Truncate(22), true},
        {"frames one more", Put32(18, 4001), true},
        {"frames huge", Put32(18, 0xFFFFFFFF), true},
        {"no channels", Put16(8, 0), true},
        {"header size", Put16(6, 24), true}}},
      {kResKam,
       {{"header only", Truncate(22), true},
        {"codes huge", Put32(18, 0xFFFFFFFF), true},
        {"two channels", Put16(8, 2), true}}},
      {kResKmd,
       {{"header only", Truncate(24), true},
        {"codes huge", Put32(18, 0xFFFFFFFF), true},
        {"codes fewer than the frames", Put32(18, 64), false},
        {"version", Put16(4, 3), true},
        {"frame cut", Cut(3), false}}},
      {kResQ710Kmd, {{"codes huge", Put32(18, 0x7FFFFFFF), true}}},
      {kResApm,
       {{"header only", Truncate(76), false},
        {"header size", Put16(6, 77), false},
        {"bits per code", [](Bytes& b) { b[10] = 6; }, false},
        {"rate zero", Put16(12, 0), false},
        {"codes huge", Put32(30, 0xFFFFFFF0), false},
        {"code offset past the end", Put32(26, 0x7FFFFFFF), false},
        {"preview count", Put32(40, 12), false},
        {"source count huge", Put32(60, 0x40000000), false},
        {"command offset past the end", Put32(66, 0xFFFFFFF0), false},
        {"silence offset past the end", PutRelative32(66, 12, 0xFFFFFF00), false},
        {"silence count huge", commandField32(12, 12, 0x10000000), false},
        {"event count huge", commandField32(18, 24, 0xFFFFFFFF), false},
        {"event records past the end", commandField32(18, 20, 0xFFFFFFF8), false},
        {"command section cut", Cut(9), false}}},
      {kResAp6, {{"codes huge", Put32(30, 0x7FFFFFFF), false}, {"bits per code", [](Bytes& b) { b[10] = 4; }, false}}},
  };

  for (const S_Type& t : kTypes) {
    C_WavData* sound = MakeSound(AbruptSpeechLike(4000), 1);
    AddEvents(sound, {{100, 1, 1}, {3000, 2, 2}});
    const std::string good = dir.file("good" + std::to_string(t.type) + t.ext);
    ASSERT_EQ(sound->SaveAs(t.type, good.c_str()), 1);
    sound->Release();
    const Bytes original = tn_test::ReadFileBytes(good);
    std::vector<S_Patch> patches = common;
    for (const auto& [type, list] : specific) {
      if (type == t.type) patches.insert(patches.end(), list.begin(), list.end());
    }
    ASSERT_NO_FATAL_FAILURE(
        ForEachPatch(dir, t, original, patches, [](const S_Type& type, const S_Patch& p, const std::string& path) {
          EXPECT_EQ(Open(path, 0), nullptr);
          EXPECT_EQ(Open(path, 1), nullptr);
          if (p.headerLevel) {
            EXPECT_EQ(Detect(path), 0);
          } else if (type.keepsCommands) {
            // APM and AP6 are known by their tag: a damaged file is still
            // taken for one, so the resource converter reports it as an
            // invalid file of that format.
            EXPECT_EQ(Detect(path), type.type);
          }
        }));
  }
}
