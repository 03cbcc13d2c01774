// The CLP vocoder's frame format, shared building blocks, decoder and encoder.
// The vocoder's state is one per process: these tests run it on one thread.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codecs/clp_basic_ops.h"
#include "codecs/clp_encoder.h"
#include "codecs/clp_vocoder.h"
#include "codecs/clp_vocoder_common.h"
#include "tests/codecs/codec_signals.h"
#include "tests/support/test_support.h"

namespace {

using namespace clp;
using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int16_t>;

Bytes FrameBytesOf(const std::vector<uint16_t>& words) {
  Bytes b(2 * words.size());
  WriteFrameWords(words.data(), static_cast<int>(words.size()), b.data());
  return b;
}

// A coded frame: lag 40 in all subframes, fraction 0, the given pitch gain
// index and one stage word per subframe.
std::vector<uint16_t> Frame(int mode, int gainIndex, uint16_t stage, int lsfIndex = 0) {
  std::vector<uint16_t> w(static_cast<size_t>(4 + 3 * mode), 0);
  w[0] = static_cast<uint16_t>(1 | ((40 - 16) << 3) | (16 << 10));
  w[1] = static_cast<uint16_t>(lsfIndex | (lsfIndex << 8));
  w[2] = static_cast<uint16_t>(lsfIndex | (16 << 8));
  w[3] = static_cast<uint16_t>(gainIndex | (gainIndex << 5) | (gainIndex << 10));
  for (int k = 0; k < mode; ++k)
    for (int s = 0; s < 3; ++s) w[static_cast<size_t>(4 + 3 * k + s)] = stage;
  return w;
}

Samples Decode(const Bytes& frames, int mode, size_t capacity, int* result = nullptr) {
  auto out = std::make_unique<int16_t[]>(capacity ? capacity : 1);
  size_t n = 0;
  const int r = ClpDecodeFrames(frames.data(), frames.size(), mode, out.get(), capacity, &n);
  if (result) *result = r;
  return Samples(out.get(), out.get() + n);
}

// ---- frame format ----

TEST(ClpFrameFormat, LagDifferenceCodes) {
  struct S_Case {
    int code, lag, fraction;
  } cases[] = {
      {16, 60, 0},   // the same lag
      {17, 60, 1},   // + 1/3
      {18, 61, -1},  // + 2/3 is the next lag - 1/3
      {15, 60, -1},  // - 1/3
      {14, 59, 1},   // - 2/3
      {19, 61, 0},   {13, 59, 0}, {31, 65, 0}, {0, 55, -1},
  };
  for (const S_Case& c : cases) {
    int lag = 0, fraction = 9;
    DecodeLagDifference(c.code, 60, &lag, &fraction);
    EXPECT_EQ(lag, c.lag) << c.code;
    EXPECT_EQ(fraction, c.fraction) << c.code;
  }
  // Every difference the encoder may send comes back.
  for (int delta = -6; delta <= 6; ++delta)
    for (int f = -1; f <= 1; ++f) {
      const bool fits = LagDifferenceRepresentable(60 + delta, f, 60);
      int lag = 0, fraction = 0;
      DecodeLagDifference(LagDifferenceCode(60 + delta, f, 60), 60, &lag, &fraction);
      EXPECT_EQ(fits, lag == 60 + delta && fraction == f) << delta << " " << f;
    }
  EXPECT_EQ(FractionFromCode(0), 0);
  EXPECT_EQ(FractionFromCode(1), 1);
  EXPECT_EQ(FractionFromCode(3), -1);
  EXPECT_EQ(FractionFromCode(2), 0);  // never written
}

TEST(ClpFrameFormat, LsfOrderingAndSpread) {
  struct S_Case {
    std::vector<int16_t> in, out;
  } cases[] = {
      // two equal values become v and v + 205
      {{1000, 3000, 3000, 5000, 6000, 7000, 8000, 9000, 10000, 11000},
       {1000, 3000, 3205, 5000, 6000, 7000, 8000, 9000, 10000, 11000}},
      // LSF 0 is raised to 205, and the rest follow
      {{0, 100, 3000, 5000, 6000, 7000, 8000, 9000, 10000, 11000},
       {205, 410, 3000, 5000, 6000, 7000, 8000, 9000, 10000, 11000}},
      // one exchange pass only: a value far out of place moves one step per pass
      {{3000, 2000, 1000, 5000, 6000, 7000, 8000, 9000, 10000, 11000},
       {2000, 2205, 3000, 5000, 6000, 7000, 8000, 9000, 10000, 11000}},
      // the top may pass pi; the lookup below guards it
      {{1000, 3000, 5000, 6000, 7000, 8000, 9000, 10000, 16300, 16300},
       {1000, 3000, 5000, 6000, 7000, 8000, 9000, 10000, 16300, 16505}},
  };
  for (auto& c : cases) {
    OrderAndSpreadLsf(c.in.data());
    EXPECT_EQ(c.in, c.out);
  }
}

TEST(ClpFrameFormat, LsfLspConversionsRoundTrip) {
  int16_t lsp[kOrder], back[kOrder];
  LsfToLsp(kLsfMean, lsp);
  for (int i = 1; i < kOrder; ++i) EXPECT_LT(lsp[i], lsp[i - 1]);
  LspToLsf(lsp, back);
  for (int i = 0; i < kOrder; ++i) EXPECT_NEAR(back[i], kLsfMean[i], 2) << i;
  // LSFs at and beyond pi stay inside the cosine table.
  const int16_t high[kOrder] = {1000, 3000, 5000, 6000, 7000, 8000, 9000, 16383, 16384, 32767};
  LsfToLsp(high, lsp);
  EXPECT_EQ(lsp[8], lsp[7]);
  EXPECT_EQ(lsp[9], lsp[7]);
  EXPECT_LE(lsp[9], -32700);
}

TEST(ClpFrameFormat, LpcFromTheMeanLsfsIsStable) {
  int16_t lsp[kOrder], a[kOrder + 1];
  LsfToLsp(kLsfMean, lsp);
  LspToLpc(lsp, a);
  EXPECT_EQ(a[0], 4096);
  // The impulse response of 1/A(z) dies away.
  int16_t x[512] = {1000}, y[512], memory[kOrder] = {};
  SynthesisFilter(a, x, y, 512, memory);
  int tail = 0;
  for (int n = 400; n < 512; ++n) tail = std::max(tail, std::abs(y[n]));
  EXPECT_LE(tail, 2);
}

// ---- shared excitation blocks ----

TEST(ClpExcitation, FractionalDelayUsesTheTapsForwardsAndBackwards) {
  struct S_Case {
    int fraction;
    int16_t first, second;
  } cases[] = {{0, 16384, 0}, {1, 13536, 6748}, {-1, 13536, -3334}};
  for (const S_Case& c : cases) {
    int16_t buffer[kExcitationHistory + kSubframeSamples] = {};
    int16_t* current = buffer + kExcitationHistory;
    current[-100] = 16384;  // an impulse one lag back
    BuildAdaptiveExcitation(current, 100, c.fraction);
    EXPECT_EQ(current[0], c.first) << c.fraction;
    EXPECT_EQ(current[1], c.second) << c.fraction;
  }
}

TEST(ClpExcitation, ShortLagsContinueTheSubframeItself) {
  int16_t buffer[kExcitationHistory + kSubframeSamples] = {};
  int16_t* current = buffer + kExcitationHistory;
  current[-20] = 1000;
  BuildAdaptiveExcitation(current, 20, 0);
  for (int n = 0; n < kSubframeSamples; ++n) EXPECT_EQ(current[n], n % 20 == 0 ? 1000 : 0) << n;
  ScaleAdaptiveExcitation(current, 8192);  // 0.5 in Q14
  EXPECT_EQ(current[40], 500);
}

TEST(ClpExcitation, PulseVectorIsSharpenedFromTheFirstLagPeriodOnly) {
  // Set 13 is (6, 50, 63, 63): the two pulses at 63 add.
  const uint16_t word = static_cast<uint16_t>(13 | (29 << 6) | (0b0010 << 12));  // gain 302, pulse 1 negative
  int16_t v[kSubframeSamples];
  MakePulseVector(word, 64, 16384, v);  // lag 64: no repetition
  for (int n = 0; n < kSubframeSamples; ++n)
    EXPECT_EQ(v[n], n == 6 ? 302 : n == 50 ? -302 : n == 63 ? 604 : 0) << n;
  MakePulseVector(word, 20, 8192, v);  // lag 20, gain 0.5
  for (int n = 0; n < kSubframeSamples; ++n) {
    const int expected = n == 6 ? 302 : (n == 26 || n == 46) ? 151 : n == 50 ? -302 : n == 63 ? 604 : 0;
    EXPECT_EQ(v[n], expected) << n;  // 50 and 63 lie past the first period: not repeated
  }
  MakePulseVector(word, 20, 22887, v);  // not compounded: 46 gets one share, not two
  EXPECT_EQ(v[26], (22887 * 302) >> 14);
  EXPECT_EQ(v[46], (22887 * 302) >> 14);
  // A negative pulse repeats with floor rounding.
  const uint16_t negative = static_cast<uint16_t>(13 | (1 << 6) | (0b0001 << 12));  // gain 3, pulse 0 negative
  MakePulseVector(negative, 20, 8192, v);
  EXPECT_EQ(v[6], -3);
  EXPECT_EQ(v[26], -2);
}

// ---- decoder ----

TEST(ClpDecoder, ASkippedFrameRepeatsTheFrameBefore) {
  const uint16_t stage = static_cast<uint16_t>(5 | (40 << 6));
  Bytes coded = FrameBytesOf(Frame(1, 10, stage));
  Bytes skipped = coded;
  skipped[0] &= 0xFE;
  Bytes stream = skipped;  // first: nothing decoded yet, so silence
  stream.insert(stream.end(), coded.begin(), coded.end());
  stream.insert(stream.end(), skipped.begin(), skipped.end());
  stream.insert(stream.end(), coded.begin(), coded.end());
  int result = 0;
  const Samples y = Decode(stream, 1, 4 * 192, &result);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(y.size(), 4u * 192);
  EXPECT_TRUE(std::all_of(y.begin(), y.begin() + 192, [](int16_t v) { return v == 0; }));
  EXPECT_TRUE(std::equal(y.begin() + 192, y.begin() + 384, y.begin() + 384));
  EXPECT_TRUE(std::any_of(y.begin() + 192, y.begin() + 384, [](int16_t v) { return v != 0; }));
  // The skipped frames changed no state: the stream decodes like two coded frames.
  Bytes twice = coded;
  twice.insert(twice.end(), coded.begin(), coded.end());
  const Samples two = Decode(twice, 1, 2 * 192);
  EXPECT_TRUE(std::equal(y.begin() + 192, y.begin() + 384, two.begin()));
  EXPECT_TRUE(std::equal(y.begin() + 576, y.end(), two.begin() + 192));
}

TEST(ClpDecoder, FileFramesAndCapacity) {
  tn_test::TempDir dir;
  const std::string path = dir.file("frames.vcd");
  const Bytes frame = FrameBytesOf(Frame(3, 20, static_cast<uint16_t>(7 | (50 << 6))));
  ASSERT_EQ(frame.size(), 26u);
  struct S_Case {
    const char* name;
    size_t bytes;
    int mode;
    uint32_t capacity;
    int result;
    size_t samples;  // samples expected to be stored (checked against the memory decoder)
  } cases[] = {
      {"27 bytes: one frame", 27, 3, 1000, 1, 192},
      {"25 bytes: no frame, success", 25, 3, 1000, 1, 0},
      {"two frames fill the output exactly", 52, 3, 384, 1, 384},
      {"a third frame does not fit", 78, 3, 384, 0, 384},
      {"part of a frame fits", 52, 3, 300, 0, 300},
      {"mode 4", 52, 4, 1000, 0, 0},
      {"mode 0", 52, 0, 1000, 0, 0},
  };
  for (const S_Case& c : cases) {
    Bytes data;
    while (data.size() < c.bytes) data.insert(data.end(), frame.begin(), frame.end());
    data.resize(c.bytes);
    ASSERT_TRUE(tn_test::WriteFileBytes(path, data));
    std::vector<int16_t> out(c.capacity + 8, 0x5555);  // guard values after the capacity
    EXPECT_EQ(ClpDecodeFromFile(path.c_str(), c.mode, out.data(), c.capacity), c.result) << c.name;
    for (size_t i = c.capacity; i < out.size(); ++i) EXPECT_EQ(out[i], 0x5555) << c.name;
    int memResult = 0;
    const Samples mem = Decode(data, c.mode, c.capacity, &memResult);
    EXPECT_EQ(memResult, c.result) << c.name;
    ASSERT_EQ(mem.size(), c.samples) << c.name;
    EXPECT_TRUE(std::equal(mem.begin(), mem.end(), out.begin())) << c.name;
  }
  int16_t out[192];
  EXPECT_EQ(ClpDecodeFromFile(dir.file("missing.vcd").c_str(), 1, out, 192), 0);
}

// Corrupt lags (a field of 127, differences that run below 16 or past 142)
// are held to 16..142 instead of reading outside the excitation history.
TEST(ClpDecoder, LagsOutOfRangeStayInTheHistory) {
  std::vector<uint16_t> low = Frame(2, 31, static_cast<uint16_t>(3 | (63 << 6)));
  low[0] = static_cast<uint16_t>(1 | (3 << 1) | (0 << 3) | (0 << 10));  // 16 - 1/3, then 16 - 5 - 1/3
  low[2] = static_cast<uint16_t>(low[2] & 0xFF);                      // then again - 5 - 1/3
  std::vector<uint16_t> high = low;
  high[0] = static_cast<uint16_t>(1 | (1 << 1) | (127 << 3) | (31 << 10));  // 143 + 1/3, then + 5
  high[2] = static_cast<uint16_t>((high[2] & 0xFF) | (31 << 8));
  Bytes stream;
  for (int i = 0; i < 4; ++i) {
    const Bytes b = FrameBytesOf(i % 2 ? high : low);
    stream.insert(stream.end(), b.begin(), b.end());
  }
  int result = 0;
  const Samples y = Decode(stream, 2, 4 * 192, &result);  // the sanitizer build checks every access
  EXPECT_EQ(result, 1);
  EXPECT_EQ(y.size(), 4u * 192);
}

// Random and truncated streams: every access stays inside the buffers (the
// sanitizer build checks), nothing is printed, and a truncated stream
// decodes to a prefix of the whole one.
TEST(ClpDecoder, RandomAndTruncatedStreams) {
  std::mt19937 rng(99);
  for (int mode = 1; mode <= 3; ++mode) {
    for (int trial = 0; trial < 20; ++trial) {
      Bytes data(static_cast<size_t>(rng() % 400));
      for (auto& b : data) b = static_cast<uint8_t>(rng());
      const size_t capacity = rng() % 600;
      testing::internal::CaptureStdout();
      const Samples whole = Decode(data, mode, 10000);
      const Samples some = Decode(data, mode, capacity);
      const size_t cut = data.empty() ? 0 : rng() % data.size();
      const Samples truncated = Decode(Bytes(data.begin(), data.begin() + static_cast<long>(cut)), mode, 10000);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
      EXPECT_EQ(whole.size(), data.size() / static_cast<size_t>(ClpFrameBytes(mode)) * 192);
      EXPECT_EQ(some.size(), std::min(capacity, whole.size()));
      EXPECT_TRUE(std::equal(some.begin(), some.end(), whole.begin()));
      ASSERT_LE(truncated.size(), whole.size());
      EXPECT_TRUE(std::equal(truncated.begin(), truncated.end(), whole.begin()));
    }
  }
}

// Five mode-3 frames (fractions +1/3, -1/3 and 0, lags below and above 64,
// difference codes either side of 16, a skipped frame) decode to samples
// that a separate model of the frame format, sharing no code with this
// decoder, worked out. Every 61st sample, the energy and a weighted sum pin
// all 960.
TEST(ClpDecoder, AgreesWithIndependentlyWorkedSamples) {
  const std::vector<std::vector<uint16_t>> frames = {
      {0x44C3, 0x18CA, 0x1025, 0x3CF5, 0x6607, 0xD284, 0x72B5, 0xD64B, 0x3687, 0x171C, 0x7272, 0x4645, 0x4565},
      {0x2A57, 0x5C9D, 0x0E34, 0x2AD6, 0x22EF, 0x66C7, 0xD77F, 0xE5A8, 0x746E, 0x23D7, 0xF626, 0x95AB, 0xD2C9},
      {0x2A56, 0x5C9D, 0x0E34, 0x2AD6, 0x22EF, 0x66C7, 0xD77F, 0xE5A8, 0x746E, 0x23D7, 0xF626, 0x95AB, 0xD2C9},
      {0x4039, 0xFA4D, 0x13D7, 0x54C5, 0xB4A8, 0xE6BF, 0x8288, 0x277C, 0xE447, 0xB524, 0xB582, 0x36D5, 0x627F},
      {0x4793, 0xCB7E, 0x10C8, 0x24D3, 0x8539, 0x8551, 0xC4F5, 0x231D, 0x7316, 0xF21D, 0x9417, 0xD300, 0xA6EF},
  };
  Bytes stream;
  for (const auto& f : frames) {
    const Bytes b = FrameBytesOf(f);
    stream.insert(stream.end(), b.begin(), b.end());
  }
  int result = 0;
  const Samples y = Decode(stream, 3, 5 * 192, &result);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(y.size(), 960u);
  const int16_t spots[] = {0, 473, 51, 1414, -310, 757, -1690, 519, -98, 1896, -42, -134, 27, -25, 107, -29};
  for (size_t k = 0; k < std::size(spots); ++k) EXPECT_EQ(y[61 * k], spots[k]) << "sample " << 61 * k;
  int64_t energy = 0, weighted = 0;
  for (size_t i = 0; i < y.size(); ++i) {
    energy += int64_t{y[i]} * y[i];
    weighted += static_cast<int64_t>(i % 97 + 1) * y[i];
  }
  EXPECT_EQ(energy, 351397184);
  EXPECT_EQ(weighted, -1638293);
}

// ---- encoder ----

TEST(ClpEncoder, FrameCountsAndFileSizes) {
  tn_test::TempDir dir;
  const std::string path = dir.file("out.vcd");
  const Samples x = codec_test::WhiteNoise(8000, 0.1, 0.2, 5);
  struct S_Case {
    size_t count;
    int mode;
    int result;
    long bytes;  // -1: no file
  } cases[] = {
      {383, 1, 1, 14}, {383, 2, 1, 20}, {383, 3, 1, 26}, {384, 1, 1, 28},
      {191, 2, 1, 0},  {0, 3, 1, 0},    {383, 0, 0, -1}, {383, 4, 0, -1},
  };
  for (const S_Case& c : cases) {
    std::remove(path.c_str());
    EXPECT_EQ(ClpEncodeToFile(x.data(), static_cast<uint32_t>(c.count), c.mode, path.c_str()), c.result)
        << c.count << " " << c.mode;
    EXPECT_EQ(tn_test::FileExists(path), c.bytes >= 0);
    if (c.bytes >= 0) {
      const Bytes file = tn_test::ReadFileBytes(path);
      EXPECT_EQ(static_cast<long>(file.size()), c.bytes);
      Bytes mem;
      ASSERT_EQ(ClpEncodeFrames(x.data(), c.count, c.mode, &mem), 1);
      EXPECT_EQ(mem, file);
    }
  }
  EXPECT_EQ(ClpEncodeToFile(x.data(), 383, 1, dir.file("no/such/dir.vcd").c_str()), 0);
}

// A write that fails (here: past the file-size limit) fails the coding and
// removes the output.
TEST(ClpEncoder, AFailedWriteDeletesTheOutput) {
  tn_test::TempDir dir;
  const std::string path = dir.file("limited.vcd");
  const Samples x = codec_test::WhiteNoise(8000, 2.0, 0.2, 6);
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limit = saved;
  limit.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int result = ClpEncodeToFile(x.data(), static_cast<uint32_t>(x.size()), 3, path.c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(tn_test::FileExists(path));
}

TEST(ClpEncoder, CodedFramesKeepTheReservedBitsClear) {
  const Samples x = codec_test::TonesWithGaps(8000);
  for (int mode = 1; mode <= 3; ++mode) {
    Bytes frames;
    ASSERT_EQ(ClpEncodeFrames(x.data(), x.size(), mode, &frames), 1);
    const size_t bytes = static_cast<size_t>(ClpFrameBytes(mode));
    ASSERT_EQ(frames.size(), x.size() / 192 * bytes);
    for (size_t f = 0; f < frames.size(); f += bytes) {
      uint16_t w[kMaxFrameWords];
      ReadFrameWords(frames.data() + f, 4 + 3 * mode, w);
      EXPECT_EQ(w[0] & 1, 1);
      EXPECT_EQ(w[0] & 0x8000, 0);
      EXPECT_EQ(w[2] & 0xE000, 0);
      EXPECT_EQ(w[3] & 0x8000, 0);
      EXPECT_NE((w[0] >> 1) & 3, 2);
      EXPECT_LE((w[0] >> 3) & 127, 126);
    }
  }
}

// The lags the decoder reads back are the ones the encoder coded with (the
// difference codes must never wrap), and a winner at either end of the
// closed-loop range has fraction 0.
TEST(ClpEncoder, DecodedLagsMatchTheEncodersLags) {
  Samples x = codec_test::TonesWithGaps(8000);
  const Samples noise = codec_test::WhiteNoise(8000, 0.5, 0.4, 8);
  x.insert(x.end(), noise.begin(), noise.end());
  // A chirp sweeps the pitch through the whole lag range.
  for (int n = 0; n < 16000; ++n) {
    const double f = 60.0 + 500.0 * n / 16000.0;
    x.push_back(static_cast<int16_t>(8000 * std::sin(2 * M_PI * f * n / 8000.0)));
  }
  const int mode = 2;
  const std::vector<S_SubframeTrace> trace = TraceEncoder(x.data(), x.size(), mode);
  Bytes frames;
  ASSERT_EQ(ClpEncodeFrames(x.data(), x.size(), mode, &frames), 1);
  ASSERT_EQ(trace.size(), frames.size() / static_cast<size_t>(ClpFrameBytes(mode)) * 3);
  int fractional = 0, shortLags = 0;
  for (size_t f = 0; f < trace.size() / 3; ++f) {
    uint16_t w[kMaxFrameWords];
    ReadFrameWords(frames.data() + f * static_cast<size_t>(ClpFrameBytes(mode)), 4 + 3 * mode, w);
    int lag = ((w[0] >> 3) & 127) + 16, fraction = FractionFromCode((w[0] >> 1) & 3);
    for (int s = 0; s < 3; ++s) {
      if (s > 0) DecodeLagDifference(s == 1 ? (w[0] >> 10) & 31 : (w[2] >> 8) & 31, lag, &lag, &fraction);
      const S_SubframeTrace& t = trace[3 * f + static_cast<size_t>(s)];
      EXPECT_EQ(lag, t.lag) << f << "/" << s;
      EXPECT_EQ(fraction, t.fraction) << f << "/" << s;
      EXPECT_EQ(static_cast<int>((w[3] >> (5 * s)) & 31), t.gainIndex);
      const int lo = std::max(16, t.openLoopLag - 3), hi = std::min(142, t.openLoopLag + 3);
      EXPECT_GE(t.lag, lo);
      EXPECT_LE(t.lag, hi);
      if (t.lag == lo || t.lag == hi) {
        EXPECT_EQ(t.fraction, 0) << f << "/" << s;
      }
      fractional += t.fraction != 0;
      shortLags += t.lag < 20;
    }
  }
  EXPECT_GT(fractional, 0);
  EXPECT_GT(shortLags, 0);  // the 2000 Hz tone and the chirp's top reach the bottom of the range
}

TEST(ClpEncoder, SilenceNeverRunsTheAutomaticGain) {
  const Samples zeros(192 * 20, 0);
  for (const S_SubframeTrace& t : TraceEncoder(zeros.data(), zeros.size(), 1)) {
    EXPECT_FALSE(t.active);
    EXPECT_EQ(t.gain, 16384);
    EXPECT_EQ(t.shift, 4);
  }
  Bytes frames;
  ASSERT_EQ(ClpEncodeFrames(zeros.data(), zeros.size(), 3, &frames), 1);
  const Samples y = Decode(frames, 3, zeros.size());
  EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](int16_t v) { return std::abs(v) <= 1; }));
}

// Loud speech-like input after a pause turns the tracker on; the gain then
// comes down, within its limits.
TEST(ClpEncoder, AutomaticGainFollowsALoudInput) {
  Samples x(192 * 10, 0);
  const Samples loud = codec_test::WhiteNoise(8000, 3.0, 0.9, 2);
  x.insert(x.end(), loud.begin(), loud.end());
  const std::vector<S_SubframeTrace> trace = TraceEncoder(x.data(), x.size(), 1);
  EXPECT_FALSE(trace[3 * 9].active);
  EXPECT_TRUE(trace[3 * 12].active);
  const S_SubframeTrace& end = trace.back();
  EXPECT_LT(end.gain * (1 << end.shift), 16384 * 16);  // net gain below 1
  for (const S_SubframeTrace& t : trace) {
    EXPECT_GE(t.gain, 16384);
    EXPECT_GE(t.shift, 2);
    EXPECT_LE(t.shift, 6);
  }
}

// Full-scale and degenerate inputs saturate quietly: the two diagnostics
// never fire on them.
TEST(ClpEncoder, ExtremeInputsPrintNothing) {
  Samples square(192 * 8), clicks(192 * 8, 0), dc(192 * 8, 32767);
  for (size_t n = 0; n < square.size(); ++n) square[n] = (n / 9) % 2 ? 32767 : -32768;
  for (size_t n = 0; n < clicks.size(); n += 97) clicks[n] = -32768;
  for (const Samples* x : {&square, &clicks, &dc}) {
    testing::internal::CaptureStdout();
    Bytes frames;
    ASSERT_EQ(ClpEncodeFrames(x->data(), x->size(), 3, &frames), 1);
    const Samples y = Decode(frames, 3, x->size());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(y.size(), x->size());
  }
}

}  // namespace
