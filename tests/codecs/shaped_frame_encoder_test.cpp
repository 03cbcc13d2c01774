// The look-ahead, flush and coding rules of the noise-shaped frame encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "codecs/kv_mdpcm_enc_dec.h"
#include "codecs/shaped_frame_encoder.h"
#include "tests/codecs/codec_signals.h"

namespace {

// Drives one stateful encoder with small PCM frames and checks which frame comes out of each call
// and how it is coded. Call wraps Encode and returns an S_Frame holding both the flags of that
// call and the frame it gave back, which is usually one queued earlier. Calls within a test
// therefore depend on their order, and an empty input flushes what is still queued.
struct S_Frame {
  int flags = 0, entry = -1, length = 0, mode = 0, auxiliary = 0;
  std::vector<int16_t> codes;
};

class ShapedFrameEncoder : public ::testing::Test {
 protected:
  // The tables are copied because kv is gone when SetUp returns, while each Encode call needs
  // them.
  void SetUp() override {
    C_KVMDPCMEncDec kv(9);
    std::copy(kv.GetScaledThresholds(), kv.GetScaledThresholds() + 16, thresholds);
    std::copy(kv.GetScaledSteps(), kv.GetScaledSteps() + 16, steps);
    encoder.Reset();
  }
  // Mode and auxiliary go in with the new input and come back describing the returned frame, so
  // the values read afterwards need not be the ones passed.
  S_Frame Call(const std::vector<int16_t>& input, int mode = 0, int auxiliary = 0, int bits = 16) {
    S_Frame f;
    f.mode = mode;
    f.auxiliary = auxiliary;
    f.codes.assign(kShapedFrameMaxLength, 0);
    f.flags = encoder.Encode(&f.entry, &f.length, f.codes.data(), static_cast<int>(input.size()),
                             input.empty() ? nullptr : input.data(), &f.mode, &f.auxiliary, thresholds, steps, bits);
    // Without a returned frame the codes become empty, so loops and comparisons never see the
    // unused rest of the buffer.
    f.codes.resize(static_cast<size_t>(f.flags & kShapedFrameReturned ? f.length : 0));
    return f;
  }
  C_ShapedFrameEncoder encoder;
  int16_t thresholds[16];
  int16_t steps[16];
};

TEST_F(ShapedFrameEncoder, ReturnsFramesAfterTheLookAhead) {
  const std::vector<int16_t> frame(64, 100);
  EXPECT_EQ(Call(frame, 0, 11).flags, kShapedInputTaken);  // fill 112
  const S_Frame second = Call(frame, 1, 22);                  // fill 176: the first frame comes out
  EXPECT_EQ(second.flags, kShapedInputTaken | kShapedFrameReturned);
  EXPECT_EQ(second.length, 64);
  EXPECT_EQ(second.mode, 0);        // the mode queued with the first frame
  EXPECT_EQ(second.auxiliary, 0);   // the reconstruction before it
  const S_Frame flushed = Call({});
  EXPECT_EQ(flushed.flags, kShapedFrameReturned);
  EXPECT_EQ(flushed.mode, 1);
  EXPECT_EQ(Call({}).flags, 0);  // only the 48 samples of history are left
}

TEST_F(ShapedFrameEncoder, FlushWithoutInputReturnsNothing) { EXPECT_EQ(Call({}).flags, 0); }

TEST_F(ShapedFrameEncoder, TakesInputOnlyWhenItFits) {
  // With 48 samples of history, 193 more would make 241, one above the 240 that the next call
  // fills exactly.
  EXPECT_EQ(Call(std::vector<int16_t>(193, 0)).flags, 0);
  // A frame of the most the buffer holds is coded at once, without look-ahead.
  const S_Frame f = Call(std::vector<int16_t>(192, 0));
  EXPECT_EQ(f.flags, kShapedInputTaken | kShapedFrameReturned);
  EXPECT_EQ(f.length, 192);
}

TEST_F(ShapedFrameEncoder, SilenceCodesZeroWithTheSmallestStep) {
  Call(std::vector<int16_t>(64, 0));
  const S_Frame f = Call(std::vector<int16_t>(64, 0));
  ASSERT_TRUE(f.flags & kShapedFrameReturned);
  EXPECT_EQ(f.entry, 0);
  EXPECT_EQ(f.codes, std::vector<int16_t>(64, 0));
}

TEST_F(ShapedFrameEncoder, ModeTwoCarriesTheRoundedFirstValue) {
  std::vector<int16_t> ramp(64);
  for (int i = 0; i < 64; ++i) ramp[static_cast<size_t>(i)] = static_cast<int16_t>(3000 + 97 * i);
  Call(ramp, kShapedFrameModeFirstValue, 0, 9);
  const S_Frame f = Call(ramp, kShapedFrameModeFirstValue, 0, 9);
  ASSERT_TRUE(f.flags & kShapedFrameReturned);
  EXPECT_EQ(f.codes[0] % 128, 0);
  // The nearest multiple of 128 to 3000 is 2944, 56 away; rounding costs at most 64, and the rest
  // of the margin is the largest code, 15 steps.
  EXPECT_NEAR(f.codes[0], 3000, 64 + 15 * steps[f.entry]);
  for (size_t k = 1; k < f.codes.size(); ++k) EXPECT_LT(f.codes[k], 32);
  // The next frame reports the reconstruction it starts from.
  const S_Frame next = Call({});
  EXPECT_NE(next.auxiliary, 0);
}

TEST_F(ShapedFrameEncoder, CodesTrackTheInput) {
  const auto tones = codec_test::TonesWithGaps(8000);
  std::vector<int16_t> input(tones.begin() + 700, tones.begin() + 700 + 64 * 20);
  for (auto& v : input) v = static_cast<int16_t>(v / 2);
  std::vector<int> reconstructed;
  int level = 0;
  auto take = [&](const S_Frame& f) {
    if (!(f.flags & kShapedFrameReturned)) return;
    EXPECT_EQ(f.auxiliary, level);
    for (int16_t c : f.codes) {
      // Bit 16 is the sign and the low four bits the size: code 19 lowers the level by 3 steps,
      // code 5 raises it by 5. The level runs on across frames, which is why each frame's
      // auxiliary must equal it.
      level += ((c & 16) ? -(c & 15) : (c & 15)) * steps[f.entry];
      reconstructed.push_back(level);
    }
  };
  for (size_t i = 0; i < input.size(); i += 64) take(Call(std::vector<int16_t>(input.begin() + static_cast<long>(i), input.begin() + static_cast<long>(i) + 64)));
  // The first call only queues, so the last of the 20 frames comes out here; flags of 0 end the
  // loop.
  for (S_Frame f = Call({}); f.flags; f = Call({})) take(f);
  ASSERT_EQ(reconstructed.size(), input.size());
  EXPECT_GT(codec_test::SnrDb(input.data(), reconstructed.data(), input.size(), 0.0), 15.0);
}

}  // namespace
