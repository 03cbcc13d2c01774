// The vocoder formats: CLP (".CP1", ".CP2", ".CP3") and the formats of the
// codec libraries (".TRX", ".ZUC", ".KLP", ".SBD", ".ORN"). Every type is
// saved from a generated sound with events and a silence, detected,
// reopened and compared: header bytes, events, silences, the stored source
// and the preview against a floor. The frame data is played by an
// independent walker; each speech stretch of it is decoded again and must
// give the preview, and every event must come back once, where it was.
// The codec libraries are the stand-ins, linked beside this program.
// Built twice: against tn_core and against the resource converter's sb_core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/wav_data.h"
#include "formats/clp_file.h"
#include "formats/klpc_file.h"
#include "formats/orn_file.h"
#include "formats/res_type.h"
#include "formats/sbd_file.h"
#include "formats/trxlp_file.h"
#include "formats/wav_file_format.h"
#include "tests/formats/format_test_util.h"
#include "tests/formats/vocoder_stream_walker.h"
#include "tests/support/test_support.h"

#if TN_RESCONV_BUILD
#define VOCODER_SUITE FormatsVocoderSonbay
#else
#define VOCODER_SUITE FormatsVocoder
#endif

namespace {

using namespace format_test;
using vocoder_test::E_Layout;

constexpr uint32_t kRate = 8000;

// ---- sounds ----

// Voiced speech-like sound (harmonics of a gliding 120 Hz voice weighted by
// three formants) with a silent gap, fading in and out over 10 ms around
// it: 16-bit signed at 8000 Hz.
std::vector<int16_t> SpeechLike(size_t frames, size_t gapFirst, size_t gapEnd) {
  std::vector<int16_t> s(frames, 0);
  double phase = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f0 = 120 + 30 * std::sin(2 * M_PI * 2.5 * t);
    phase += 2 * M_PI * f0 / kRate;
    if (i >= gapFirst && i < gapEnd) continue;
    double v = 0;
    for (int h = 1; h * f0 < 3600; ++h) {
      const double f = h * f0;
      const double gain = std::exp(-std::pow((f - 700) / 300, 2)) + 0.5 * std::exp(-std::pow((f - 1200) / 350, 2)) +
                          0.1 * std::exp(-std::pow((f - 2500) / 400, 2));
      v += gain * std::sin(h * phase) / h;
    }
    const size_t edge = std::min(i < gapFirst ? i : i - gapEnd, (i < gapFirst ? gapFirst : frames) - 1 - i);
    const double fade = std::min(1.0, edge / 80.0);
    s[i] = static_cast<int16_t>(std::lround(std::clamp(v * 9000 * fade, -30000.0, 30000.0)));
  }
  return s;
}

// Mono at kRate, with its silences and events.
C_WavData* MakeSpeech(const std::vector<int16_t>& samples, const Segments& silences,
                      const std::vector<S_Event>& events) {
  C_WavData* d = MakeSound(samples, 1, kRate);
  SetSilences(d, silences);
  AddEvents(d, events);
  return d;
}

std::vector<int16_t> Samples(I_WavData* d) {
  std::vector<int16_t> s(d->GetDataLength() / 2);
  if (!s.empty()) std::memcpy(s.data(), d->GetData(), s.size() * 2);
  return s;
}

double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, size_t n) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    const double r = ref[i], e = r - (i < test.size() ? test[i] : 0);
    signal += r * r;
    noise += e * e;
  }
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// ---- the types ----

struct S_Type {
  E_ResType type;
  const char* ext;
  const char* tag;
  const char* resourceTag;
  uint8_t bitsPerCode;
  E_Layout layout;
  int walkMode;           // what the walker and the replay take
  uint32_t eventSlack;    // how far the stream may put an event from its sample
  double previewFloorDb;  // the preview against the source, over speech
};

// Reached when set (preview SNR over the sound, dB): CP1 12.38, CP2 14.94,
// CP3 16.97, TRX 22.34, ZUC 13.55, KLP 22.34, SBD 6.15, ORN 6.15 (TRX and KLP
// code 4 bits a sample, ZUK 3, SBD and ORN at their default 16 kbit/s 2).
const S_Type kTypes[] = {
    {kResClp1, ".CP1", "KCP1", "KCP1", 1, E_Layout::kClp, 1, 64, 10.5},
    {kResClp2, ".CP2", "KCP2", "KCP2", 2, E_Layout::kClp, 2, 64, 12.7},
    {kResClp3, ".CP3", "KCP3", "KCP3", 3, E_Layout::kClp, 3, 64, 14.4},
    {kResTrx, ".TRX", "KTRX", "KTRX", 3, E_Layout::kTrx, 0, 2, 19.0},
#if !TN_RESCONV_BUILD
    {kResZuk, ".ZUC", "KZUK", "KZUK", 3, E_Layout::kZuk, 0, 2, 11.5},
#endif
    {kResKlp, ".KLP", "KLPC", "KLPC", 3, E_Layout::kKlp, 3, 4, 19.0},
    {kResSbd, ".SBD", "KSBD", "OSBC", 3, E_Layout::kSbd, 0, 6, 5.2},
    {kResOrn, ".ORN", "KORN", "KORN", 3, E_Layout::kOrn, 0, 4, 5.2},
};

class VOCODER_SUITE : public ::testing::Test {
 protected:
  std::string Path(const S_Type& t, const std::string& name = "sound") const { return m_dir.file(name + t.ext); }
  bool TempIsEmpty() const { return std::filesystem::is_empty(m_tmp.path()); }

  tn_test::TempDir m_dir;
  tn_test::TempDir m_tmp;
  tn_test::ScopedEnv m_tmpdir{"TMPDIR", m_tmp.path()};
};

// The standard sound: speech, a silence of 2400 samples, speech; an event
// at the start, in speech, in the silence and on the last sample.
constexpr size_t kFrames = 9600;
const Segments kSilences = {{3600, 5999}};
const std::vector<S_Event> kEvents = {{0, 1, 5}, {1000, 2, 7}, {4000, 3, 9}, {7000, 4, 60}, {9599, 5, 33}};

TEST_F(VOCODER_SUITE, EachTypeSavesReopensAndPlaysBack) {
  const std::vector<int16_t> source = SpeechLike(kFrames, 3600, 6000);
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(t.ext);
    C_WavData* sound = MakeSpeech(source, kSilences, kEvents);
    const std::string path = Path(t);
    ASSERT_EQ(sound->SaveAs(t.type, path.c_str()), 1);
    sound->Release();
    EXPECT_TRUE(TempIsEmpty());

    // The header, byte for byte where it is the format's.
    const Bytes file = tn_test::ReadFileBytes(path);
    ASSERT_GE(file.size(), 76u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), t.tag);
    EXPECT_EQ(U16(file, 4), 0x0110);
    EXPECT_EQ(U16(file, 6), 62);
    EXPECT_EQ(U16(file, 8), 1);
    EXPECT_EQ(file[10], t.bitsPerCode);
    EXPECT_EQ(U16(file, 12), kRate);
    EXPECT_EQ(U16(file, 36), 16);
    EXPECT_EQ(U16(file, 46), 16);
    EXPECT_EQ(U16(file, 60), 6);
    EXPECT_EQ(std::string(file.begin() + 62, file.begin() + 66), "MFRM");

    C_WavFileFormat format;
    EXPECT_EQ(format.DetectFileType(path.c_str()), t.type);
    C_WavFile* preview = format.OpenFile(path.c_str(), 1, 0);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetFileType(), t.type);
    EXPECT_EQ(preview->GetSubFormat(), 4);
    auto* mpm = dynamic_cast<C_MpmFile*>(preview);
    ASSERT_NE(mpm, nullptr);
    EXPECT_STREQ(mpm->GetResourceTag(), t.resourceTag);
    I_WavData* data = preview->GetWavData();
    EXPECT_EQ(data->GetWavInfo()->GetSampleRate(), kRate);
    EXPECT_EQ(data->GetWavInfo()->GetValidBits(), 16);
    EXPECT_TRUE(data->GetWavInfo()->IsSigned());
    const std::vector<S_Event> events = EventsOf(data);
    ASSERT_EQ(events.size(), kEvents.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].position, kEvents[i].position);
      EXPECT_EQ(events[i].type, kEvents[i].type);
      EXPECT_EQ(events[i].value, kEvents[i].value);
    }
    EXPECT_EQ(SilencesOf(data), kSilences);
    const std::vector<int16_t> shown = Samples(data);
    ASSERT_GE(shown.size(), kFrames);
    const double snr = SnrDb(source, shown, kFrames);
    std::printf("%s preview SNR %.2f dB (floor %.1f)\n", t.ext, snr, t.previewFloorDb);
    EXPECT_GE(snr, t.previewFloorDb);

    // The frame data, played: it keeps time with the preview, each stretch
    // decodes to the preview, and each event comes back once near its sample.
    const vocoder_test::S_Played played =
        vocoder_test::Walk(t.layout, t.walkMode, mpm->GetFrameData(), mpm->GetFrameDataLength());
    ASSERT_TRUE(played.ok) << played.error;
    EXPECT_EQ(played.samples, shown.size());
    ASSERT_FALSE(played.stretches.empty());
    for (const vocoder_test::S_Stretch& s : played.stretches) {
      const std::vector<int16_t> decoded = vocoder_test::DecodeStretch(t.layout, t.walkMode, s, kRate);
      ASSERT_EQ(decoded.size(), s.samples) << "stretch at " << s.first;
      EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), shown.begin() + static_cast<std::ptrdiff_t>(s.first)))
          << "stretch at " << s.first;
    }
    ASSERT_EQ(played.events.size(), kEvents.size());
    for (const S_Event& e : kEvents) {
      const auto found = std::find_if(played.events.begin(), played.events.end(),
                                      [&](const vocoder_test::S_PlayedEvent& p) { return p.type == e.type; });
      ASSERT_NE(found, played.events.end()) << "event " << e.type;
      EXPECT_EQ(found->value, t.layout == E_Layout::kClp ? (e.value & 0x3F) : e.value) << "event " << e.type;
      EXPECT_LE(std::llabs(static_cast<long long>(found->position) - e.position), t.eventSlack) << "event " << e.type;
    }
    preview->Release();

    // The stored source is the sound as it was.
    C_WavFile* stored = format.OpenFile(path.c_str(), 1, 1);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Samples(stored->GetWavData()), source);
    stored->Release();
  }
}

// A ".CP1" silence of 3000 samples is two full words and the rest; a ".CP2"
// header has 2 bits per code and a ".TRX" header 3.
TEST_F(VOCODER_SUITE, ClpSilenceWordsAndHeaderBits) {
  const std::vector<int16_t> source = SpeechLike(6840, 1920, 4920);
  C_WavData* sound = MakeSpeech(source, {{1920, 4919}}, {});
  const std::string cp1 = m_dir.file("s.CP1");
  ASSERT_EQ(sound->SaveAs(kResClp1, cp1.c_str()), 1);
  C_Clp1File file;
  ASSERT_TRUE(file.OpenAndLoad(cp1.c_str(), 1));
  const Bytes frames(file.GetFrameData(), file.GetFrameData() + file.GetFrameDataLength());
  // Ten packed frames of 7 words, then the silence.
  const size_t at = 10 * 14;
  ASSERT_GE(frames.size(), at + 6);
  EXPECT_EQ(U16(frames, at), 0x8000);
  EXPECT_EQ(U16(frames, at + 2), 0x8000);
  EXPECT_EQ(U16(frames, at + 4), 0x8000 | 952);
  EXPECT_EQ(frames.back(), 0);

  for (auto [type, bits] : {std::pair<E_ResType, int>{kResClp2, 2}, {kResTrx, 3}, {kResClp3, 3}}) {
    const std::string path = m_dir.file("h" + std::to_string(type));
    ASSERT_EQ(sound->SaveAs(type, path.c_str()), 1);
    EXPECT_EQ(tn_test::ReadFileBytes(path)[10], bits) << type;
  }
  sound->Release();
}

// An event inside a silence of a library format is held back with the
// silence's last sample and written ahead of the next record; the silence
// is one sample shorter.
TEST_F(VOCODER_SUITE, EventInLibrarySilenceIsHeldForTheNextRecord) {
  const std::vector<int16_t> source = SpeechLike(4800, 1600, 3200);
  C_WavData* sound = MakeSpeech(source, {{1600, 3199}}, {{2000, 9, 0x45}});
  const std::string path = m_dir.file("s.TRX");
  ASSERT_EQ(sound->SaveAs(kResTrx, path.c_str()), 1);
  sound->Release();
  C_TrxlpFile file;
  ASSERT_TRUE(file.OpenAndLoad(path.c_str(), 1));
  const Bytes b(file.GetFrameData(), file.GetFrameData() + file.GetFrameDataLength());
  // Ten frames of 160 samples cover the speech; the silence runs to the
  // command, whose sample the next silence plays.
  const vocoder_test::S_Played played = vocoder_test::Walk(E_Layout::kTrx, 0, b.data(), b.size());
  ASSERT_TRUE(played.ok) << played.error;
  ASSERT_EQ(played.silences.size(), 2u);
#if TN_RESCONV_BUILD
  // This build's silence runs up to and including the command's sample.
  const uint64_t before = 400;
#else
  const uint64_t before = 399;
#endif
  EXPECT_EQ(played.silences[0].first, 1600u);
  EXPECT_EQ(played.silences[0].second, before);
  ASSERT_EQ(played.events.size(), 1u);
  EXPECT_EQ(played.events[0].position, 1600 + before);
  EXPECT_EQ(played.events[0].value, 0x05);  // six bits in the held record
  // The held record follows the first silence word, ahead of the second.
  const uint16_t word = static_cast<uint16_t>(before << 4 | 1);
  const Bytes pattern = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), 0x13, 0x00, 9, 0x05};
  EXPECT_NE(std::search(b.begin(), b.end(), pattern.begin(), pattern.end()), b.end());
}

// Silences longer than a silence word holds are split, and every split
// word stays inside its field.
TEST_F(VOCODER_SUITE, LongSilencesSplitIntoWholeWords) {
  const std::vector<int16_t> source = SpeechLike(48000, 800, 47200);
  for (const S_Type& t : kTypes) {
    if (t.layout == E_Layout::kClp) continue;
    SCOPED_TRACE(t.ext);
    C_WavData* sound = MakeSpeech(source, {{800, 47199}}, {});
    const std::string path = Path(t, "long");
    ASSERT_EQ(sound->SaveAs(t.type, path.c_str()), 1);
    sound->Release();
    C_WavFileFormat format;
    C_WavFile* file = format.OpenFile(path.c_str(), 1, 0);
    ASSERT_NE(file, nullptr);
    auto* mpm = dynamic_cast<C_MpmFile*>(file);
    const vocoder_test::S_Played played =
        vocoder_test::Walk(t.layout, t.walkMode, mpm->GetFrameData(), mpm->GetFrameDataLength());
    ASSERT_TRUE(played.ok) << played.error;
    uint64_t silent = 0;
    for (auto [first, length] : played.silences) silent += length;
    EXPECT_GE(played.silences.size(), 3u);
    EXPECT_NEAR(static_cast<double>(silent), 46400.0, 1024.0);
    EXPECT_EQ(played.samples, file->GetWavData()->GetDataLength() / 2);
    file->Release();
  }
}

// What the codec libraries get from the codec option.
TEST_F(VOCODER_SUITE, CodecOptionReachesTheLibrary) {
  const std::string trace = m_dir.file("trace.txt");
  tn_test::ScopedEnv env("TONALIS_STANDIN_CODEC_TRACE", trace);
  const std::vector<int16_t> source = SpeechLike(2048, 2048, 2048);
  struct S_Case {
    E_ResType type;
    uint32_t option;
    const char* line;  // the encode call's trace
  } cases[] = {
      {kResOrn, 0, "ORN_Encode bitRate=16000 parameter=0.0 flag=0.0"},
      {kResSbd, 0, "Halcodec EncodeByBitRate bitRate=16000 complexity=13 flag=0"},
      {kResOrn, 160 | 1u << 16, "ORN_Encode bitRate=16000 parameter=1.0 flag=0.0"},
      {kResSbd, 160 | 1u << 16, "Halcodec EncodeByBitRate bitRate=160 complexity=13 flag=1"},
      {kResOrn, 0x80030140u, "ORN_Encode bitRate=32000 parameter=3.0 flag=1.0"},
      {kResTrx, 1, "TRX_Encode count=2048 mode=1"},
      {kResTrx, 7, "TRX_Encode count=2048 mode=0"},
      {kResKlp, 0x1FF, "Lintcodec Encode count=2200 mode=3 option=255"},
  };
  for (const S_Case& c : cases) {
    std::filesystem::remove(trace);
    C_WavData* sound = MakeSpeech(source, {}, {});
    sound->GetWriteWavParam()->SetCodecOption(c.option);
    const std::string path = m_dir.file("opt");
    ASSERT_EQ(sound->SaveAs(c.type, path.c_str()), 1) << c.line;
    sound->Release();
    const std::string text = tn_test::ReadFileText(trace);
    EXPECT_EQ(text.substr(0, text.find('\n')), c.line);
    if (c.type == kResSbd) {
      // The parameters head the frame data.
      const Bytes b = tn_test::ReadFileBytes(path);
      EXPECT_EQ(U16(b, 76), 13);
      EXPECT_EQ(U16(b, 78), c.option ? (c.option & 0xFFFF) : 16000);
      EXPECT_EQ(U16(b, 80), (c.option >> 16) & 1);
    }
  }
  EXPECT_TRUE(TempIsEmpty());
}

// A file with an owner is told when the bit rate it asked for was not met.
TEST_F(VOCODER_SUITE, MissedBitRateWarnsAFileWithAnOwner) {
  const std::vector<int16_t> source = SpeechLike(4096, 4096, 4096);
  for (E_ResType type : {kResSbd, kResOrn}) {
    for (int owner : {0, 7}) {
      tn_test::RecordingSink sink;
      C_WavData* sound = MakeSpeech(source, {}, {});
      sound->SetOwnerTag(owner);
      const std::string path = m_dir.file("rate" + std::to_string(type));
      ASSERT_EQ(sound->SaveAs(type, path.c_str()), 1);
      sound->Release();
      if (!owner) {
        EXPECT_TRUE(sink.messages().empty()) << type;
        continue;
      }
      ASSERT_EQ(sink.messages().size(), 1u) << type;
      EXPECT_EQ(sink.messages()[0].caption, "Warning");
      const std::string start = "Specified bit rate (16.000000 Kbps) could not be achieved while encoding to '" + path +
                                "'.\nActual bit rate = ";
      EXPECT_EQ(sink.messages()[0].text.substr(0, start.size()), start) << sink.messages()[0].text;
    }
  }
}

// ORN writes every two-byte unit swapped; the frame data ends in 0xFFFF.
TEST_F(VOCODER_SUITE, OrnSwapsEveryUnit) {
  const std::vector<int16_t> source = SpeechLike(1280, 1280, 1280);
  C_WavData* sound = MakeSpeech(source, {}, {{100, 2, 3}});
  const std::string orn = m_dir.file("s.ORN"), sbd = m_dir.file("s.SBD");
  ASSERT_EQ(sound->SaveAs(kResOrn, orn.c_str()), 1);
  sound->Release();
  C_OrnFile file;
  ASSERT_TRUE(file.OpenAndLoad(orn.c_str(), 1));
  const Bytes b(file.GetFrameData(), file.GetFrameData() + file.GetFrameDataLength());
  // The group 0x90, position 100, type 2, value 3, swapped; then the first
  // frame, whose code width (2 at 16 kbit/s) is its second byte.
  ASSERT_GE(b.size(), 8u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{100, 0x90, 3, 2}));
  EXPECT_EQ(b[5], 2);
  EXPECT_EQ(Bytes(b.end() - 2, b.end()), (Bytes{0xFF, 0xFF}));
}

// Files that are not what their header says fail to open, cleanly.
TEST_F(VOCODER_SUITE, MalformedFilesFail) {
  const std::vector<int16_t> source = SpeechLike(2000, 800, 1200);
  C_WavData* sound = MakeSpeech(source, {{800, 1199}}, {{300, 1, 1}});
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(t.ext);
    const std::string good = Path(t, "good");
    ASSERT_EQ(sound->SaveAs(t.type, good.c_str()), 1);
    const Bytes bytes = tn_test::ReadFileBytes(good);
    const uint32_t commandOffset =
        bytes[20] | bytes[21] << 8 | bytes[22] << 16 | static_cast<uint32_t>(bytes[23]) << 24;
    struct S_Bad {
      const char* why;
      Bytes bytes;
    };
    std::vector<S_Bad> bad = {
        {"header only", Bytes(bytes.begin(), bytes.begin() + 62)},
        {"cut in the frame data", Bytes(bytes.begin(), bytes.begin() + 90)},
        {"cut before the commands", Bytes(bytes.begin(), bytes.begin() + commandOffset)},
        {"wrong tag", bytes},
        {"source count past the end", bytes},
        {"frame data past the end", bytes},
    };
    bad[3].bytes[1] = 'X';
    bad[4].bytes[42 + 3] = 0x7F;
    bad[5].bytes[62 + 13] = 0x40;
    for (const S_Bad& b : bad) {
      const std::string path = Path(t, "bad");
      ASSERT_TRUE(tn_test::WriteFileBytes(path, b.bytes));
      C_WavFileFormat format;
      EXPECT_EQ(format.DetectFileType(path.c_str()), kResNone) << b.why;
      EXPECT_EQ(format.OpenFile(path.c_str(), 1, 1), nullptr) << b.why;
      std::unique_ptr<C_WavFile> own(FindWavFileFormatRow(t.type)->create());
      EXPECT_FALSE(own->OpenAndLoad(path.c_str(), 0)) << b.why;
    }
  }
  sound->Release();
}

#if TN_RESCONV_BUILD
// The resource converter's build has no ZUK format: a ".ZUC" file is
// neither detected nor opened.
TEST_F(VOCODER_SUITE, ZukIsNotPartOfThisBuild) {
  const std::vector<int16_t> source = SpeechLike(2000, 2000, 2000);
  C_WavData* sound = MakeSpeech(source, {}, {});
  const std::string trx = m_dir.file("s.TRX");
  ASSERT_EQ(sound->SaveAs(kResTrx, trx.c_str()), 1);
  EXPECT_EQ(sound->SaveAs(kResZuk, m_dir.file("s2.ZUC").c_str()), 0);
  sound->Release();
  Bytes b = tn_test::ReadFileBytes(trx);
  std::memcpy(b.data(), "KZUK", 4);
  const std::string zuc = m_dir.file("s.ZUC");
  ASSERT_TRUE(tn_test::WriteFileBytes(zuc, b));
  C_WavFileFormat format;
  EXPECT_EQ(format.DetectFileType(zuc.c_str()), kResNone);
  EXPECT_EQ(format.OpenFile(zuc.c_str(), 1, 1), nullptr);
  EXPECT_EQ(FindWavFileFormatRow(kResZuk), nullptr);
}
#endif

}  // namespace
