// Tables, frame layout, control bytes, tails and saturation of the MDPCM codecs.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/enhanced_mdpcm_codec.h"
#include "codecs/kv_mdpcm_codec_free_frame_size.h"
#include "codecs/kv_mdpcm_enc_dec.h"
#include "codecs/mdpcm_codec_free_frame_size.h"
#include "codecs/mdpcm_enc_dec.h"
#include "codecs/mdpcm_enc_dec_6bit.h"
#include "tests/codecs/codec_signals.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Splits free-frame output into (table entry, code) pairs. The code byte is read as signed, so
// 0xFF becomes -1. Testing i + 1 < bytes drops an odd last byte and gives an empty list for zero
// bytes, where bytes - 1 would wrap.
Pairs ToPairs(const uint8_t* b, uint32_t bytes) {
  Pairs p;
  for (uint32_t i = 0; i + 1 < bytes; i += 2) p.emplace_back(b[i], static_cast<int8_t>(b[i + 1]));
  return p;
}

// Pins the tables with literal values next to the formulas, so a table and a formula changed
// together still fail. The tables decide both the entry an encoder picks and the step a decoder
// adds, so a changed number makes existing streams decode differently.
TEST(MdpcmTables, TablesFollowTheirFormulas) {
  C_MDPCMEncDec plain(0, 16);
  ASSERT_EQ(plain.GetTableSize(), 16);
  for (int p = 0; p < 16; ++p) {
    // A threshold is 15.5 steps less one: 15 codes plus half a step of rounding. Entry 0 has step
    // 8, so 15 * 8 + 4 - 1 = 123 is the largest change it takes.
    EXPECT_EQ(plain.GetTable()[p].threshold, 124 * (p + 1) - 1);
    EXPECT_EQ(plain.GetTable()[p].step, 8 * (p + 1));
  }
  EXPECT_EQ(plain.GetTable()[0].threshold, 123);
  EXPECT_EQ(plain.GetTable()[1].threshold, 247);
  EXPECT_EQ(plain.GetTable()[15].threshold, 1983);
  EXPECT_EQ(plain.GetTable()[15].step, 128);

  C_MDPCMEncDec6Bit six;
  ASSERT_EQ(six.GetTableSize(), 32);
  for (int p = 0; p < 32; ++p) {
    // The 6-bit table has twice the entries and finer steps; its thresholds are 31 steps less one,
    // so entry 0 with step 2 ends at 61. The last threshold is 1983, as in the plain table.
    EXPECT_EQ(six.GetTable()[p].threshold, 62 * (p + 1) - 1);
    EXPECT_EQ(six.GetTable()[p].step, 2 * (p + 1));
  }
  EXPECT_EQ(six.GetTable()[0].threshold, 61);
  EXPECT_EQ(six.GetTable()[31].threshold, 1983);
  EXPECT_EQ(six.GetTable()[31].step, 64);

  C_EnhancedMDPCMCodec enhanced(0, 8);
  ASSERT_EQ(enhanced.GetTableSize(), 32);
  EXPECT_EQ(enhanced.GetTable()[0].threshold, 31);
  EXPECT_EQ(enhanced.GetTable()[2].threshold, 123);
  // The last enhanced entry sits at exactly 15.5 steps, 15.5 * 124 = 1922, without the minus one
  // of the plain table.
  EXPECT_EQ(enhanced.GetTable()[31].threshold, 1922);
  EXPECT_EQ(enhanced.GetTable()[31].step, 124);

  C_MdpcmCodecFreeFrameSize free;
  // Entries 0 to 14 start one place further on than the plain table: entry 0 has the plain entry
  // 1's threshold, and entry 14 has the plain entry 15's step. Entry 15 then jumps to step 256 to
  // span nearly the full 12-bit range.
  EXPECT_EQ(free.GetTable()[0].threshold, 247);
  EXPECT_EQ(free.GetTable()[14].step, 128);
  EXPECT_EQ(free.GetTable()[15].threshold, 3967);
  EXPECT_EQ(free.GetTable()[15].step, 256);
  // Entry 16 has step 0 and cannot move the level. It is no valid entry in a stream: decoding
  // stops there, as DecodeStopsAtAnInvalidEntry shows.
  EXPECT_EQ(free.GetTable()[16].threshold, 2048);
  EXPECT_EQ(free.GetTable()[16].step, 0);

  // The KV tables are the plain ones times 16 in 16-bit words.
  C_KVMDPCMEncDec kv(9);
  C_KVMdpcmCodecFreeFrameSize kvFree;
  for (int p = 0; p < 16; ++p) {
    EXPECT_EQ(kv.GetScaledThresholds()[p], plain.GetTable()[p].threshold * 16);
    EXPECT_EQ(kv.GetScaledSteps()[p], plain.GetTable()[p].step * 16);
    EXPECT_EQ(kvFree.GetScaledSteps()[p], free.GetTable()[p].step * 16);
  }
  EXPECT_EQ(kvFree.GetScaledThresholds()[14], 1983 * 16);
  // 3967 * 16 = 63472 does not fit a signed 16-bit word, and 63472 - 65536 = -2064. Code that
  // compares against this threshold must reckon with the negative value, while entry 14's 31728
  // still fits.
  EXPECT_EQ(kvFree.GetScaledThresholds()[15], -2064);  // 3967 * 16 wraps
}

TEST(MdpcmLayout, FramesAndPadding) {
  struct Case {
    uint32_t count;
    int L, S;
    uint32_t longFrames, shortFrames, padding;
  } cases[] = {
      {100, 64, 16, 1, 3, 12}, {10, 64, 16, 0, 1, 6},  {0, 64, 16, 0, 1, 16},  {16, 64, 16, 0, 1, 0},
      {17, 64, 16, 0, 2, 15},  {64, 64, 16, 1, 0, 0},  {65, 64, 16, 1, 1, 15}, {120, 64, 16, 1, 4, 8},
      {200, 64, 16, 3, 1, 8},  {130, 65, 17, 2, 0, 0}, {146, 65, 17, 1, 5, 4},
  };
  // 100 samples give one long frame of 64; the 36 left need three short ones of 16, so 12 samples
  // are padding. A count of 0 still gives one short frame, all padding. The layout does not
  // minimise padding: 146 with lengths 65 and 17 becomes 65 + 5 * 17 = 150, although 2 * 65 + 17 =
  // 147 would also hold it.
  for (const auto& c : cases) {
    C_MDPCMEncDec codec(0, 16);
    codec.LayoutFrames(c.count, 0, c.L, c.S, 0);
    EXPECT_EQ(codec.GetLongFrameCount(), c.longFrames) << c.count;
    EXPECT_EQ(codec.GetShortFrameCount(), c.shortFrames) << c.count;
    EXPECT_EQ(codec.GetPadding(), c.padding) << c.count;
    // Holds for any layout: the frames cover the samples and the padding exactly, so a decoder
    // returns count + padding samples.
    EXPECT_EQ(c.longFrames * c.L + c.shortFrames * c.S, c.count + c.padding);
  }
  C_MDPCMEncDec plain(0, 16);
  C_KVMDPCMEncDec kv(9);
  // These sizes are upper bounds. 100 samples make four frames and 12 padding samples, hence the
  // (12 + 4). The plain stream needs 112 codes, 4 control bytes and an end code, 117 bytes,
  // against a bound of 234.
  EXPECT_EQ(plain.GetEncodedSize(64, 16, 100), 100u + 2 * (12 + 4) + 102);
  EXPECT_EQ(kv.GetEncodedSize(64, 16, 100), 100u + 3 * (12 + 4));
  EXPECT_EQ(plain.GetEncodedSize(0, 16, 100), 0u);  // no frame length, no layout
}

// The control byte of a single frame whose largest change is `peak`.
int ControlByteFor(int remap, int peak, bool isLong) {
  C_MDPCMEncDec codec(remap, 16);
  // As a control byte, 255 would mean parameter 127, far beyond the tables, so it cannot be
  // mistaken for a frame. A code of -1 is also 0xFF, however, so the end code is recognisable only
  // where a control byte is due.
  codec.SetEndCode(255);
  const uint32_t n = isLong ? 64 : 16;
  // The level starts at 2048 and the samples are constant, so the first change is `peak` and it is
  // the largest. n is exactly one frame, which keeps padding from influencing the entry.
  std::vector<uint16_t> x(n, static_cast<uint16_t>(2048 + peak));
  std::vector<uint8_t> out(codec.GetEncodedSize(64, 16, n));
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns int.
  EXPECT_GT(codec.Encode(64, 16, n, x.data(), out.data(), static_cast<uint32_t>(out.size()), 0, 2048, nullptr), 0u);
  return out[0];
}

TEST(MdpcmEncode, RemappedControlBytes) {
  struct Case {
    int remap, peak;
    bool isLong;
    int control;
  } cases[] = {
      {1, 0, false, 28},    {1, 123, false, 28},  {1, 0, true, 29},      {1, 124, false, 2},
      {1, 1735, false, 26}, {1, 1736, false, 30}, {1, 1859, true, 31},   {1, 1983, false, 30},
      {1, 2047, false, 30}, {0, 0, false, 0},     {0, 1736, false, 28},  {0, 1983, true, 31},
  };
  // The control byte is the parameter times two, plus one for a long frame. With the remap, entry
  // 0 is sent as 14 and entry 14 is raised to 15: a peak of 123 gives 28 and 1736 gives 30, where
  // the unmapped codec sends 0 and 28. Peaks on both sides of a threshold are tested (1735 and
  // 1736), and 2047, above the last threshold, still gets entry 15.
  for (const auto& c : cases) EXPECT_EQ(ControlByteFor(c.remap, c.peak, c.isLong), c.control) << c.remap << " " << c.peak;

  // With the remap, parameter 14 steps with entry 0 in both directions.
  C_MDPCMEncDec codec(1, 16);
  // A sawtooth from 2048 to 2088 whose largest change is the drop of 40, well under 123, so entry
  // 0 is chosen.
  std::vector<uint16_t> quiet(16);
  for (size_t i = 0; i < quiet.size(); ++i) quiet[i] = static_cast<uint16_t>(2048 + 10 * static_cast<int>(i % 5));
  std::vector<uint8_t> out(codec.GetEncodedSize(64, 16, 16));
  const uint32_t bytes = codec.Encode(64, 16, 16, quiet.data(), out.data(), static_cast<uint32_t>(out.size()), 0, 2048, nullptr);
  ASSERT_EQ(bytes, 18u);
  EXPECT_EQ(out[0], 28);
  EXPECT_NE(out[0], 0);
  std::vector<uint16_t> y(16);
  ASSERT_EQ(codec.Decode(64, 16, out.data(), bytes, y.data(), 16, 2048, nullptr), 16u);
  // 4 is half of entry 0's step of 8. A decoder that took parameter 14 literally would step by 120
  // and miss by far more.
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(y[i], quiet[i], 4) << i;
}

TEST(MdpcmEncode, LevelsSaturateAtTheRails) {
  struct Case {
    int startLevel;
    std::vector<uint16_t> samples;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // Entry 15 (step 128); codes clamp at +-15 and step back inside 0..4095.
      {4000, {0, 4095, 4095, 4095}, {30, 0xF1, 0x0F, 0x00, 0x00, 0xFF}},
      {4090, {4095, 4095, 4095, 4095}, {0, 0, 0, 0, 0, 0xFF}},
      {5, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0xFF}},
  };
  // In the first case 4000 - 15 * 128 = 2080, then 2080 + 15 * 128 = 4000. The remaining 95 would
  // round to one step, but 4128 is above 4095, so the code falls back to 0. Likewise 4090 + 8 and
  // 5 - 8 would leave the range, and those frames hold zeros.
  for (const auto& c : cases) {
    C_MDPCMEncDec codec(0, 16);
    codec.SetEndCode(255);
    std::vector<uint8_t> out(codec.GetEncodedSize(8, 4, 4));
    const uint32_t bytes = codec.Encode(8, 4, 4, c.samples.data(), out.data(), static_cast<uint32_t>(out.size()), 0, c.startLevel, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + bytes), c.bytes) << c.startLevel;
  }
  // A full-scale square wave never leaves 0..4095 and reaches both rails.
  for (int kind = 0; kind < 3; ++kind) {
    C_MDPCMEncDec plain(1, 16);
    C_MDPCMEncDec6Bit six;
    C_EnhancedMDPCMCodec enhanced(0, 8);
    // The three codecs are driven through their common base, so the same calls must reach each
    // codec's own coding.
    C_MDPCMEncDec* codecs[3] = {&plain, &six, &enhanced};
    C_MDPCMEncDec& codec = *codecs[kind];
    codec.SetEndCode(255);
    std::vector<uint16_t> square;
    // Runs long enough for frames that hold no jump (and so a small step).
    for (int run = 0; run < 6; ++run) square.insert(square.end(), 300, run % 2 ? 0 : 4095);
    const uint32_t n = static_cast<uint32_t>(square.size());
    std::vector<uint8_t> out(codec.GetEncodedSize(65, 17, n));
    const uint32_t bytes = codec.Encode(65, 17, n, square.data(), out.data(), static_cast<uint32_t>(out.size()), 0, 2048, nullptr);
    // The decoder also returns the padding samples, so the buffer needs room beyond n; the range
    // check below covers them too.
    std::vector<uint16_t> y(n + 64);
    const uint32_t got = codec.Decode(65, 17, out.data(), bytes, y.data(), static_cast<uint32_t>(y.size()), 2048, nullptr);
    ASSERT_GE(got, n);
    int lowest = 4095, highest = 0;
    for (uint32_t i = 0; i < got; ++i) {
      lowest = std::min<int>(lowest, y[i]);
      highest = std::max<int>(highest, y[i]);
    }
    EXPECT_LE(lowest, 8) << kind;
    EXPECT_GE(highest, 4087) << kind;
    // The samples are unsigned, so a level that fell below 0 would wrap to a large number and fail
    // here; this one check guards both rails.
    EXPECT_LE(highest, 4095) << kind;
  }
}

// One sample in a short frame of 8 leaves seven padding samples. Starting at 2100, the sample's
// own level, makes the first change zero, so the decoded values show the padding alone. Mode 0
// falls by 16 and settles at 2044, within half a step of silence; mode 1 keeps falling past 2048;
// mode 2 holds the last sample.
TEST(MdpcmEncode, PaddingFollowsTheTailMode) {
  struct Case {
    int tailMode;
    std::vector<int> decoded;
  } cases[] = {
      {0, {2100, 2084, 2068, 2052, 2044, 2044, 2044, 2044}},
      {1, {2100, 2084, 2068, 2052, 2036, 2020, 2004, 1988}},
      {2, {2100, 2100, 2100, 2100, 2100, 2100, 2100, 2100}},
  };
  for (const auto& c : cases) {
    C_MDPCMEncDec codec(0, 16);
    codec.SetEndCode(255);
    const uint16_t sample = 2100;
    std::vector<uint8_t> out(codec.GetEncodedSize(16, 8, 1));
    const uint32_t bytes = codec.Encode(16, 8, 1, &sample, out.data(), static_cast<uint32_t>(out.size()), c.tailMode, 2100, nullptr);
    ASSERT_EQ(bytes, 10u);
    std::vector<uint16_t> y(8);
    ASSERT_EQ(codec.Decode(16, 8, out.data(), bytes, y.data(), 8, 2100, nullptr), 8u);
    EXPECT_EQ(std::vector<int>(y.begin(), y.end()), c.decoded) << c.tailMode;
  }
}

TEST(MdpcmEncode, RefusesATooSmallBuffer) {
  C_MDPCMEncDec codec(1, 16);
  std::vector<uint16_t> x(100, 2048);
  const uint32_t size = codec.GetEncodedSize(64, 16, 100);
  std::vector<uint8_t> out(size, 0x5A);
  // The size is checked against GetEncodedSize and not the bytes really needed: 233 bytes would
  // hold this 117-byte stream, yet the call returns 0. The 0x5A fill proves that the refusal comes
  // before the first write.
  EXPECT_EQ(codec.Encode(64, 16, 100, x.data(), out.data(), size - 1, 0, 2048, nullptr), 0u);
  EXPECT_EQ(out, std::vector<uint8_t>(size, 0x5A));
  C_MdpcmCodecFreeFrameSize free;
  // The free-frame Encode takes the start level before the fade flag, whereas the framed Encode
  // takes the tail mode before the start level. Both are plain numbers, so a swap would compile.
  EXPECT_EQ(free.Encode(100, x.data(), out.data(), C_MdpcmCodecFreeFrameSize::GetEncodedBufferSize(100) - 1, 2048, 0, nullptr), 0u);
}

TEST(MdpcmDecode, FirstSampleOfEachFrameIsRounded) {
  const auto tones = codec_test::To12Bit(codec_test::TonesWithGaps(8000));
  const auto noise = codec_test::To12Bit(codec_test::WhiteNoise(8000, 0.2, 0.3, 4));
  for (const auto* x : {&tones, &noise}) {
    const uint32_t n = static_cast<uint32_t>(x->size());
    // `unit` is the grid of a frame's first sample in 12-bit levels. Keeping 9 of 12 bits gives
    // 2^3 = 8, and keeping 8 gives 16.
    struct Kind {
      int L, S, unit;
      bool floor;
    };
    C_MDPCMEncDec mdm(0, 9);
    C_EnhancedMDPCMCodec md5(0, 8);
    C_MDPCMEncDec6Bit md6;
    C_KVMDPCMEncDec kv(9);
    std::pair<C_MDPCMEncDec*, Kind> kinds[] = {
        {&mdm, {65, 17, 8, true}}, {&md5, {65, 17, 16, true}}, {&md6, {66, 18, 4, false}}, {&kv, {66, 18, 8, true}}};
    for (auto& [codec, k] : kinds) {
      codec->SetEndCode(255);
      std::vector<uint8_t> out(codec->GetEncodedSize(k.L, k.S, n));
      const uint32_t bytes = codec->Encode(k.L, k.S, n, x->data(), out.data(), static_cast<uint32_t>(out.size()), 0, 2048, nullptr);
      ASSERT_GT(bytes, 0u);
      uint32_t samples = 0, scanned = 0;
      // The scan finds the end code and counts samples and bytes without an output buffer, which
      // lets a caller size one first, as done for `y` here.
      EXPECT_TRUE(codec->ScanToEndCode(k.L, k.S, out.data(), bytes, &samples, &scanned));
      EXPECT_EQ(scanned, bytes);
      EXPECT_EQ(samples, n + codec->GetPadding());
      std::vector<uint16_t> y(samples);
      ASSERT_EQ(codec->Decode(k.L, k.S, out.data(), bytes, y.data(), samples, 2048, nullptr), samples);
      uint32_t start = 0;
      const uint32_t frames = codec->GetLongFrameCount() + codec->GetShortFrameCount();
      for (uint32_t f = 0; f < frames; ++f) {
        // Signed, because a first sample below silence gives a negative offset, such as -16, which
        // is still a multiple of 8.
        const int rel = y[start] - 2048;
        // Rounded down (a multiple of the unit) or toward zero (the 6-bit rule).
        if (k.floor) EXPECT_EQ(((rel % k.unit) + k.unit) % k.unit, 0) << k.L << " frame " << f;
        else EXPECT_EQ(rel % k.unit, 0) << k.L << " frame " << f;
        // Long frames come before short ones in the stream, so the frame index alone tells the
        // length.
        start += f < codec->GetLongFrameCount() ? static_cast<uint32_t>(k.L) : static_cast<uint32_t>(k.S);
      }
    }
  }
}

TEST(MdpcmKv, FramesCarryTheirFirstSample) {
  C_KVMDPCMEncDec kv(9);
  kv.SetEndCode(255);
  const auto x = codec_test::To12Bit(codec_test::TonesWithGaps(8000));
  const uint32_t n = 700;
  std::vector<uint8_t> out(kv.GetEncodedSize(66, 18, n));
  // At 8000 Hz the first tone covers samples 800 to 2799, so these 700 samples from 1000 on are
  // pure tone and the frames start at varied levels.
  const uint32_t bytes = kv.Encode(66, 18, n, x.data() + 1000, out.data(), static_cast<uint32_t>(out.size()), 0, 2048, nullptr);
  ASSERT_GT(bytes, 0u);
  EXPECT_EQ(out[bytes - 1], 255);
  // GetPadding describes the latest layout, so it is read after Encode.
  std::vector<uint16_t> y(n + kv.GetPadding());
  ASSERT_EQ(kv.Decode(66, 18, out.data(), bytes, y.data(), static_cast<uint32_t>(y.size()), 2048, nullptr), y.size());
  // Walk the frames: control byte, 16-bit first value (9 bits kept), codes.
  uint32_t pos = 0, sample = 0;
  for (uint32_t f = 0; f < kv.GetLongFrameCount() + kv.GetShortFrameCount(); ++f) {
    const bool isLong = f < kv.GetLongFrameCount();
    EXPECT_EQ(out[pos] & 1, isLong ? 1 : 0);
    EXPECT_LE(out[pos] >> 1, 15);
    const int16_t first = static_cast<int16_t>(out[pos + 1] | (out[pos + 2] << 8));
    // The first value is on the 16-bit scale, 16 times the 12-bit one. Keeping 9 of 16 bits clears
    // the low 7, hence multiples of 128; a value of 128 decodes to 128 / 16 + 2048 = 2056.
    EXPECT_EQ(first % 128, 0);
    EXPECT_EQ(y[sample], first / 16 + 2048);
    const uint32_t length = isLong ? 66 : 18;
    // The first sample is stored as a value, so a frame has length - 1 codes, the first at pos +
    // 3. With the control byte and two value bytes that makes length + 2 bytes.
    for (uint32_t k = 1; k < length; ++k) EXPECT_LE(std::abs(static_cast<int8_t>(out[pos + 2 + k])), 15);
    pos += length + 2;
    sample += length;
  }
  // Just the end code is left, so the walk accounts for the whole stream.
  EXPECT_EQ(pos + 1, bytes);
}

// An odd count is padded to an even one, so three samples give four pairs, or 8 bytes. This format
// has no control bytes or end code: the caller must keep the byte count and pass it to Decode.
TEST(FreeFrame, ThreeSamplesWriteFourPairs) {
  C_MdpcmCodecFreeFrameSize codec;
  const uint16_t x[3] = {2100, 2200, 2300};
  std::vector<uint8_t> out(C_MdpcmCodecFreeFrameSize::GetEncodedBufferSize(3));
  EXPECT_EQ(out.size(), 72u);
  ASSERT_EQ(codec.Encode(3, x, out.data(), static_cast<uint32_t>(out.size()), 2048, 0, nullptr), 8u);
  std::vector<uint16_t> y(4);
  ASSERT_EQ(codec.Decode(out.data(), 8, y.data(), 4, 2048, nullptr), 4u);
  // The first byte of a pair is its table entry, so out[6] is the entry of the fourth pair.
  const int step = codec.GetTable()[out[6]].step;
  EXPECT_LE(std::abs(y[3] - 2048), step / 2);  // the padded value is silence
  for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(y[i] - x[i]), step / 2 + 1) << i;
  EXPECT_EQ(C_MdpcmCodecFreeFrameSize::GetDecodedBufferSize(8), 40u);
  EXPECT_EQ(C_MdpcmCodecFreeFrameSize::GetDecodedBufferSize(9), 42u);
}

// The tail leads a level back to 2048 with steps of 24 and 16. An offset of 8 fits neither, so
// 2056 goes 24 down to 2032 and 16 up to 2048. Zero pairs then fill up to eight, or to four when
// no move is needed.
TEST(FreeFrame, WriteTailVectors) {
  struct Case {
    int level;
    Pairs pairs;
  } cases[] = {
      {2056, {{1, -1}, {1, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {2040, {{1, 1}, {1, 0}, {0, -1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {2072, {{1, -1}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {2000, {{0, 3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {2048, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      // Levels the steps cannot reach exactly end the runs instead of looping.
      {2049, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {2101, {{1, -2}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  for (const auto& c : cases) {
    C_MdpcmCodecFreeFrameSize codec;
    std::vector<uint8_t> out(64);
    const uint32_t pairs = codec.WriteTail(out.data(), 64, c.level);
    // WriteTail returns pairs and takes its capacity in bytes, hence the factor of two.
    EXPECT_EQ(ToPairs(out.data(), 2 * pairs), c.pairs) << c.level;
    // Steps of 16 and 24 differ by 8, so only levels a multiple of 8 away from 2048 can land on it
    // exactly. 2101 stops at 2101 - 48 = 2053.
    if (c.level % 8 == 0) {
      std::vector<uint16_t> y(pairs);
      ASSERT_EQ(codec.Decode(out.data(), 2 * pairs, y.data(), pairs, static_cast<uint16_t>(c.level), nullptr), pairs);
      EXPECT_EQ(y.back(), 2048) << c.level;
    }
  }
  C_MdpcmCodecFreeFrameSize codec;
  uint8_t small[10];
  EXPECT_EQ(codec.WriteTail(small, sizeof small, 2056), 0u);  // eight pairs do not fit
}

TEST(FreeFrame, FadeOutClosesOnSilence) {
  struct Case {
    int startLevel;
    std::vector<uint16_t> samples;
    Pairs pairs;
  } cases[] = {
      // The faded frame ends at 2072 (entry 4, step 48), the tail steps by 24 to 2048.
      {1352, {2024, 3000}, {{4, 14}, {4, 1}, {1, -1}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {1880, {2040, 100}, {{0, 10}, {0, 1}, {1, -1}, {1, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  // The last sample is replaced by silence: from 2024 the target is 2048 and not 3000, and half of
  // step 48 rounds up to 2072. Eight tail pairs follow the two sample pairs and remove the
  // remaining 24.
  for (const auto& c : cases) {
    C_MdpcmCodecFreeFrameSize codec;
    const uint32_t n = static_cast<uint32_t>(c.samples.size());
    std::vector<uint8_t> out(C_MdpcmCodecFreeFrameSize::GetEncodedBufferSize(n));
    const uint32_t bytes = codec.Encode(n, c.samples.data(), out.data(), static_cast<uint32_t>(out.size()), c.startLevel, 1, nullptr);
    EXPECT_EQ(ToPairs(out.data(), bytes), c.pairs) << c.startLevel;
  }
  // A faded sound of speech length ends on 2048, in the plain and the KV coder.
  const auto x = codec_test::To12Bit(codec_test::TonesWithGaps(8000));
  C_MdpcmCodecFreeFrameSize plain;
  C_KVMdpcmCodecFreeFrameSize kv;
  // The cast gives both pointers one type, without which the braced list has no deducible element
  // type.
  for (C_MdpcmCodecFreeFrameSize* codec : {&plain, static_cast<C_MdpcmCodecFreeFrameSize*>(&kv)}) {
    const uint32_t n = 1001;  // ends inside the first tone
    std::vector<uint8_t> out(C_MdpcmCodecFreeFrameSize::GetEncodedBufferSize(n));
    const uint32_t bytes = codec->Encode(n, x.data() + 900, out.data(), static_cast<uint32_t>(out.size()), 2048, 1, nullptr);
    // 1001 samples are padded to 1002 pairs before any tail, which gives the lower bound of 2 * (n
    // + 1) bytes.
    ASSERT_GE(bytes, 2 * (n + 1));
    std::vector<uint16_t> y(bytes / 2);
    ASSERT_EQ(codec->Decode(out.data(), bytes, y.data(), static_cast<uint32_t>(y.size()), 2048, nullptr), y.size());
    EXPECT_EQ(y.back(), 2048);
  }
}

// Entry 15 is the last usable one: 2064 - 256 = 1808. At entry 16 the decoder stops and returns
// the two samples written so far; it does not skip ahead to the valid pair behind it.
TEST(FreeFrame, DecodeStopsAtAnInvalidEntry) {
  C_MdpcmCodecFreeFrameSize codec;
  const uint8_t data[] = {0, 1, 15, -1 & 0xFF, 16, 1, 0, 1};
  std::vector<uint16_t> y(4);
  EXPECT_EQ(codec.Decode(data, sizeof data, y.data(), 4, 2048, nullptr), 2u);
  EXPECT_EQ(y[0], 2064);
  EXPECT_EQ(y[1], 2064 - 256);
}

}  // namespace
