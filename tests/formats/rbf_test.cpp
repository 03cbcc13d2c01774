// RBF resources: streams built byte by byte from the record layouts and
// from the frame data of our own ".MDM" and ".20M" writers, decoded and
// compared sample by sample; cutting at and around the limit; truncated and
// hostile files fail cleanly; the file class through format detection.
// Built twice: against tn_core and against the resource converter's sb_core,
// whose "K20M" level is not wrapped to 12 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/byte_reader.h"
#include "audio/wav_data.h"
#include "codecs/rbf_k20m_decoder.h"
#include "codecs/rbf_kadm_decoder.h"
#include "codecs/rbf_ke2a_decoder.h"
#include "codecs/rbf_kmdm_decoder.h"
#include "formats/mdm_file.h"
#include "formats/q720_mpm_file.h"
#include "formats/rbf_file.h"
#include "formats/rbf_resource_decoder.h"
#include "formats/res_type.h"
#include "formats/wav_file_format.h"
#include "tests/support/test_support.h"

#if TN_RESCONV_BUILD
#define RBF_SUITE FormatsRbfSonbay
#else
#define RBF_SUITE FormatsRbf
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<uint16_t>;

struct S_Le {
  Bytes b;
  S_Le& tag(const char* t) {
    b.insert(b.end(), t, t + 4);
    return *this;
  }
  S_Le& u8(std::initializer_list<int> v) {
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  S_Le& u16(std::initializer_list<int> v) {
    for (int x : v) {
      b.push_back(static_cast<uint8_t>(x));
      b.push_back(static_cast<uint8_t>(x >> 8));
    }
    return *this;
  }
  S_Le& bytes(const Bytes& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
};

Bytes Rbf(const char* tag, uint16_t rate, const Bytes& payload) { return S_Le().tag(tag).u16({rate}).bytes(payload).b; }

Samples Run(uint16_t v, size_t n) { return Samples(n, v); }
Samples Cat(std::initializer_list<Samples> parts) {
  Samples out;
  for (const Samples& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Samples Words(I_WavData* d) {
  Samples w(d->GetDataLength() / 2);
  if (!w.empty()) std::memcpy(w.data(), d->GetData(), w.size() * 2);
  return w;
}

struct S_Decoded {
  bool ok = false;
  uint32_t rate = 0;
  uint16_t validBits = 0;
  Samples samples;
};

S_Decoded Decode(const std::string& path) {
  S_Decoded out;
  C_WavData* data = new C_WavData;
  C_RbfResourceDecoder decoder;
  if (decoder.DecodeToWavData(path.c_str(), data)) {
    out.ok = true;
    out.rate = data->GetWavInfo()->GetSampleRate();
    out.validBits = data->GetWavInfo()->GetValidBits();
    out.samples = Words(data);
  }
  data->Release();
  return out;
}

S_Decoded DecodeBytes(const tn_test::TempDir& dir, const Bytes& file, const char* name = "x.rbf") {
  const std::string path = dir.file(name);
  EXPECT_TRUE(tn_test::WriteFileBytes(path, file));
  return Decode(path);
}

// The "MFRM" frame data of a speech container (header offset 62 on).
Bytes FrameData(const Bytes& file) {
  if (file.size() < 76) return {};
  const uint32_t offset = GetU32(file.data() + 62 + 6), length = GetU32(file.data() + 62 + 10);
  if (offset > file.size() || length > file.size() - offset) return {};
  return Bytes(file.begin() + offset, file.begin() + offset + length);
}

struct S_FileDeleter {
  void operator()(C_WavFile* f) const {
    if (f) f->Release();
  }
};
using FilePtr = std::unique_ptr<C_WavFile, S_FileDeleter>;

// Speech with a pause and events, 16-bit signed at 8000 Hz.
C_WavData* SpeechWithPause(size_t frames) {
  std::vector<int16_t> s(frames, 0);
  for (size_t i = 0; i < frames; ++i) {
    if (i > frames * 2 / 5 && i < frames * 3 / 5) continue;
    const double t = i / 8000.0;
    const double edge = std::min(1.0, std::min<double>(i % (frames / 2), frames / 2 - i % (frames / 2)) / 80.0);
    s[i] = static_cast<int16_t>(
        std::lround((0.3 * std::sin(2 * M_PI * 440 * t) + 0.1 * std::sin(2 * M_PI * 1300 * t)) * edge * 32767));
  }
  auto* d = new C_WavData;
  d->SetData(s.data(), static_cast<uint32_t>(s.size() * 2));
  d->SetFormat(8000, static_cast<uint32_t>(s.size() * 2), 1, 16, 16, 1);
  d->GetActionEventMgr()->SetSampleRate(8000);
  d->GetActionEventMgr()->AddEventAtSample(3, static_cast<uint32_t>(frames / 5), nullptr, 7);
  d->GetActionEventMgr()->AddEventAtSample(252, static_cast<uint32_t>(frames / 2), nullptr, 1);
  d->GetActionEventMgr()->AddEventAtSample(254, static_cast<uint32_t>(frames * 4 / 5), nullptr, 9);
  return d;
}

// A sound saved as the type: the file and the samples it loads back (the
// preview, which is what the stream plays).
struct S_Saved {
  Bytes file;
  Samples preview;
};

S_Saved SaveAndLoad(C_WavData* sound, E_ResType type, const tn_test::TempDir& dir) {
  S_Saved out;
  const std::string path = dir.file("speech" + std::to_string(type));
  if (!sound->SaveAs(type, path.c_str())) {
    ADD_FAILURE() << "save as " << type;
    return out;
  }
  out.file = tn_test::ReadFileBytes(path);
  const S_WavFileFormatRow* row = FindWavFileFormatRow(type);
  FilePtr file(row ? row->create() : nullptr);
  if (!file || !file->OpenAndLoad(path.c_str(), 0)) {
    ADD_FAILURE() << "reopen " << type;
    return out;
  }
  out.preview = Words(file->GetWavData());
  return out;
}

// ---- golden streams from the layouts ----

struct S_Golden {
  const char* name;
  Bytes file;
  Samples expected;
  uint16_t validBits;
};

std::vector<S_Golden> GoldenStreams() {
  std::vector<S_Golden> cases;
  // "K20M": mode 0 (scale 2, step 16), a pair (+1, -1), a silence of 3
  // pairs, an event whose code word 0x0201 must not start a silence, a
  // skipped control word, then scale 32 (step 256) climbing past 4095.
  {
    const int down = 31 << 5;  // second code -1
    const Bytes payload =
        S_Le().u16({0x0212, 1 | down, 0x0201, 3, 0x0202, 5, 0x0201, 0x0203, 0x0211, 15 | 15 << 5, 0x0000, 0x0208}).b;
#if TN_RESCONV_BUILD
    const Samples climb = {2048 + 3840, 2048 + 7680, 2048 + 7680, 2048 + 7680};
#else
    const Samples climb = {(2048 + 3840) & 0xFFF, (2048 + 7680) & 0xFFF, (2048 + 7680) & 0xFFF, (2048 + 7680) & 0xFFF};
#endif
    cases.push_back({"k20m", Rbf("K20M", 8000, payload), Cat({{2064, 2048}, Run(2048, 6), climb}), 12});
  }
  // "KADM": a silence word of 3 units (48 samples), a play command with the
  // sample 0x123, a short block of one code byte (7, then 15: step 8, then
  // step 16 after +8), the same from 4095, clipped at the top, the end.
  {
    const int s = 0x123;
    const Bytes payload = S_Le()
                              .u8({3 << 2, 0, (5 << 2) | 2, 9, (5 >> 6) | (s & 0x0F) << 4, s >> 4})
                              .u8({1, 1, 0x00, 0x80, 0x7F})
                              .u8({1, 1, 0xF0, 0xFF, 0x7F})
                              .u8({0, 0})
                              .b;
    cases.push_back(
        {"kadm", Rbf("KADM", 16000, payload), Cat({Run(2048, 48), {0x123, 2048, 2063, 2033, 4095, 4095, 4065}}), 12});
  }
  // "KE2A": a silence of 2, a raw sample 0x9000, then a short block of 3
  // samples (first 0x8040, step index 0, row 0, highest index 63,
  // weights 8/16 and 0): codes 7 and 0.
  {
    const Bytes payload = S_Le()
                              .u8({2 << 2, 0})
                              .u8({0x02, 0x00, 0x00, 0x90})
                              .u8({2 << 2 | 1, 0x40, 0x80, 63 << 2, 4 << 3, 0x70})
                              .u8({0, 0})
                              .b;
    cases.push_back({"ke2a", Rbf("KE2A", 8000, payload), {0x8000, 0x8000, 0x9000, 0x8040, 0x8110, 0x80A8}, 16});
  }
  // "KMdM": a short frame from 2056 with step 16 (codes +1, -2, then 14
  // zeros), a silence of 5, a raw run of 3, a silence with a command word,
  // a raw run with a command word and no further samples, the end byte.
  {
    Bytes frame = {0x80 | 1 << 3 | 2, 0x80, 0x02, 0x21, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes payload = S_Le()
                              .bytes(frame)
                              .u8({4, 5, 0})
                              .u8({6, 0x12, 2, 0x34, 0x56})
                              .u8({5, 0x34, 0x12, 2, 0})
                              .u8({7, 0x10, 0x34, 0x12, 0})
                              .u8({0xFF})
                              .b;
    cases.push_back(
        {"kmdm", Rbf("KMdM", 8000, payload),
         Cat({{2056, 2072, 2040}, Run(2040, 14), Run(2048, 5), {0x120, 0x340, 0x560}, Run(2048, 2), {0x100}}), 12});
  }
  return cases;
}

}  // namespace

TEST(RBF_SUITE, GoldenStreamsDecode) {
  tn_test::TempDir dir;
  for (const S_Golden& g : GoldenStreams()) {
    SCOPED_TRACE(g.name);
    const S_Decoded d = DecodeBytes(dir, g.file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.samples, g.expected);
    EXPECT_EQ(d.rate, GetU16(g.file.data() + 4));
    EXPECT_EQ(d.validBits, g.validBits);
    // Opening reports the length and the format that loading delivers.
    C_WavData* data = new C_WavData;
    C_RbfResourceDecoder decoder;
    EXPECT_EQ(decoder.LoadFormat(dir.file("x.rbf").c_str(), 1, data), 1);
    EXPECT_EQ(data->GetDataLength(), g.expected.size() * 2);
    EXPECT_EQ(data->GetWavInfo()->GetValidBits(), g.validBits);
    EXPECT_EQ(data->GetWavInfo()->GetChannels(), 1);
    EXPECT_EQ(data->GetWavInfo()->GetContainerBits(), 16);
    EXPECT_EQ(data->GetWavInfo()->IsSigned(), 0);
    data->Release();
  }
  // The resource converter ends some "KADM" streams with one zero byte.
  Bytes oneZero = GoldenStreams()[1].file;
  oneZero.pop_back();
  const S_Decoded d = DecodeBytes(dir, oneZero);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.samples, GoldenStreams()[1].expected);
}

// A long block of each ADPCM kind: sizes from the head, sample counts.
TEST(RBF_SUITE, LongBlocks) {
  tn_test::TempDir dir;
  Bytes kadm = {3 << 2 | 3, 0x00, 0x80};
  kadm.resize(kadm.size() + 256, 0x00);  // code 0: + step / 8
  kadm.insert(kadm.end(), {0, 0});
  S_Decoded d = DecodeBytes(dir, Rbf("KADM", 8000, kadm));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.samples.size(), 513u);
  EXPECT_EQ(d.samples[0], 2048);
  EXPECT_EQ(d.samples[1], 2048 + RbfAdpcmStepTable()[3] / 8);

  Bytes ke2a = {1 << 2 | 3, 0x00, 0x80};  // two groups
  for (int g = 0; g < 2; ++g) {
    ke2a.insert(ke2a.end(), {63 << 2, 4 << 3 | 4});  // weights 16/16 and 0: hold
    ke2a.resize(ke2a.size() + 32, 0x00);
  }
  ke2a.insert(ke2a.end(), {0, 0});
  d = DecodeBytes(dir, Rbf("KE2A", 8000, ke2a));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.samples.size(), 129u);
  EXPECT_EQ(d.samples[0], 0x8000);
  // Each zero code adds an eighth of the step; the index falls to 0.
  EXPECT_EQ(d.samples[1], 0x8000 + 16);
  EXPECT_GT(d.samples[128], d.samples[1]);
}

// What our writers make decodes back to the samples they load: the
// ".MDM" record stream as "KMdM", the ".20M" word stream as "K20M", whose
// silence 0x0201, n plays n pairs (2n samples), as the writer counts it, so
// the decoded sound is as long as the saved one, and the ".AD4" block
// stream as "KE2A" (its table bytes and two-tap prediction as the encoder
// made them).
TEST(RBF_SUITE, OurWritersDecodeBack) {
  tn_test::TempDir dir;
  struct S_Case {
    E_ResType type;
    const char* tag;
  } cases[] = {{kResMdm, "KMdM"}, {kResQ720Mpm, "K20M"}, {kResE2a, "KE2A"}};
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.tag);
    C_WavData* sound = SpeechWithPause(4000);
    const S_Saved saved = SaveAndLoad(sound, c.type, dir);
    sound->Release();
    ASSERT_FALSE(saved.preview.empty());
    const Bytes stream = FrameData(saved.file);
    if (c.type == kResQ720Mpm) {
      // The pause is a silence record, and the event inside it carries the
      // code word 0x0201 (type 252), which must not be played as a silence.
      bool silence = false, event = false;
      for (size_t i = 0; i + 6 <= stream.size(); i += 2) {
        silence |= GetU16(stream.data() + i) == 0x0201 && GetU16(stream.data() + i + 2) > 100;
        event |= GetU16(stream.data() + i) == 0x0202 && GetU16(stream.data() + i + 4) == 0x0201;
      }
      EXPECT_TRUE(silence);
      EXPECT_TRUE(event);
    }
    const S_Decoded d = DecodeBytes(dir, Rbf(c.tag, 8000, stream));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, 8000u);
    // The ".20M" stream closes on a quiet pair (0x0000) before its end word,
    // which the chip plays at the last level.
    const size_t closing = c.type == kResQ720Mpm ? 2 : 0;
    ASSERT_EQ(d.samples.size(), saved.preview.size() + closing);
    // The ".AD4" preview holds the last level through a silence record,
    // which the chip plays at 0x8000.
    const bool silencePlaysMid = c.type == kResE2a;
    size_t differ = 0, silent = 0;
    for (size_t i = 0; i < saved.preview.size(); ++i) {
      if (d.samples[i] == saved.preview[i]) continue;
      if (silencePlaysMid && d.samples[i] == 0x8000) {
        ++silent;
      } else {
        ++differ;
      }
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_LE(silent, saved.preview.size() / 5);
    for (size_t i = saved.preview.size(); i < d.samples.size(); ++i) EXPECT_EQ(d.samples[i], saved.preview.back());
  }
}

// A file that fits is copied unchanged; otherwise the head, the whole
// records that fit and the end mark, never above the limit, decoding to the
// start of the sound. The bytes written are the result.
TEST(RBF_SUITE, CutToFitSize) {
  tn_test::TempDir dir;
  C_WavData* sound = SpeechWithPause(4000);
  struct S_Case {
    const char* tag;
    Bytes file;
    Bytes endMark;
  };
  std::vector<S_Case> cases = {
      {"KMdM", Rbf("KMdM", 8000, FrameData(SaveAndLoad(sound, kResMdm, dir).file)), {0xFF}},
      {"K20M", Rbf("K20M", 8000, FrameData(SaveAndLoad(sound, kResQ720Mpm, dir).file)), {0x08, 0x02}},
  };
  sound->Release();
  for (const S_Golden& g : GoldenStreams()) {
    if (std::string(g.name) == "kadm") cases.push_back({"KADM", g.file, {0, 0}});
    if (std::string(g.name) == "ke2a") cases.push_back({"KE2A", g.file, {0, 0}});
  }
  const std::string out = dir.file("cut.rbf");
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string source = dir.file(std::string(c.tag) + ".rbf");
    ASSERT_TRUE(tn_test::WriteFileBytes(source, c.file));
    const S_Decoded whole = Decode(source);
    ASSERT_TRUE(whole.ok);
    const int size = static_cast<int>(c.file.size());
    C_RbfResourceDecoder decoder;
    for (const int limit : {size + 100, size}) {
      EXPECT_EQ(decoder.CutToFitSize(source.c_str(), out.c_str(), limit), size);
      EXPECT_EQ(tn_test::ReadFileBytes(out), c.file);
    }
    const int smallest = 6 + static_cast<int>(c.endMark.size());
    for (const int limit : {size - 1, size - 3, size / 2, size / 3 + 1, smallest + 5, smallest + 1, smallest}) {
      if (limit < smallest) continue;
      SCOPED_TRACE(limit);
      const int written = decoder.CutToFitSize(source.c_str(), out.c_str(), limit);
      const Bytes cut = tn_test::ReadFileBytes(out);
      ASSERT_GT(written, 0);
      EXPECT_EQ(static_cast<size_t>(written), cut.size());
      EXPECT_LE(written, limit);
      EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + 6, c.file.begin()));
      EXPECT_TRUE(std::equal(c.endMark.begin(), c.endMark.end(), cut.end() - c.endMark.size()));
      // Whole records of the original, so the cut decodes to its start.
      const S_Decoded part = Decode(out);
      if (cut.size() == static_cast<size_t>(smallest)) continue;  // the end mark alone plays nothing
      ASSERT_TRUE(part.ok);
      ASSERT_LE(part.samples.size(), whole.samples.size());
      EXPECT_TRUE(std::equal(part.samples.begin(), part.samples.end(), whole.samples.begin()));
    }
    std::filesystem::remove(out);
    // Below the head and the end mark, or onto the source itself: 0, nothing written.
    EXPECT_EQ(decoder.CutToFitSize(source.c_str(), out.c_str(), smallest - 1), 0);
    EXPECT_EQ(decoder.CutToFitSize(source.c_str(), out.c_str(), -1), 0);
    EXPECT_FALSE(tn_test::FileExists(out));
    EXPECT_EQ(decoder.CutToFitSize(source.c_str(), source.c_str(), size / 2), 0);
    EXPECT_EQ(tn_test::ReadFileBytes(source), c.file);
  }
}

// A "K20M" limit that falls inside a silence or an event keeps the record
// before it whole.
TEST(RBF_SUITE, K20MCutKeepsRecordsWhole) {
  tn_test::TempDir dir;
  const Bytes payload = S_Le().u16({0x0212, 0x0021, 0x0201, 100, 0x0202, 3, 0x0002, 0x0021, 0x0000, 0x0208}).b;
  const std::string source = dir.file("s.rbf");
  ASSERT_TRUE(tn_test::WriteFileBytes(source, Rbf("K20M", 8000, payload)));
  const std::string out = dir.file("c.rbf");
  struct S_Case {
    int budget;  // payload bytes the limit leaves
    int kept;
  } cases[] = {{4, 4}, {6, 4}, {8, 8}, {10, 8}, {12, 8}, {14, 14}};
  C_RbfResourceDecoder decoder;
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.budget);
    ASSERT_EQ(decoder.CutToFitSize(source.c_str(), out.c_str(), 6 + c.budget + 2), 6 + c.kept + 2);
    const Bytes cut = tn_test::ReadFileBytes(out);
    EXPECT_TRUE(std::equal(cut.begin() + 6, cut.end() - 2, payload.begin()));
    EXPECT_TRUE(Decode(out).ok);
  }
}

// Every operation refuses what is not a whole RBF resource, before it
// reads past the payload or allocates for it, and leaves nothing behind.
TEST(RBF_SUITE, MalformedFilesFailCleanly) {
  tn_test::TempDir dir;
  std::vector<std::pair<std::string, Bytes>> bad = {
      {"empty", {}},
      {"head_only", Rbf("KMdM", 8000, {})},
      {"unknown_tag", Rbf("KZEL", 8000, {0x01, 0x02, 0x03, 0x80, 0x00})},
      {"riff_tag", Rbf("RIFF", 8000, {0xFF, 0xFF})},
      {"kmdm_no_end_byte", Rbf("KMdM", 8000, {4, 5, 0})},
      {"kmdm_frame_cut", Rbf("KMdM", 8000, {0x00, 0x80, 0, 0, 0, 0xFF})},
      {"kmdm_raw_count_past_end", Rbf("KMdM", 8000, {6, 0x10, 200, 1, 2, 0xFF})},
      {"kmdm_raw_count_cut", Rbf("KMdM", 8000, {7, 0x10, 0x00, 0x00})},
      {"kadm_short_block_past_end", Rbf("KADM", 8000, {1, 255, 0, 0x80, 0x11, 0, 0})},
      {"kadm_long_block_cut", Rbf("KADM", 8000, {3, 0, 0x80, 0x11, 0x22, 0, 0})},
      {"kadm_no_end", Rbf("KADM", 8000, {4, 0})},
      {"ke2a_long_block_cut", Rbf("KE2A", 8000, {63 << 2 | 3, 0, 0x80, 0, 0, 0})},
      {"ke2a_raw_cut", Rbf("KE2A", 8000, {2, 0, 0})},
      {"k20m_no_end_word", Rbf("K20M", 8000, S_Le().u16({0x0212, 0x0021}).b)},
      {"k20m_silence_count_missing", Rbf("K20M", 8000, S_Le().u16({0x0201}).b)},
      {"k20m_event_cut", Rbf("K20M", 8000, S_Le().u16({0x0202, 3, 0x0208}).b)},
      {"k20m_odd_byte", Rbf("K20M", 8000, {0x00, 0x00, 0x08})},
      // Speech files with an RBF tag, told apart by their version field.
      {"kam_header", Rbf("KADM", 101, {22, 0, 1, 0, 0, 0})},
      {"container_header_k20m", Rbf("K20M", 0x0110, S_Le().u16({0x0000, 0x0208}).b)},
      {"container_header_ke2a", Rbf("KE2A", 0x0110, {0, 0})},
  };
  // Long silences that would ask for more than a decoded sound may hold.
  {
    S_Le bomb;
    bomb.tag("K20M").u16({8000});
    for (int i = 0; i < 1100; ++i) bomb.u16({0x0201, 0xFFFF});
    bomb.u16({0x0208});
    bad.emplace_back("k20m_silence_bomb", bomb.b);
    S_Le mdm;
    mdm.tag("KMdM").u16({8000});
    for (int i = 0; i < 2100; ++i) mdm.u8({4, 0xFF, 0xFF});
    mdm.u8({0xFF});
    bad.emplace_back("kmdm_silence_bomb", mdm.b);
  }
  // Every truncation of a good file of each kind.
  for (const S_Golden& g : GoldenStreams()) {
    for (size_t n = 0; n + 1 < g.file.size(); ++n) {
      if (std::string(g.name) == "kadm" && n + 1 == g.file.size() - 1) continue;  // a lone zero byte ends it
      bad.emplace_back(std::string(g.name) + "_truncated_" + std::to_string(n),
                       Bytes(g.file.begin(), g.file.begin() + n));
    }
  }
  const std::string out = dir.file("out.rbf");
  for (const auto& [name, bytes] : bad) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name + ".rbf");
    ASSERT_TRUE(tn_test::WriteFileBytes(path, bytes));
    C_WavData* data = new C_WavData;
    C_RbfResourceDecoder decoder;
    EXPECT_EQ(decoder.LoadFormat(path.c_str(), 0, nullptr), 0);
    EXPECT_EQ(decoder.LoadFormat(path.c_str(), 1, data), 0);
    EXPECT_EQ(decoder.DecodeToWavData(path.c_str(), data), nullptr);
    EXPECT_EQ(data->GetDataLength(), 0u);
    EXPECT_EQ(decoder.CutToFitSize(path.c_str(), out.c_str(), 1 << 20), 0);
    EXPECT_EQ(decoder.CutToFitSize(path.c_str(), out.c_str(), 9), 0);
    EXPECT_FALSE(tn_test::FileExists(out));
    data->Release();
    C_RBFFile file;
    int flag = 1;
    EXPECT_EQ(file.Open(path.c_str(), 1, &flag), 0);
    EXPECT_EQ(flag, 0);
  }
  C_RbfResourceDecoder decoder;
  EXPECT_EQ(decoder.LoadFormat(dir.file("missing.rbf").c_str(), 0, nullptr), 0);
  EXPECT_EQ(decoder.DecodeToWavData(nullptr, nullptr), nullptr);
  EXPECT_EQ(decoder.CutToFitSize(dir.file("missing.rbf").c_str(), out.c_str(), 100), 0);
  EXPECT_EQ(decoder.CutToFitSize(nullptr, out.c_str(), 100), 0);
  // A stream of only its end mark opens (no samples) but does not load.
  const std::string endOnly = dir.file("end_only.rbf");
  ASSERT_TRUE(tn_test::WriteFileBytes(endOnly, Rbf("KMdM", 8000, {0xFF})));
  EXPECT_EQ(decoder.LoadFormat(endOnly.c_str(), 0, nullptr), 1);
  EXPECT_FALSE(Decode(endOnly).ok);
}

// The decoders in the order they are asked, by the four tag bytes.
TEST(RBF_SUITE, DecoderByTag) {
  for (const char* tag : {"KMdM", "KADM", "KE2A", "K20M"}) {
    const auto decoder = C_RbfResourceDecoder::CreateDecoder(reinterpret_cast<const uint8_t*>(tag));
    ASSERT_NE(decoder, nullptr) << tag;
    EXPECT_STREQ(decoder->GetTag(), tag);
  }
  for (const char* tag : {"KMDM", "KAPM", "KZEL", "K20P", "kmdm"}) {
    EXPECT_EQ(C_RbfResourceDecoder::CreateDecoder(reinterpret_cast<const uint8_t*>(tag)), nullptr) << tag;
  }
  EXPECT_EQ(C_RbfKmdmDecoder().GetEndMarkSize(), 1u);
  EXPECT_EQ(C_RbfK20MDecoder().GetEndMarkSize(), 2u);
  EXPECT_EQ(C_RbfKadmDecoder().GetEndMarkSize(), 2u);
  EXPECT_EQ(C_RbfKe2aDecoder().GetEndMarkSize(), 2u);
}

// Format detection opens an RBF resource as a sound of type 15 after the
// creators before it refused it; it has no probe; it saves as WAV.
TEST(RBF_SUITE, OpensThroughFormatDetection) {
  tn_test::TempDir dir;
  for (const S_Golden& g : GoldenStreams()) {
    SCOPED_TRACE(g.name);
    const std::string path = dir.file(std::string(g.name) + ".rbf");
    ASSERT_TRUE(tn_test::WriteFileBytes(path, g.file));
    C_WavFileFormat format;
    EXPECT_EQ(format.DetectFileType(path.c_str()), kResNone);
    FilePtr header(format.OpenFile(path.c_str(), 0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_NE(dynamic_cast<C_RBFFile*>(header.get()), nullptr);
    EXPECT_EQ(header->GetFileType(), kResMdm);
    EXPECT_EQ(header->GetWavData()->GetDataLength(), g.expected.size() * 2);
    EXPECT_EQ(header->GetWavData()->GetData(), nullptr);

    FilePtr loaded(format.OpenFile(path.c_str(), 1, 1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Words(loaded->GetWavData()), g.expected);
    const std::string wav = dir.file(std::string(g.name) + ".wav");
    ASSERT_EQ(loaded->SaveAs(kResWav, wav.c_str()), 1);
    FilePtr back(format.OpenFile(wav.c_str(), 1, 1));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFileType(), kResWav);
    EXPECT_EQ(back->GetWavData()->GetDataLength(), g.expected.size() * 2);
  }
  // Without data the file class only checks the file.
  C_RBFFile file;
  int flag = 1;
  ASSERT_TRUE(tn_test::WriteFileBytes(dir.file("k.rbf"), GoldenStreams()[0].file));
  EXPECT_EQ(file.Open(dir.file("k.rbf").c_str(), 0, &flag), 1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(file.LoadSamples(0), 0);
  EXPECT_STREQ(file.GetFileName(), dir.file("k.rbf").c_str());
}
