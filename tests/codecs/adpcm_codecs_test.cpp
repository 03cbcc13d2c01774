// Tables, layouts, tails and state machines of the ADPCM codecs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "codecs/adpcm_enc_dec.h"
#include "codecs/adpcm_enc_dec_6bit.h"
#include "codecs/enhanced_adpcm2_codec.h"
#include "codecs/enhanced_adpcm_codec.h"
#include "foundation/progress_callback.h"
#include "tests/codecs/codec_signals.h"

namespace {

// Opens the codec state to the tests.
template <typename Base>
struct Probe : Base {
  using Base::Base;
  // Call this after Init or ResetState, which set the state themselves. No range check is made, so
  // the step index must fit the codec's table.
  void SetState(int predictor, int stepIndex) {
    // The base is a template parameter, so its members are found only through this->.
    this->m_predictor = predictor;
    this->m_stepIndex = static_cast<uint16_t>(stepIndex);
  }
};

// The same seed gives the same samples within one build. The standard does not fix how
// uniform_int_distribution maps its numbers, so tests built on this check relations and not exact
// codes; PinSamples serves the pinned ones.
std::vector<uint16_t> NoiseSamples(size_t n, int bits, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(0, (1 << bits) - 1);
  std::vector<uint16_t> s(n);
  // A random walk: speech-like correlation with full-range excursions.
  int v = 1 << (bits - 1);
  for (auto& x : s) {
    // One step moves by at most a quarter of the range, -512 to 511 at 12 bits, and the clamp
    // keeps the walk within the unsigned sample range.
    v = std::clamp(v + (dist(gen) - (1 << (bits - 1))) / 4, 0, (1 << bits) - 1);
    x = static_cast<uint16_t>(v);
  }
  return s;
}

TEST(AdpcmTables, StepTablesFollowTheirFormulas) {
  // The two arguments are the sample resolution and the number of steps. The 12-bit table is the
  // reference, and the others are checked against it.
  C_ADPCMEncDec c12(12, 64), c16(16, 64), c10(10, 64), c63(12, 63);
  C_ADPCMEncDec6Bit c6;
  const auto& s12 = c12.GetStepTable();
  const auto& s16 = c16.GetStepTable();
  ASSERT_EQ(s12.size(), 64u);
  ASSERT_EQ(c63.GetStepTable().size(), 63u);
  for (int i = 0; i < 64; ++i) {
    // Every 8 entries the step doubles, with 8 even divisions in between: entry 9 is 2 * (8 + 1) =
    // 18.
    EXPECT_EQ(s12[i], (1 << (i / 8)) * (8 + i % 8)) << i;
    EXPECT_EQ(s16[i], 16 * s12[i]) << i;
    EXPECT_EQ(c10.GetStepTable()[i], s12[i] >> 2) << i;
    // The 63-step table has no entry 63, so reading it there would run past its end.
    if (i < 63) {
      EXPECT_EQ(c63.GetStepTable()[i], s12[i]) << i;
    }
    // The 6-bit table is the 12-bit one raised by 8: entry 9 is 18 + 8 = 26.
    EXPECT_EQ(c6.GetStepTable()[i], (1 << (i / 8)) * (i % 8 + 8) + 8) << i;
  }
  // The values as printed: 8..15, 16..30 by 2, 32..60 by 4, ..., 1024..1920 by 128.
  const std::pair<int, int> printed12[] = {{0, 8}, {7, 15}, {8, 16}, {9, 18}, {15, 30}, {16, 32},
                                           {23, 60}, {56, 1024}, {57, 1152}, {63, 1920}};
  // Values written out by hand, so a slip in the formula above can't hide the same slip in the
  // codec.
  for (auto [i, v] : printed12) EXPECT_EQ(s12[i], v) << i;
  EXPECT_EQ(s16[0], 128);
  EXPECT_EQ(s16[63], 30720);
  // 6-bit: 16..23, 24..38 by 2, ..., 1032..1928 by 128.
  const std::pair<int, int> printed6[] = {{0, 16}, {7, 23}, {8, 24}, {9, 26}, {15, 38}, {56, 1032}, {63, 1928}};
  for (auto [i, v] : printed6) EXPECT_EQ(c6.GetStepTable()[i], v) << i;
}

TEST(AdpcmTables, IndexTablesAndPredictorCoefficients) {
  const int16_t four[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(C_ADPCMEncDec::kIndexTable[i], four[i]);
  // The 6-bit code has 32 magnitudes. Small ones lower the step index by 2 or 1, and from 12 on it
  // rises by 2 more for each group of four: 12 gives 2, and 31 gives 2 * (19 / 4 + 1) = 10.
  for (int m = 0; m < 32; ++m) {
    const int expected = m < 4 ? -2 : m < 12 ? -1 : 2 * ((m - 12) / 4 + 1);
    EXPECT_EQ(C_ADPCMEncDec6Bit::kIndexTable6Bit[m], expected) << m;
  }
  const int16_t enhanced[4][8] = {{-1, -1, -1, -1, 2, 4, 6, 8},
                                  {-2, -2, -2, -2, 5, 7, 9, 11},
                                  {-1, -1, -1, -1, 4, 6, 8, 10},
                                  {-2, -2, -2, -2, 2, 4, 8, 10}};
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(C_EnhancedADPCMCodec::kIndexTables[t][i], enhanced[t][i]);
  // Coefficients in sixteenths: 22 stands for 1.375 and -8 for -0.5.
  const int first[8] = {8, 10, 12, 14, 16, 18, 20, 22};
  const int second[8] = {-8, -6, -4, -2, 0, 2, 4, 6};
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(C_EnhancedADPCM2Codec::FirstCoefficient(c), first[c]);
    // The second coefficient is stored as sign and magnitude, not as two's complement: bit 7 is
    // the sign and the low four bits the size, so -8 is 0x88. Bits 4 to 6 must stay clear.
    const uint8_t b = C_EnhancedADPCM2Codec::SecondCoefficientByte(c);
    EXPECT_EQ((b & 0x80) ? -(b & 15) : (b & 15), second[c]);
    EXPECT_EQ(b & 0x70, 0);
  }
  // Predict: 1.375 * s1 - 0.5 * s2 with shifts, clamped.
  C_EnhancedADPCM2Codec c2(12, 1, 1, 0);
  // Coefficients 22/16 and -8/16 on the last two samples 160 and 64: 220 - 32 = 188. Each shifted
  // part is exact here, so no rounding enters.
  EXPECT_EQ(c2.Predict(7, 0, 160, 64), 160 + 40 + 20 - 32);  // 1 + 1/4 + 1/8, then - 1/2
  EXPECT_EQ(c2.Predict(0, 4, 100, 100), 50);
  // 1.375 and 0.375 of 2047 add up to far more than 12 bits hold, so the prediction must stop at
  // the rail, and likewise at the lower one.
  EXPECT_EQ(c2.Predict(7, 7, 2047, 2047), 2047);
  EXPECT_EQ(c2.Predict(7, 7, -2048, -2048), -2048);
}

TEST(AdpcmSizes, EncodedAndDecodedSizesByMode) {
  // Sizes are in bytes, the decoded one with two bytes per sample.
  struct Case {
    bool sixBit;
    int count, mode, encoded, decoded;
  } cases[] = {
      {false, 100, 0, 182, 728}, {false, 100, 1, 185, 740}, {false, 100, 2, 54, 216},
      {false, 100, 3, 57, 228},  {false, 101, 4, 182, 728}, {false, 0, 2, 4, 16},
      {true, 100, 0, 364, 728},  {true, 100, 1, 370, 740},  {true, 100, 2, 108, 216},
      {true, 100, 3, 114, 228},  {true, 7, 4, 271, 542},
  };
  // The sizes are room to reserve, not what an encode uses. Mode bit 0 adds 6 codes, and bit 1
  // drops the return to zero, leaving 8 spare codes instead of 264. So 100 samples in mode 0 need
  // 364 codes, or 182 bytes at two codes per byte, and in mode 3 they need 114 codes, or 57 bytes.
  for (const auto& c : cases) {
    C_ADPCMEncDec four(12, 64);
    C_ADPCMEncDec6Bit six;
    C_ADPCMEncDec& codec = c.sixBit ? static_cast<C_ADPCMEncDec&>(six) : four;
    EXPECT_EQ(codec.GetEncodedSize(c.count, c.mode), c.encoded) << c.sixBit << " " << c.count << " " << c.mode;
    EXPECT_EQ(codec.GetDecodedSize(c.count, c.mode), c.decoded) << c.sixBit << " " << c.count << " " << c.mode;
  }
}

TEST(Adpcm, ThreeSamplesWithoutReturnToZeroTakeTwoBytes) {
  C_ADPCMEncDec codec(12, 64);
  const uint16_t samples[3] = {2100, 2300, 2000};
  // Reserves (3 + 8) / 2 = 5 bytes, although the encode below uses only 2.
  const int size = codec.GetEncodedSize(3, 2);
  std::vector<uint8_t> out(size, 0xAA);
  // Three codes are padded to the next multiple of four, and four 4-bit codes fill 2 bytes. The
  // decoder can't tell the padding from a sample, so it returns 4 samples, or 8 bytes.
  EXPECT_EQ(codec.Encode(3, samples, out.data(), size, 2, nullptr), 2);
  C_ADPCMEncDec decoder(12, 64);
  std::vector<uint16_t> decoded(8);
  EXPECT_EQ(decoder.Decode(out.data(), 2, decoded.data(), 16, nullptr), 8);  // 4 codes
}

TEST(Adpcm, NothingToEncodeUsesNoBytes) {
  C_ADPCMEncDec codec(12, 64);
  std::vector<uint8_t> out(codec.GetEncodedSize(0, 0));
  // With a count of 0 the sample pointer is not needed, and even mode 0 adds no return-to-zero
  // tail, so the reserved room stays unused.
  EXPECT_EQ(codec.Encode(0, nullptr, out.data(), static_cast<int>(out.size()), 0, nullptr), 0);
}

TEST(AdpcmTail, ClosingCodeVectors) {
  // position is the number of codes already sent. It matters because the tail must end on a
  // multiple of four. tail is the exact code sequence expected.
  struct Case {
    bool sixBit;
    int mode, position, predictor, stepIndex;
    std::vector<uint8_t> tail;
  } cases[] = {
      {false, 0, 4, 0, 0, {}},                                // already closed
      {false, 2, 4, 100, 10, {}},                             // no return to zero, aligned
      {false, 2, 3, 0, 0, {0}},                               // no return to zero: align only
      {false, 0, 3, 0, 0, {0, 4, 10, 9, 8}},                  // +1 at an aligned position
      {false, 0, 3, -2, 0, {0, 12, 2, 1, 0}},                 // -1 at an aligned position
      {false, 0, 4, 1, 0, {8, 0, 8, 0, 4, 10, 9, 8}},         // +1 is not closed at once
      {true, 0, 3, 1, 0, {32, 33, 0, 0, 0}},                  // 6-bit codes close with one code
      {true, 0, 3, -1, 0, {0, 1, 0, 0, 0}},
  };
  // Trace of the +1 case, starting at position 3 with 0 and step index 0: code 0 adds the half
  // step, 1. Code 4 adds 9, giving 10 and index 2. Codes 10, 9 and 8 take off 6, 3 and 1, ending
  // at 0 with index 0. Five codes from position 3 end at position 8.
  for (const auto& c : cases) {
    Probe<C_ADPCMEncDec> four(12, 64);
    Probe<C_ADPCMEncDec6Bit> six;
    C_ADPCMEncDec& codec = c.sixBit ? static_cast<C_ADPCMEncDec&>(six) : four;
    // Init comes first, as it sets the mode that EncodeTail follows; the state of the case is then
    // put on top of it.
    codec.Init(0, c.mode);
    if (c.sixBit) six.SetState(c.predictor, c.stepIndex);
    else four.SetState(c.predictor, c.stepIndex);
    // The caller supplies the buffer, and EncodeTail is given no size, so it must hold the largest
    // tail the codec can make.
    uint8_t tail[C_ADPCMEncDec::kMaxTailCodes];
    const int n = codec.EncodeTail(tail, c.position);
    EXPECT_EQ(std::vector<uint8_t>(tail, tail + n), c.tail) << c.sixBit << " " << c.position << " " << c.predictor;
    if (c.mode == 0 && n > 0) {
      // A decoder in the same state ends at zero on an aligned position.
      Probe<C_ADPCMEncDec> d4(12, 64);
      Probe<C_ADPCMEncDec6Bit> d6;
      C_ADPCMEncDec& d = c.sixBit ? static_cast<C_ADPCMEncDec&>(d6) : d4;
      d.ResetState();
      if (c.sixBit) d6.SetState(c.predictor, c.stepIndex);
      else d4.SetState(c.predictor, c.stepIndex);
      // Replays the tail from the same start. The expected codes are thereby checked for their
      // purpose as well: both the value and the step index return to zero.
      for (int i = 0; i < n; ++i) d.DecodeSample(tail[i]);
      EXPECT_EQ(d.GetPredictor(), 0);
      EXPECT_EQ(d.GetStepIndex(), 0);
      EXPECT_EQ((c.position + n) % 4, 0);
    }
  }
}

TEST(AdpcmTail, ReturnToZeroStreamsEndAtZero) {
  std::mt19937 gen(3);
  for (bool sixBit : {false, true}) {
    for (int mode : {0, 1}) {
      for (int trial = 0; trial < 40; ++trial) {
        // Counts run from 0 to 299, so empty input and every remainder modulo 4 can come up.
        const int count = static_cast<int>(gen() % 300);
        const auto samples = NoiseSamples(static_cast<size_t>(count), 12, gen());
        C_ADPCMEncDec four(12, 64), fourDec(12, 64);
        C_ADPCMEncDec6Bit six, sixDec;
        C_ADPCMEncDec& enc = sixBit ? static_cast<C_ADPCMEncDec&>(six) : four;
        C_ADPCMEncDec& dec = sixBit ? static_cast<C_ADPCMEncDec&>(sixDec) : fourDec;
        const int size = enc.GetEncodedSize(count, mode);
        std::vector<uint8_t> out(static_cast<size_t>(size));
        const int bytes = enc.Encode(count, samples.data(), out.data(), size, mode, nullptr);
        // A 6-bit code takes a byte of its own, while 4-bit codes are packed two to a byte.
        const int codes = sixBit ? bytes : 2 * bytes;
        EXPECT_EQ(codes % 4, 0) << sixBit << " " << mode << " " << count;
        // One slot more than needed keeps the buffer non-empty when there are no codes, and shows
        // that Decode stops at the end of the stream and not at the end of the buffer.
        std::vector<uint16_t> decoded(static_cast<size_t>(codes) + 1);
        EXPECT_EQ(dec.Decode(out.data(), bytes, decoded.data(), 2 * (codes + 1), nullptr), 2 * codes);
        EXPECT_EQ(dec.GetPredictor(), 0) << sixBit << " " << mode << " " << count;
        EXPECT_EQ(dec.GetStepIndex(), 0) << sixBit << " " << mode << " " << count;
      }
    }
  }
}

TEST(Adpcm, NoZeroCodeAfterAllOnesZeroAllOnes) {
  for (bool sixBit : {false, true}) {
    C_ADPCMEncDec four(12, 64);
    C_ADPCMEncDec6Bit six;
    C_ADPCMEncDec& codec = sixBit ? static_cast<C_ADPCMEncDec&>(six) : four;
    // Mode 2 adds no preamble, and the codes are taken one by one from EncodeSample, so no tail
    // comes into play.
    codec.Init(0, 2);
    // All-ones is the negative code of the largest magnitude. The sign bit alone, 8 or 32, is the
    // negative code of magnitude zero.
    const int allOnes = sixBit ? 63 : 15;
    const int sign = sixBit ? 32 : 8;
    // Samples aimed at the codes all-ones, zero, all-ones, zero.
    auto sampleFor = [&](bool large) { return 2048 + codec.GetPredictor() + (large ? -4000 : 0); };
    EXPECT_EQ(codec.EncodeSample(sampleFor(true)), allOnes);
    EXPECT_EQ(codec.EncodeSample(sampleFor(false)), 0);
    EXPECT_EQ(codec.EncodeSample(sampleFor(true)), allOnes);
    // The fourth code would complete the sequence all-ones, zero, all-ones, zero. The encoder
    // sends the zero magnitude with its sign bit set instead, which keeps the value nearly the
    // same and breaks the pattern.
    EXPECT_EQ(codec.EncodeSample(sampleFor(false)), sign);
    // Past the marker a zero code is allowed again.
    EXPECT_EQ(codec.EncodeSample(sampleFor(false)), 0);
  }
}

TEST(Adpcm, SaturatesAtTheRails) {
  // The four kinds are the 4-bit, the 6-bit and the two enhanced codecs, the last one at 16 bits.
  for (int kind = 0; kind < 4; ++kind) {
    const int bits = kind == 3 ? 16 : 12;
    std::vector<uint16_t> square;
    // Six runs of 150 samples, alternating between the top value and 0 and starting at the top, so
    // that every jump spans the full range.
    for (int run = 0; run < 6; ++run) square.insert(square.end(), 150, run % 2 ? 0 : static_cast<uint16_t>((1 << bits) - 1));
    C_ADPCMEncDec four(12, 64), fourDec(12, 64);
    C_ADPCMEncDec6Bit six, sixDec;
    C_EnhancedADPCMCodec enh(12, 1, 1), enhDec(12, 1, 1);
    C_EnhancedADPCM2Codec enh2(16, 1, 1, 1), enh2Dec(16, 1, 1, 1);
    // Encoder and decoder are separate objects, so the decoder knows only what the stream tells
    // it.
    C_ADPCMEncDec* pairs[4][2] = {{&four, &fourDec}, {&six, &sixDec}, {&enh, &enhDec}, {&enh2, &enh2Dec}};
    C_ADPCMEncDec& enc = *pairs[kind][0];
    C_ADPCMEncDec& dec = *pairs[kind][1];
    const int n = static_cast<int>(square.size());
    const int size = enc.GetEncodedSize(n, 2);
    std::vector<uint8_t> out(static_cast<size_t>(size));
    const int bytes = kind >= 2 ? enc.EncodeBlock(square.data(), 0, 0, n, out.data(), size, 2, nullptr)
                                : enc.Encode(n, square.data(), out.data(), size, 2, nullptr);
    const int dsize = dec.GetDecodedSize(n, 2);
    std::vector<uint16_t> y(static_cast<size_t>(dsize / 2));
    // The decoder may return padding behind the signal, so at least n samples are required and
    // only the first n are examined.
    ASSERT_GE(dec.Decode(out.data(), bytes, y.data(), dsize, nullptr) / 2, n) << kind;
    // Both rails are reached and never passed (within the smallest half step).
    const int tolerance = bits == 16 ? 16 : 1;
    const int top = (1 << bits) - 1;
    EXPECT_LE(*std::min_element(y.begin(), y.begin() + n), tolerance) << kind;
    EXPECT_GE(*std::max_element(y.begin(), y.begin() + n), top - tolerance) << kind;
    // The 12-bit coders also end each long run on its rail. (The 16-bit one
    // picks one predictor per block; a block that holds a rail and a jump may
    // sit off the rail.)
    if (bits == 12) {
      // Compares the last sample of each run, when the decoder has had 149 samples to settle after
      // the jump.
      for (int run = 0; run < 6; ++run)
        EXPECT_NEAR(y[static_cast<size_t>(run * 150 + 149)], square[static_cast<size_t>(run * 150)], tolerance) << kind << " " << run;
    }
  }
  C_ADPCMEncDec codec(12, 64);
  codec.Init(0, 0);
  // The index is read and written through the pointer, so the calls below build on one another.
  uint16_t index = 63;
  // Code 7 at the largest step, 1920, goes far past the rail from 2000, so the result stops at
  // 2047. The index would rise by 8 to 71 and is held at 63, the last entry.
  EXPECT_EQ(codec.ReconstructSample(2000, 7, &index), 2047);
  EXPECT_EQ(index, 63);
  EXPECT_EQ(codec.ReconstructSample(-2000, 15, &index), -2048);
  index = 0;
  // Code 0 still moves by 8 / 8 = 1. The index would fall to -1 and stays at 0.
  EXPECT_EQ(codec.ReconstructSample(0, 0, &index), 1);  // the half step
  EXPECT_EQ(index, 0);
}

TEST(Adpcm, StepIndexRecordFollowsTheDecoder) {
  const auto samples = NoiseSamples(5000, 12, 11);
  const auto samples16 = NoiseSamples(5000, 16, 12);
  for (int kind = 0; kind < 4; ++kind) {
    C_ADPCMEncDec four(12, 64), fourDec(12, 64);
    C_ADPCMEncDec6Bit six, sixDec;
    C_EnhancedADPCMCodec enh(12, 1, 1), enhDec(12, 1, 1);
    C_EnhancedADPCM2Codec enh2(16, 1, 1, 0), enh2Dec(16, 1, 1, 0);
    C_ADPCMEncDec* pairs[4][2] = {{&four, &fourDec}, {&six, &sixDec}, {&enh, &enhDec}, {&enh2, &enh2Dec}};
    C_ADPCMEncDec& enc = *pairs[kind][0];
    C_ADPCMEncDec& dec = *pairs[kind][1];
    // The 16-bit codec needs input over its own range; the other three share the 12-bit signal.
    const auto& x = kind == 3 ? samples16 : samples;
    const int n = static_cast<int>(x.size());
    const int size = enc.GetEncodedSize(n, 1);
    std::vector<uint8_t> out(static_cast<size_t>(size));
    const int bytes = kind >= 2 ? enc.EncodeBlock(x.data(), 0, 0, n, out.data(), size, 1, nullptr)
                                : enc.Encode(n, x.data(), out.data(), size, 1, nullptr);
    ASSERT_GT(bytes, 0);
    // The result is dropped: the call is made for the count and mode it leaves in the codec, and
    // the reset that follows starts it from the encoder's initial state.
    dec.GetDecodedSize(n, 1);
    dec.ResetState();
    const auto& record = enc.GetStepIndexRecord();
    int p = 0;
    // Walks the codes one by one until GetCode reports the end. Entry p of the encoder's record
    // must equal the decoder's step index after code p, so the first point where the two drift
    // apart is named in the failure.
    for (uint8_t code; dec.GetCode(out.data(), bytes, p, &code); ++p) {
      dec.DecodeSample(code);
      ASSERT_LT(static_cast<size_t>(p), record.size());
      ASSERT_EQ(record[static_cast<size_t>(p)], dec.GetStepIndex()) << kind << " at " << p;
    }
    // Mode 1 sends 6 codes ahead of the samples, so the loop must have seen at least n + 6;
    // without this check an early end of stream would pass unnoticed.
    EXPECT_GE(p, n + 6) << kind;
  }
}

TEST(EnhancedAdpcm, LayoutSizesAndHeaderBytes) {
  // two selects the second enhanced codec, which spends 2 header bytes per block where the first
  // spends 1.
  struct Case {
    bool two;
    int count, mode, size;
    std::vector<std::pair<int, int>> bytes;  // offset, value
  } cases[] = {
      {false, 4097, 2, 4162, {{0, 0xFF}}},
      {false, 4098, 2, 4165, {{0, 0xFF}, {4162, 0x01}}},
      {false, 4091, 3, 4162, {{0, 0xFF}}},  // six preamble codes fill the group
      {false, 1, 2, 3, {{0, 0x01}}},
      {false, 64, 2, 66, {{0, 253}}},
      {false, 65, 2, 67, {{0, 3}}},
      {false, 66, 2, 70, {{0, 3}, {67, 1}}},
      {false, 130, 2, 135, {{0, 7}, {132, 1}}},
      {false, 8194, 2, 8324, {{0, 0xFF}, {4162, 0xFF}}},
      {false, 0, 2, 0, {}},
      {true, 4097, 2, 4226, {{0, 0xFF}}},
      {true, 4098, 2, 4230, {{0, 0xFF}, {4226, 0x01}}},
      {true, 1, 2, 4, {{0, 0x01}}},
      {true, 65, 2, 68, {{0, 3}}},
  };
  // A full group is 4097 codes: one leading code and 64 blocks of 64. It takes 2 + 64 * (64 + 1) =
  // 4162 bytes with one header byte per block and 2 + 64 * (64 + 2) = 4226 with two. One code more
  // opens a second group, whose first byte then lies at offset 4162 or 4226.
  for (const auto& c : cases) {
    C_EnhancedADPCMCodec one(12, 1, 1);
    C_EnhancedADPCM2Codec two(16, 1, 1, 1);
    C_EnhancedADPCMCodec& codec = c.two ? static_cast<C_EnhancedADPCMCodec&>(two) : one;
    const int size = codec.GetEncodedSize(c.count, c.mode);
    EXPECT_EQ(size, c.size) << c.two << " " << c.count;
    // Mode bit 0 puts 6 preamble codes ahead of the samples, and they are decoded like the rest.
    const int total = c.count + ((c.mode & 1) ? 6 : 0);
    EXPECT_EQ(codec.GetDecodedSize(c.count, c.mode), 2 * total);
    // No samples need no bytes, so there is nothing to encode or inspect.
    if (size == 0) continue;
    const auto x = NoiseSamples(static_cast<size_t>(c.count), c.two ? 16 : 12, 5);
    std::vector<uint8_t> out(static_cast<size_t>(size), 0x00), again(static_cast<size_t>(size), 0xFF);
    const int bytes = codec.EncodeBlock(x.data(), 0, 0, c.count, out.data(), size, c.mode, nullptr);
    EXPECT_LE(bytes, size);
    // The reserved size may exceed what is used, but by no more than the header of one block.
    EXPECT_GE(bytes, size - codec.GetHeaderBytes());
    for (auto [offset, value] : c.bytes) EXPECT_EQ(out[static_cast<size_t>(offset)], value) << c.count << " @" << offset;
    // Every byte of the reserved size is written: what the buffer held does not show.
    C_EnhancedADPCMCodec oneAgain(12, 1, 1);
    C_EnhancedADPCM2Codec twoAgain(16, 1, 1, 1);
    C_EnhancedADPCMCodec& codecAgain = c.two ? static_cast<C_EnhancedADPCMCodec&>(twoAgain) : oneAgain;
    codecAgain.EncodeBlock(x.data(), 0, 0, c.count, again.data(), size, c.mode, nullptr);
    EXPECT_EQ(out, again) << c.count;
  }
}

TEST(EnhancedAdpcm, LeadingCodesAreCoarseAndBlocksKeepTheirLimit) {
  for (bool two : {false, true}) {
    const int bits = two ? 16 : 12;
    // Two full groups and a short third one of 40 codes, so that three leading codes are seen, at
    // samples 0, 4097 and 8194.
    const int count = 4097 + 4097 + 40;
    const auto x = NoiseSamples(count, bits, 21);
    C_EnhancedADPCMCodec one(12, 1, 1), oneDec(12, 1, 1);
    C_EnhancedADPCM2Codec t(16, 1, 1, 1), tDec(16, 1, 1, 1);
    C_EnhancedADPCMCodec& enc = two ? static_cast<C_EnhancedADPCMCodec&>(t) : one;
    C_EnhancedADPCMCodec& dec = two ? static_cast<C_EnhancedADPCMCodec&>(tDec) : oneDec;
    const int size = enc.GetEncodedSize(count, 2);
    std::vector<uint8_t> out(static_cast<size_t>(size));
    const int bytes = enc.EncodeBlock(x.data(), 0, 0, count, out.data(), size, 2, nullptr);
    const int dsize = dec.GetDecodedSize(count, 2);
    std::vector<uint16_t> y(static_cast<size_t>(dsize / 2));
    ASSERT_EQ(dec.Decode(out.data(), bytes, y.data(), dsize, nullptr), 2 * count);
    // The leading code of a group carries a sample directly and coarsely: its distance from the
    // middle is a multiple of 64 at 16 bits and of 4 at 12 bits.
    const int unit = two ? 64 : 4;
    const int mid = 1 << (bits - 1);
    for (int p : {0, 4097, 8194}) EXPECT_EQ((y[static_cast<size_t>(p)] - mid) % unit, 0) << two << " " << p;
    // Step indexes of a block never pass the limit in its header.
    const auto& record = enc.GetStepIndexRecord();
    const int H = enc.GetHeaderBytes();
    // Only the two full groups are walked, since the short third one does not have 64 blocks.
    for (int g = 0; g < 2; ++g) {
      // Byte offset of the group. Each holds 2 bytes at its start and then 64 blocks of H header
      // bytes and 64 codes.
      const int base = g * (64 * (64 + H) + 2);
      for (int b = 0; b < 64; ++b) {
        // The step index limit sits in the upper six bits of the block's first header byte, so it
        // ranges from 0 to 63.
        const int limit = out[static_cast<size_t>(base + 2 + b * (64 + H))] >> 2;
        // The record has one entry per code and none for headers, so it is indexed differently
        // from out: for g = 1, b = 2, i = 3 the entry is 4097 + 1 + 128 + 3 = 4229, where the 1
        // skips the leading code.
        for (int i = 0; i < 64; ++i) ASSERT_LE(record[static_cast<size_t>(g * 4097 + 1 + b * 64 + i)], limit);
      }
    }
  }
}

TEST(EnhancedAdpcm2, KeepIndexCarriesStateAcrossInit) {
  // The two differ only in the last argument, which decides whether history and step index survive
  // a new start.
  C_EnhancedADPCM2Codec keep(16, 1, 1, 1), plain(16, 1, 1, 0);
  for (auto* c : {&keep, &plain}) {
    c->SetHistory(100, -50, 20);
    // Called for its side effect: asking for the size starts the codec anew, which clears the
    // state of plain and leaves that of keep. A size query between two blocks is therefore not
    // neutral.
    c->GetEncodedSize(10, 0);
  }
  EXPECT_EQ(keep.GetStepIndex(), 20);
  EXPECT_EQ(keep.GetHistory1(), 100);
  EXPECT_EQ(keep.GetHistory2(), -50);
  EXPECT_EQ(plain.GetStepIndex(), 0);
  EXPECT_EQ(plain.GetHistory1(), 0);
  EXPECT_EQ(plain.GetHistory2(), 0);
}

// FNV-1a, continued over more bytes.
uint64_t Fnv(uint64_t h, const uint8_t* bytes, size_t n) {
  // The hash so far comes in as h, so several buffers can be chained into one value. The
  // multiplication wraps at 64 bits, as FNV intends.
  for (size_t i = 0; i < n; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return h;
}

enum E_PinSignal { kPinTone, kPinChirp, kPinNoise, kPinWalk, kPinQuiet, kPinSilence, kPinSquare, kPinRails, kPinSteps };

// A pinned signal as unsigned samples of `bits` bits, made from integers
// and sin, so that it is the same on every build.
std::vector<uint16_t> PinSamples(E_PinSignal kind, size_t n, int bits) {
  std::vector<uint16_t> s(n);
  // Own generator with a fixed start: unsigned arithmetic wraps the same way everywhere. It
  // advances on every sample, whether or not the signal uses it.
  uint32_t noise = 777;
  int walk = 0;
  for (size_t i = 0; i < n; ++i) {
    noise = noise * 1664525u + 1013904223u;
    // The upper half of the generator's state, moved to -32768 to 32767.
    const int r = static_cast<int>(noise >> 16) - 32768;
    double v = 0;
    switch (kind) {
      case kPinTone: v = 20000.0 * std::sin(2 * M_PI * 0.0371 * static_cast<double>(i)); break;
      case kPinChirp: v = 26000.0 * std::sin(2 * M_PI * 0.002 * static_cast<double>(i) * (1 + i / 3000.0)); break;
      case kPinNoise: v = r; break;
      // The walk is kept in an integer, moves by at most 4096 per sample and is clamped, so it can
      // rest on a rail.
      case kPinWalk: v = walk = std::clamp(walk + r / 8, -32768, 32767); break;
      case kPinQuiet: v = r / 400; break;
      case kPinSilence: v = 0; break;
      // 37 samples per half wave, which does not divide the block length of 64, so the jumps fall
      // on changing places within the blocks.
      case kPinSquare: v = (i / 37) % 2 ? -32768 : 32767; break;
      case kPinRails: v = (noise >> 31) ? 32767 : -32768; break;
      // Seven levels from -27000 to 27000 in steps of 9000, each held for 300 samples.
      case kPinSteps: v = static_cast<int>((i / 300) % 7) * 9000 - 27000; break;
    }
    const int x = static_cast<int>(v);
    // Scales from 16 bits down to the wanted width and then moves to unsigned. At 12 bits, 32767
    // becomes 2047 + 2048 = 4095 and -32768 becomes 0.
    s[i] = static_cast<uint16_t>((x >> (16 - bits)) + (1 << (bits - 1)));
  }
  return s;
}

// Two encodes of x on the codec (the second goes on from the state the
// first left): hash of the codes, the step-index records and the state.
uint64_t EncodeHash(C_EnhancedADPCM2Codec* codec, const std::vector<uint16_t>& x, int mode) {
  const int count = static_cast<int>(x.size());
  uint64_t h = 14695981039346656037ull;
  for (int run = 0; run < 2; ++run) {
    const int size = codec->GetEncodedSize(count, mode);
    // Fresh and zero-filled in each run, so bytes the encoder reserves but leaves alone hash the
    // same every time.
    std::vector<uint8_t> out(static_cast<size_t>(size));
    const int bytes = codec->EncodeBlock(x.data(), 0, 0, count, out.data(), size, mode, nullptr);
    const std::vector<uint8_t>& record = codec->GetStepIndexRecord();
    // The byte count and the whole visible state go into the hash as int32_t values, so the array
    // has no padding whose content could vary. Adding, dropping or reordering an entry changes
    // every pinned hash.
    const int32_t state[] = {bytes, codec->GetHistory1(), codec->GetHistory2(), codec->GetStepIndex(),
                             codec->GetPredictor(), codec->GetCoefficient1(), codec->GetCoefficient2(),
                             codec->GetTableNumber(), codec->GetStepIndexLimit()};
    h = Fnv(h, out.data(), out.size());
    h = Fnv(h, record.data(), record.size());
    h = Fnv(h, reinterpret_cast<const uint8_t*>(state), sizeof state);
  }
  return h;
}

// The fields from bits to keepIndex go to the codec's constructor in this order, while mode goes
// to EncodeHash.
struct S_Adpcm2Pin {
  E_PinSignal signal;
  int count, bits, adaptive, allTables, keepIndex, mode;
  bool history;  // SetHistory before the encode
  uint64_t hash;
};

// The codes, the step-index record and the state left behind of the
// two-tap codec's encode (the 256-combination search), pinned as hashes on
// speech-like and hard signals in every setting and at every vector width
// this processor runs: a change to which combination wins, ties included,
// shows here. A second encode on the same object checks the state carried
// over.
TEST(EnhancedAdpcm2, EncodeIsPinned) {
  // Modes 0 and 2 give equal hashes for the same signal, as do 1 and 3, so the return-to-zero bit
  // changes nothing in this codec. The short counts lie around the edges of a block (64, 65, 66)
  // and of a group (4097, 4098), where sizes and headers change.
  const S_Adpcm2Pin pins[] = {
      {kPinTone, 9001, 16, 1, 1, 1, 0, false, 0x609c25e5b2d70167ull},
      {kPinChirp, 9001, 16, 1, 1, 1, 0, false, 0xc5497e8ec7c263b5ull},
      {kPinNoise, 9001, 16, 1, 1, 1, 0, false, 0xc0f40ca59b758502ull},
      {kPinWalk, 9001, 16, 1, 1, 1, 0, false, 0xb124df8da85a8327ull},
      {kPinQuiet, 9001, 16, 1, 1, 1, 0, false, 0xa9abc99da0ae2b31ull},
      {kPinSilence, 9001, 16, 1, 1, 1, 0, false, 0x64adf72cbdb8976aull},
      {kPinSquare, 9001, 16, 1, 1, 1, 0, false, 0x1d57e138b0221fe1ull},
      {kPinRails, 9001, 16, 1, 1, 1, 0, false, 0x67cd8954fc1b5dbull},
      {kPinSteps, 9001, 16, 1, 1, 1, 0, false, 0x742454b9771e84ull},
      {kPinWalk, 9001, 16, 1, 1, 1, 1, false, 0x1362991c9d2be203ull},
      {kPinNoise, 9001, 16, 1, 1, 1, 1, false, 0x749c031ce71ded4cull},
      {kPinWalk, 9001, 16, 1, 1, 1, 2, false, 0xb124df8da85a8327ull},
      {kPinNoise, 9001, 16, 1, 1, 1, 2, false, 0xc0f40ca59b758502ull},
      {kPinWalk, 9001, 16, 1, 1, 1, 3, false, 0x1362991c9d2be203ull},
      {kPinNoise, 9001, 16, 1, 1, 1, 3, false, 0x749c031ce71ded4cull},
      {kPinWalk, 9001, 16, 1, 1, 0, 0, false, 0xf11ff94f3da57c8dull},
      {kPinTone, 9001, 16, 1, 1, 0, 0, false, 0x13252f9bc077504dull},
      {kPinRails, 9001, 16, 1, 1, 0, 0, false, 0x5df2f318a01c0811ull},
      {kPinWalk, 9001, 16, 0, 1, 1, 0, false, 0x247b2625b8724b9eull},
      {kPinTone, 9001, 16, 0, 1, 1, 0, false, 0x2f43f1325211d80bull},
      {kPinRails, 9001, 16, 0, 1, 1, 0, false, 0x67cd8954fc1b5dbull},
      {kPinWalk, 9001, 16, 1, 0, 1, 0, false, 0x97f7fdf11a8d32full},
      {kPinTone, 9001, 16, 1, 0, 1, 0, false, 0x72c8bd0f2a45b5d5ull},
      {kPinRails, 9001, 16, 1, 0, 1, 0, false, 0x1362600a8b4ea7f7ull},
      {kPinWalk, 9001, 16, 0, 0, 0, 0, false, 0xa4f5dd229a50de35ull},
      {kPinTone, 9001, 16, 0, 0, 0, 0, false, 0x56eb83612e238095ull},
      {kPinRails, 9001, 16, 0, 0, 0, 0, false, 0x58f3f56c4960a12dull},
      {kPinWalk, 9001, 12, 1, 1, 0, 0, false, 0x98cc9d8748e3cc5dull},
      {kPinTone, 9001, 12, 1, 1, 0, 0, false, 0x33f41eac3cc4f015ull},
      {kPinRails, 9001, 12, 1, 1, 0, 0, false, 0xe14b0083203cd791ull},
      {kPinWalk, 9001, 12, 0, 0, 0, 0, false, 0x8e0c74d206f58a2dull},
      {kPinTone, 9001, 12, 0, 0, 0, 0, false, 0xb92bb267ee55e835ull},
      {kPinRails, 9001, 12, 0, 0, 0, 0, false, 0x57ce7951ec19125ull},
      {kPinWalk, 9001, 12, 1, 1, 1, 0, false, 0x255d9f5676d5617full},
      {kPinTone, 9001, 12, 1, 1, 1, 0, false, 0xfebc34dd1c27e5aull},
      {kPinRails, 9001, 12, 1, 1, 1, 0, false, 0xc361d7bb67b322abull},
      {kPinWalk, 9001, 14, 1, 1, 1, 0, false, 0x67ca6c01f06a5d0bull},
      {kPinTone, 9001, 14, 1, 1, 1, 0, false, 0x3b9be9abaad4aceull},
      {kPinRails, 9001, 14, 1, 1, 1, 0, false, 0x462c7abac2949d1bull},
      {kPinWalk, 1, 16, 1, 1, 1, 0, false, 0xa5ab7a7926d02ea9ull},
      {kPinWalk, 1, 16, 1, 1, 1, 3, false, 0xccc0e9f94d939955ull},
      {kPinWalk, 2, 16, 1, 1, 1, 0, false, 0xc6f1122278cdda63ull},
      {kPinWalk, 2, 16, 1, 1, 1, 3, false, 0x3397291042e1060dull},
      {kPinWalk, 3, 16, 1, 1, 1, 0, false, 0xad99b9ac1048ea21ull},
      {kPinWalk, 3, 16, 1, 1, 1, 3, false, 0xed7a5a7289f1792full},
      {kPinWalk, 7, 16, 1, 1, 1, 0, false, 0x58f797aaf70247feull},
      {kPinWalk, 7, 16, 1, 1, 1, 3, false, 0xbd28bc34f6f59e02ull},
      {kPinWalk, 64, 16, 1, 1, 1, 0, false, 0xc283a0a200d71ad5ull},
      {kPinWalk, 64, 16, 1, 1, 1, 3, false, 0x163e17f34d470510ull},
      {kPinWalk, 65, 16, 1, 1, 1, 0, false, 0x6da1b8e83aa87a2ull},
      {kPinWalk, 65, 16, 1, 1, 1, 3, false, 0x982591cb0f3b0673ull},
      {kPinWalk, 66, 16, 1, 1, 1, 0, false, 0xac2e4e047324daddull},
      {kPinWalk, 66, 16, 1, 1, 1, 3, false, 0xc526c760d82047d3ull},
      {kPinWalk, 129, 16, 1, 1, 1, 0, false, 0xb5c0ed7692b8aa2cull},
      {kPinWalk, 129, 16, 1, 1, 1, 3, false, 0x3002f774ea448c96ull},
      {kPinWalk, 4097, 16, 1, 1, 1, 0, false, 0xe94ab6b4cf67eaa6ull},
      {kPinWalk, 4097, 16, 1, 1, 1, 3, false, 0x9d07e94a998acd7cull},
      {kPinWalk, 4098, 16, 1, 1, 1, 0, false, 0x6c04b18cf713544ull},
      {kPinWalk, 4098, 16, 1, 1, 1, 3, false, 0x243420308b747e1aull},
      {kPinWalk, 4103, 16, 1, 1, 1, 0, false, 0xfdd910fd077fbf7ull},
      {kPinWalk, 4103, 16, 1, 1, 1, 3, false, 0xc4b9f81a7a36cb8ull},
      {kPinWalk, 5000, 16, 1, 1, 1, 0, true, 0x2f150cd71aab80aull},
      {kPinWalk, 5000, 16, 1, 1, 0, 0, true, 0x51e1eb3f24ff0ce5ull},
      {kPinQuiet, 5000, 16, 1, 1, 1, 0, true, 0x2399d28afc9a44a9ull},
      {kPinQuiet, 5000, 16, 1, 1, 0, 0, true, 0xaeffe8af5ce0c7full},
      {kPinSilence, 5000, 16, 1, 1, 1, 0, true, 0xc73f227927fde2feull},
      {kPinSilence, 5000, 16, 1, 1, 0, 0, true, 0xc3db0126cc65e949ull},
  };
  for (const S_Adpcm2Pin& pin : pins) {
    const std::vector<uint16_t> x = PinSamples(pin.signal, static_cast<size_t>(pin.count), pin.bits);
    // Each level up to the best one this processor has must give the same hash, so one pinned
    // value serves them all.
    for (int level = 0; level <= tn::BestVectorLevel(); ++level) {
      // A new codec for each level: state carried over from the level before would change the
      // codes.
      C_EnhancedADPCM2Codec codec(pin.bits, pin.adaptive, pin.allTables, pin.keepIndex);
      codec.SetVectorLevel(static_cast<tn::E_VectorLevel>(level));
      // With keepIndex 0 the size query at the start of EncodeHash clears this history again, as
      // KeepIndexCarriesStateAcrossInit shows; with keepIndex 1 the encode starts from it.
      if (pin.history) codec.SetHistory(1234, -2000, 30);
      const uint64_t h = EncodeHash(&codec, x, pin.mode);
      // The message repeats the row with the hash that was found, in the order of the table. The
      // signal appears as its number in the enum, and the stream returns to decimal before the
      // level is printed.
      EXPECT_EQ(h, pin.hash) << "{" << pin.signal << ", " << pin.count << ", " << pin.bits << ", " << pin.adaptive
                             << ", " << pin.allTables << ", " << pin.keepIndex << ", " << pin.mode << ", "
                             << pin.history << ", 0x" << std::hex << h << "ull}, vector level " << std::dec << level;
    }
  }
}

// A class of its own runs the search one combination at a time, through
// the codec's virtual steps: it chooses exactly what the vector lanes choose.
TEST(EnhancedAdpcm2, OneAtATimeSearchAgreesWithTheLanes) {
  // Adds no behaviour: only its type differs from the codec's, and that alone makes the search go
  // through the virtual steps.
  struct C_OneAtATime : C_EnhancedADPCM2Codec {
    using C_EnhancedADPCM2Codec::C_EnhancedADPCM2Codec;
  };
  // Resolutions below 12 bits shift the steps down (at 4 bits the smallest
  // to zero) and, up to 10 bits, code leading codes plainly.
  for (E_PinSignal signal : {kPinWalk, kPinRails, kPinQuiet, kPinSilence}) {
    for (int bits : {16, 12, 10, 8, 4}) {
      for (int allTables : {1, 0}) {
        // 1500 samples give one leading code and more than 23 blocks, all within the first group.
        const std::vector<uint16_t> x = PinSamples(signal, 1500, bits);
        C_EnhancedADPCM2Codec lanes(bits, 1, allTables, 1);
        C_OneAtATime scalar(bits, 1, allTables, 1);
        // The hashes cover codes, records and state over two encodes, so a difference in a single
        // choice shows, even one that happens to give the same code.
        EXPECT_EQ(EncodeHash(&lanes, x, 1), EncodeHash(&scalar, x, 1)) << signal << " " << bits << " " << allTables;
      }
    }
  }
}

class C_RecordingProgress : public I_ProgressCallback {
 public:
  // Start and end are stored as -1 and -2, outside the range of a percentage, so one list keeps
  // the order of all three kinds of call.
  void BeginProgress() override { events.push_back(-1); }
  void SetProgress(int percent) override { events.push_back(percent); }
  void EndProgress() override { events.push_back(-2); }
  std::vector<int> events;
};

TEST(Adpcm, ProgressRisesToOneHundred) {
  const auto x = NoiseSamples(1000, 12, 2);
  C_ADPCMEncDec four(12, 64);
  C_EnhancedADPCMCodec enh(12, 1, 1);
  // Both codecs are driven through the base class, so EncodeBlock has to report progress in the
  // plain codec as well as in the enhanced one.
  for (C_ADPCMEncDec* codec : {static_cast<C_ADPCMEncDec*>(&four), static_cast<C_ADPCMEncDec*>(&enh)}) {
    C_RecordingProgress sink;
    std::vector<uint8_t> out(static_cast<size_t>(codec->GetEncodedSize(1000, 0)));
    codec->EncodeBlock(x.data(), 0, 0, 1000, out.data(), static_cast<int>(out.size()), 0, &sink);
    // An ASSERT, because the lines below index from both ends of the list and need these entries
    // to exist.
    ASSERT_GE(sink.events.size(), 4u);
    EXPECT_EQ(sink.events.front(), -1);
    EXPECT_EQ(sink.events.back(), -2);
    EXPECT_EQ(sink.events[sink.events.size() - 2], 100);
    // Entry 0 is the start mark and entry 1 the first percentage, so comparing begins at 2. It
    // stops before the closing 100, which is checked on its own above and may repeat the value
    // before it.
    for (size_t i = 2; i + 2 < sink.events.size(); ++i) EXPECT_GT(sink.events[i], sink.events[i - 1]);
    // Progress has to come in steps of about one percent, not in a few large jumps.
    EXPECT_GE(sink.events.size(), 90u);
  }
}

}  // namespace
