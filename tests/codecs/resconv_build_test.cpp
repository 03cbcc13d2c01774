// The resource converter's build closes a faded free-frame stream inside the
// frame (steps of 24, then 16, each run padded to an even pair count) and
// adds no padding to four pairs and no zero pairs.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/kv_mdpcm_enc_dec.h"
#include "codecs/mdpcm_codec_free_frame_size.h"
#include "codecs/shaped_frame_encoder.h"
#include "tests/codecs/codec_signals.h"

#if !TN_RESCONV_BUILD
#error "this test checks the resource converter's build"
#endif

namespace {

using Pairs = std::vector<std::pair<int, int>>;

Pairs Encode(const std::vector<uint16_t>& x, int startLevel, int fade) {
  C_MdpcmCodecFreeFrameSize codec;
  const uint32_t n = static_cast<uint32_t>(x.size());
  std::vector<uint8_t> out(C_MdpcmCodecFreeFrameSize::GetEncodedBufferSize(n));
  const uint32_t bytes = codec.Encode(n, x.data(), out.data(), static_cast<uint32_t>(out.size()), startLevel, fade, nullptr);
  Pairs p;
  for (uint32_t i = 0; i + 1 < bytes; i += 2) p.emplace_back(out[i], static_cast<int8_t>(out[i + 1]));
  return p;
}

TEST(ResconvFreeFrame, FadedFrameClosesWithItsOwnRamp) {
  struct Case {
    int startLevel;
    std::vector<uint16_t> samples;
    Pairs pairs;
  } cases[] = {
      // Ends at 2056 (step 16): toward 2032 by 24, pad, then 16 up to 2048, pad.
      {1880, {2040, 100}, {{0, 10}, {0, 1}, {1, -1}, {1, 0}, {0, 1}, {0, 0}}},
      // Ends at 2072 (step 48): 2072 and 2024 would send each other back and
      // forth by two steps of 24; a single step ends the ramp on 2048.
      {1352, {2024, 3000}, {{4, 14}, {4, 1}, {1, -2}, {1, 1}}},
      // Already on 2048: nothing is added.
      {2048, {2048, 2048}, {{0, 0}, {0, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.samples, c.startLevel, 1), c.pairs) << c.startLevel;
  // Without fade-out the same frames end as they are.
  EXPECT_EQ(Encode({2040, 100}, 1880, 0).size(), 2u);
}

TEST(ResconvFreeFrame, FadedSpeechEndsOnSilence) {
  const auto x = codec_test::To12Bit(codec_test::TonesWithGaps(8000));
  C_MdpcmCodecFreeFrameSize codec;
  for (uint32_t n : {1001u, 1500u, 2222u}) {
    std::vector<uint8_t> out(C_MdpcmCodecFreeFrameSize::GetEncodedBufferSize(n));
    const uint32_t bytes = codec.Encode(n, x.data() + 900, out.data(), static_cast<uint32_t>(out.size()), 2048, 1, nullptr);
    ASSERT_GE(bytes, 2 * n);
    EXPECT_EQ(bytes % 4, 0u);  // an even pair count
    std::vector<uint16_t> y(bytes / 2);
    ASSERT_EQ(codec.Decode(out.data(), bytes, y.data(), static_cast<uint32_t>(y.size()), 2048, nullptr), y.size());
    EXPECT_EQ(y.back(), 2048) << n;
  }
}

}  // namespace
