// Microsoft and IMA ADPCM input: files made by sox and ffmpeg decode
// sample for sample as sox decodes them, and malformed blocks stay inside
// their bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "wav_test_util.h"

using tn_test::Quote;
using tn_test::TempDir;
using wav_test::Bytes;

namespace {

struct S_Chunk {
  std::string id;
  Bytes payload;
};

// Walks the chunks after the 12-byte RIFF header. A size that runs past the end of the file is
// clipped to it, and an odd payload is followed by a pad byte that belongs to no chunk: a 5-byte
// payload at 20 ends at 25, and the next chunk starts at 26.
std::vector<S_Chunk> SplitChunks(const Bytes& file) {
  std::vector<S_Chunk> out;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    S_Chunk c;
    c.id.assign(reinterpret_cast<const char*>(&file[at]), 4);
    const uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | static_cast<uint32_t>(file[at + 7]) << 24;
    const size_t end = std::min(file.size(), at + 8 + size);
    c.payload.assign(file.begin() + static_cast<long>(at + 8), file.begin() + static_cast<long>(end));
    out.push_back(c);
    at = end + (size & 1);
  }
  return out;
}

// Chunk is given just the id and the payload, so a payload resized after SplitChunks is written
// with its new size.
Bytes JoinChunks(const std::vector<S_Chunk>& chunks) {
  Bytes body;
  for (const S_Chunk& c : chunks) wav_test::Append(body, wav_test::Chunk(c.id.c_str(), c.payload));
  return wav_test::Riff(body);
}

// Reads a little-endian 16-bit field of the fmt payload; offset 2 holds the channel count and 12
// the block size. Without a fmt chunk the result is 0. Both bytes must lie inside the payload.
uint16_t FmtField(const std::vector<S_Chunk>& chunks, size_t offset) {
  for (const S_Chunk& c : chunks) {
    if (c.id == "fmt ") return static_cast<uint16_t>(c.payload[offset] | c.payload[offset + 1] << 8);
  }
  return 0;
}

// Cuts the "data" chunk to some whole blocks and a trailing partial block
// that ends in the middle of a unit of codes; later chunks are dropped.
bool CutToPartialBlock(const std::string& path, bool ima) {
  std::vector<S_Chunk> chunks = SplitChunks(tn_test::ReadFileBytes(path));
  const uint16_t channels = FmtField(chunks, 2);
  const uint16_t blockAlign = FmtField(chunks, 12);
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].id != "data") continue;
    const size_t whole = chunks[i].payload.size() / blockAlign;
    // The last complete block gives way to the partial one, so two are needed to keep at least one
    // whole.
    if (whole < 2) return false;
    // IMA has a 4-byte header per channel, then 4-byte code groups per channel. Mono keeps 21
    // bytes: the header, four groups and one spare byte. Stereo keeps 37: 8 header bytes, three
    // 8-byte rounds and five spare bytes. MS has 7 header bytes per channel, here followed by 11
    // bytes of codes.
    const size_t rest = ima ? 4u * channels * 4 + 5 : 7u * channels + 11;
    chunks[i].payload.resize((whole - 1) * blockAlign + rest);
    // Chunks ahead of the data stay as they were, so a fact chunk there would still give the old
    // sample count.
    chunks.resize(i + 1);
    return tn_test::WriteFileBytes(path, JoinChunks(chunks));
  }
  return false;
}

// Interleaves the channels frame by frame. The second gets half the tone and the noise with its
// sign turned, so swapped channels give different samples.
std::vector<int16_t> Signal(size_t frames, int channels) {
  std::vector<int16_t> tone = tn_test::Sine(440, 8000, frames, 0.6);
  std::vector<int16_t> noise = tn_test::Noise(frames, 0.2, 7);
  std::vector<int16_t> out;
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      out.push_back(static_cast<int16_t>(c == 0 ? tone[f] + noise[f] : tone[f] / 2 - noise[f]));
    }
  }
  return out;
}

// One encoder run. A partial case is cut after encoding but before sox writes the reference, so
// both decoders read the same bytes.
struct S_RefCase {
  const char* maker;
  bool ima;
  int channels;
  bool partial;
};

}  // namespace

TEST(WavAdpcm, DecodesAsSoxDoes) {
  TN_REQUIRE_TOOL("sox");
  TN_REQUIRE_TOOL("ffmpeg");
  const S_RefCase cases[] = {
      {"sox", false, 1, false},    {"sox", false, 2, false},    {"sox", true, 1, false},
      {"sox", true, 2, false},     {"sox", false, 1, true},     {"sox", false, 2, true},
      {"sox", true, 1, true},      {"sox", true, 2, true},      {"ffmpeg", false, 1, false},
      {"ffmpeg", false, 2, false}, {"ffmpeg", true, 1, false},  {"ffmpeg", true, 2, false},
      {"ffmpeg", false, 1, true},  {"ffmpeg", false, 2, true},  {"ffmpeg", true, 1, true},
      {"ffmpeg", true, 2, true},
  };
  TempDir dir;
  for (const S_RefCase& c : cases) {
    SCOPED_TRACE(std::string(c.maker) + (c.ima ? " ima" : " ms") + " ch" + std::to_string(c.channels) +
                 (c.partial ? " partial" : " whole"));
    const std::string src = dir.file("src.wav"), coded = dir.file("coded.wav"), ref = dir.file("ref.raw");
    // 2999 frames: the last block of every encoder is a short one it pads.
    ASSERT_TRUE(tn_test::WriteWav16(src, Signal(2999, c.channels), c.channels, 8000));
    std::string command;
    if (std::string(c.maker) == "sox") {
      command = "sox " + Quote(src) + " -e " + (c.ima ? "ima-adpcm " : "ms-adpcm ") + Quote(coded);
    } else {
      // Every case writes the same coded.wav, so ffmpeg needs -y to replace the one left by the
      // case before.
      command = "ffmpeg -loglevel error -y -i " + Quote(src) + " -c:a " + (c.ima ? "adpcm_ima_wav " : "adpcm_ms ") +
                Quote(coded);
    }
    ASSERT_EQ(tn_test::Run(command), 0);
    if (c.partial) {
      ASSERT_TRUE(CutToPartialBlock(coded, c.ima));
    }
    // sox is the reference for ffmpeg's files too; it writes bare little-endian 16-bit samples
    // with no header to skip.
    ASSERT_EQ(tn_test::Run("sox " + Quote(coded) + " -t raw -e signed -b 16 -L " + Quote(ref)), 0);
    const std::vector<int32_t> expected = wav_test::ReadRaw16(ref);

    C_WavFile* file = wav_test::Load(coded);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSubFormat(), c.ima ? 6 : 3);
    EXPECT_EQ(file->GetWavInfo()->GetChannels(), c.channels);
    EXPECT_EQ(file->GetWavInfo()->GetValidBits(), 16);
    EXPECT_EQ(file->GetWavInfo()->GetSampleRate(), 8000u);
    const std::vector<int32_t> got = wav_test::Values(file->GetWavData());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    file->Release();
  }
}

namespace {

// Weights in 256ths for the last and the older sample: {512, -256} predicts 2 * last - older,
// carrying on a straight line.
const int16_t kMsCoefs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

// The extra size covers two 16-bit counts and 4 bytes per coefficient pair, 32 for seven pairs. In
// a well-formed mono record, 256 bytes less 7 of header hold 498 codes, and with the two header
// samples perBlock is 500.
Bytes MsFmt(uint16_t channels, uint16_t blockAlign, uint16_t perBlock, int coefCount = 7) {
  Bytes f = wav_test::Fmt(2, channels, 8000, blockAlign, 4);
  wav_test::U16(f, static_cast<uint16_t>(4 + 4 * coefCount));
  wav_test::U16(f, perBlock);
  wav_test::U16(f, static_cast<uint16_t>(coefCount));
  for (int i = 0; i < coefCount; ++i) {
    wav_test::U16(f, static_cast<uint16_t>(kMsCoefs[i % 7][0]));
    wav_test::U16(f, static_cast<uint16_t>(kMsCoefs[i % 7][1]));
  }
  return f;
}

Bytes ImaFmt(uint16_t channels, uint16_t blockAlign, uint16_t perBlock) {
  Bytes f = wav_test::Fmt(17, channels, 8000, blockAlign, 4);
  wav_test::U16(f, 2);
  wav_test::U16(f, perBlock);
  return f;
}

// One mono MS block: predictor, delta, sample1, sample2, then codes.
Bytes MsBlock(uint8_t predictor, int16_t delta, int16_t s1, int16_t s2, size_t codeBytes, uint8_t code) {
  Bytes b{predictor};
  wav_test::U16(b, static_cast<uint16_t>(delta));
  wav_test::U16(b, static_cast<uint16_t>(s1));
  wav_test::U16(b, static_cast<uint16_t>(s2));
  for (size_t i = 0; i < codeBytes; ++i) b.push_back(code);
  return b;
}

// A failed load gives one value outside the 16-bit range, which no decoded sample can equal. With
// keep, the reference passes to the caller, who must release it; keep isn't written on failure, so
// the caller sets it to null first. The write is checked with EXPECT because ASSERT needs a
// function returning void.
std::vector<int32_t> LoadBytes(const TempDir& dir, const Bytes& bytes, C_WavFile** keep = nullptr) {
  const std::string path = dir.file("case.wav");
  EXPECT_TRUE(tn_test::WriteFileBytes(path, bytes));
  C_WavFile* file = wav_test::Load(path);
  if (!file) return {-99999};
  std::vector<int32_t> v = wav_test::Values(file->GetWavData());
  if (keep) {
    *keep = file;
  } else {
    file->Release();
  }
  return v;
}

}  // namespace

TEST(WavAdpcm, MsMonoBlocksStartWithTheirOlderHeaderSample) {
  TempDir dir;
  Bytes data = MsBlock(0, 16, 100, 50, 249, 0x00);
  wav_test::Append(data, MsBlock(1, 20, -7, 9, 249, 0x11));
  Bytes chunks = wav_test::Chunk("fmt ", MsFmt(1, 256, 500));
  wav_test::Append(chunks, wav_test::Chunk("data", data));
  C_WavFile* file = nullptr;
  const std::vector<int32_t> v = LoadBytes(dir, wav_test::Riff(chunks), &file);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetWavInfo()->GetDataLength(), 2000u);
  ASSERT_EQ(v.size(), 1000u);
  EXPECT_EQ(v[0], 50);
  EXPECT_EQ(v[1], 100);
  EXPECT_EQ(v[2], 100);  // predictor (256, 0) with code 0 keeps the last sample
  // Sample 500 opens the second block, whose own header sets its first two values whatever the
  // first block ended on.
  EXPECT_EQ(v[500], 9);
  EXPECT_EQ(v[501], -7);
  file->Release();
}

TEST(WavAdpcm, ImaStereoBlockOf2048Bytes) {
  TempDir dir;
  Bytes block;
  // Each channel's header is its first sample, a step index and an unused byte. The opposite start
  // values show whether the channels come out in order.
  for (int c = 0; c < 2; ++c) {
    wav_test::U16(block, static_cast<uint16_t>(c ? -1000 : 1000));
    block.push_back(10);
    block.push_back(0);
  }
  block.resize(2048, 0x77);
  Bytes chunks = wav_test::Chunk("fmt ", ImaFmt(2, 2048, 2041));
  wav_test::Append(chunks, wav_test::Chunk("data", block));
  const std::vector<int32_t> v = LoadBytes(dir, wav_test::Riff(chunks));
  // 8 header bytes leave 2040 bytes, or 2040 codes per channel; with the header sample that makes
  // 2041 frames of two values.
  ASSERT_EQ(v.size(), 4082u);
  EXPECT_EQ(v[0], 1000);
  EXPECT_EQ(v[1], -1000);
  EXPECT_GT(v[4080], v[0]);  // code 7 climbs
}

TEST(WavAdpcm, MalformedBlocksStayInBounds) {
  TempDir dir;
  {
    // A predictor index beyond the coefficient table takes the first pair.
    Bytes chunks = wav_test::Chunk("fmt ", MsFmt(1, 32, 52, 2));
    wav_test::Append(chunks, wav_test::Chunk("data", MsBlock(200, 16, 300, 200, 25, 0x00)));
    const std::vector<int32_t> v = LoadBytes(dir, wav_test::Riff(chunks));
    ASSERT_EQ(v.size(), 52u);
    EXPECT_EQ(v[0], 200);
    // Code 0 under the first pair (256, 0) repeats 300 to the end; the second pair would give 2 *
    // 300 - 200 = 400 right after the header.
    EXPECT_EQ(v[51], 300);
  }
  {
    // A huge delta that keeps growing: held, never overflowing.
    Bytes chunks = wav_test::Chunk("fmt ", MsFmt(1, 256, 500));
    // The first code already asks for 0 + 7 * 32767, so the sample is held at 32767. The delta
    // grows about 2.4 times (614 / 256) per code and, unchecked, would leave 32 bits within 14 of
    // the 498 codes.
    wav_test::Append(chunks, wav_test::Chunk("data", MsBlock(0, 32767, 0, 0, 249, 0x77)));
    const std::vector<int32_t> v = LoadBytes(dir, wav_test::Riff(chunks));
    ASSERT_EQ(v.size(), 500u);
    EXPECT_EQ(v[499], 32767);
  }
  {
    // A step index above 88 starts from the first step.
    Bytes block;
    wav_test::U16(block, 0);
    block.push_back(200);
    block.push_back(0);
    block.resize(36, 0x11);
    Bytes chunks = wav_test::Chunk("fmt ", ImaFmt(1, 36, 65));
    wav_test::Append(chunks, wav_test::Chunk("data", block));
    const std::vector<int32_t> v = LoadBytes(dir, wav_test::Riff(chunks));
    ASSERT_EQ(v.size(), 65u);
    // Holding the index at 88 instead would use step 32767 and give 4095 + 8191 = 12286.
    EXPECT_EQ(v[1], 1);  // step 7: 7/8 + 7/4 = 0 + 1
  }
  {
    // Trailing partial IMA blocks: 21 bytes hold the header and four whole
    // groups (33 samples); 3 bytes are shorter than the header (none).
    Bytes block(36, 0x00);
    Bytes chunks = wav_test::Chunk("fmt ", ImaFmt(1, 36, 65));
    Bytes data = block;
    for (int i = 0; i < 21; ++i) data.push_back(block[static_cast<size_t>(i)]);
    wav_test::Append(chunks, wav_test::Chunk("data", data));
    EXPECT_EQ(LoadBytes(dir, wav_test::Riff(chunks)).size(), 65u + 33u);
    Bytes chunks2 = wav_test::Chunk("fmt ", ImaFmt(1, 36, 65));
    Bytes data2 = block;
    for (int i = 0; i < 3; ++i) data2.push_back(block[static_cast<size_t>(i)]);
    wav_test::Append(chunks2, wav_test::Chunk("data", data2));
    EXPECT_EQ(LoadBytes(dir, wav_test::Riff(chunks2)).size(), 65u);
  }
  {
    // Records that do not describe walkable blocks are refused at open:
    // more samples per block than the block holds, no coefficients, a block
    // smaller than its header.
    const Bytes bad[] = {ImaFmt(1, 36, 66), MsFmt(1, 256, 500, 0), MsFmt(2, 10, 2), ImaFmt(0, 36, 65)};
    for (const Bytes& fmt : bad) {
      Bytes chunks = wav_test::Chunk("fmt ", fmt);
      wav_test::Append(chunks, wav_test::Chunk("data", Bytes(36, 0)));
      const std::string path = dir.file("bad.wav");
      ASSERT_TRUE(tn_test::WriteFileBytes(path, wav_test::Riff(chunks)));
      C_WavFile file;
      EXPECT_EQ(file.Open(path.c_str(), 1, nullptr), 0);
    }
  }
}

TEST(WavAdpcm, FormatChunkBeyondTheFirst64KiB) {
  TempDir dir;
  Bytes block;
  wav_test::U16(block, 500);
  block.push_back(20);
  block.push_back(0);
  // 37 is odd, so the 32 code bytes all differ, and codes read from a wrong place would change the
  // samples.
  for (int i = 0; i < 32; ++i) block.push_back(static_cast<uint8_t>(i * 37));
  Bytes tail = wav_test::Chunk("fmt ", ImaFmt(1, 36, 65));
  wav_test::Append(tail, wav_test::Chunk("data", block));
  const std::vector<int32_t> plain = LoadBytes(dir, wav_test::Riff(tail));
  // Without this check two failed loads would compare equal below, both giving the lone failure
  // value.
  ASSERT_EQ(plain.size(), 65u);
  // 70000 bytes of another chunk first put the "fmt " payload at 70020; the
  // record is read from there, not from 70020 - 65536.
  Bytes shifted = wav_test::Chunk("junk", Bytes(70000, 0xEE));
  wav_test::Append(shifted, tail);
  EXPECT_EQ(LoadBytes(dir, wav_test::Riff(shifted)), plain);
}
