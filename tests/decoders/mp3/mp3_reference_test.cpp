// Our decoding of lame-made files against independent decoders.
//
// Length and alignment follow `mpg123 --no-gapless`: no gapless trimming, the
// encoder delay stays, and lame's Info frame decodes as one frame of silence
// (mpg123 skips it where it recognises it, so ours is then one frame longer
// and otherwise sample-aligned). Accuracy is measured against a 32-bit float
// decoding (ffmpeg with its gapless skipping off; mpg123 for 24 kHz, where
// ffmpeg's long-block band widths differ from the standard's, and for free
// format, which ffmpeg does not take), in LSB of 16-bit output, skipping
// samples beyond 16-bit full scale. A perfect 16-bit decoder sits at
// 1/sqrt(12) = 0.289 LSB RMS.
//
// Figures reached (RMS / max error in LSB against the float reference;
// every case is also within 1 LSB of mpg123's own 16-bit output):
//
//   case               reference  RMS     max
//   mpeg1_44k_joint    ffmpeg     0.289   0.70
//   mpeg1_48k_stereo   ffmpeg     0.288   0.69
//   mpeg1_32k_mono     ffmpeg     0.289   0.57
//   mpeg1_44k_dual     ffmpeg     0.289   0.74
//   mpeg1_44k_vbr      ffmpeg     0.288   0.73
//   mpeg1_44k_crc      ffmpeg     0.289   0.55
//   mpeg1_44k_free     mpg123     0.290   0.83
//   mpeg1_32k_free640  mpg123     0.289   0.86
//   mpeg1_44k_clicks   ffmpeg     0.288   0.71
//   mpeg1_44k_clip     ffmpeg     0.291   0.98
//   mpeg2_22k_stereo   ffmpeg     0.289   0.69
//   mpeg2_24k_stereo   mpg123     0.289   0.65
//   mpeg2_16k_mono     ffmpeg     0.289   0.55
//   mpeg2_22k_clicks   ffmpeg     0.287   0.76
//   mpeg25_11k_mono    ffmpeg     0.290   0.74
//   mpeg25_12k_stereo  ffmpeg     0.288   0.77
//   mpeg25_8k_mono     ffmpeg     0.289   0.56
//   mpeg25_8k_clicks   ffmpeg     0.285   0.55
//
// (Measured on 1.5 s signals; the test prints the figures of each run.)
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/decoders/mp3/mp3_test_support.h"

using namespace mp3_test;

namespace {

// Our samples from offset on against a float reference: within the rounding
// to 16 bits (RMS below 0.5 LSB, no sample off by more than 2).
void ExpectCloseToReference(const char* name, bool mpg123, const std::vector<int16_t>& ours, size_t offset,
                            const std::vector<float>& ref) {
  const S_Error e = Compare(ours, offset, ref);
  std::printf("%-18s %-7s RMS %.3f max %.2f LSB (%zu samples)\n", name, mpg123 ? "mpg123" : "ffmpeg", e.rms, e.max,
              e.compared);
  EXPECT_GT(e.compared, ref.size() / 2);
  EXPECT_LT(e.rms, 0.5);
  EXPECT_LE(e.max, 2.0);
}

struct S_Case {
  const char* name;
  int rate;
  int channels;
  Signal signal;
  const char* lame;
  bool mpg123Reference;  // float reference from mpg123 instead of ffmpeg
};

const S_Case kCases[] = {
    {"mpeg1_44k_joint", 44100, 2, Signal::kMusic, "-b 128", false},
    {"mpeg1_48k_stereo", 48000, 2, Signal::kNoise, "-b 160 -m s", false},
    {"mpeg1_32k_mono", 32000, 1, Signal::kTone, "-b 64", false},
    {"mpeg1_44k_dual", 44100, 2, Signal::kMusic, "-b 192 -m d", false},
    {"mpeg1_44k_vbr", 44100, 2, Signal::kNoise, "-V 2", false},
    {"mpeg1_44k_crc", 44100, 2, Signal::kTone, "-b 128 -p", false},
    {"mpeg1_44k_free", 44100, 2, Signal::kMusic, "--freeformat -b 400", true},
    // The largest frames: 2880 bytes each, more than the old 1940-byte reservoir.
    {"mpeg1_32k_free640", 32000, 2, Signal::kNoise, "--freeformat -b 640", true},
    {"mpeg1_44k_clicks", 44100, 2, Signal::kClicks, "-b 128", false},
    {"mpeg1_44k_clip", 44100, 2, Signal::kClipped, "-b 320", false},
    {"mpeg2_22k_stereo", 22050, 2, Signal::kMusic, "-b 64", false},
    {"mpeg2_24k_stereo", 24000, 2, Signal::kNoise, "-b 64", true},
    {"mpeg2_16k_mono", 16000, 1, Signal::kTone, "-b 32", false},
    {"mpeg2_22k_clicks", 22050, 2, Signal::kClicks, "-b 96", false},
    {"mpeg25_11k_mono", 11025, 1, Signal::kNoise, "-b 32", false},
    {"mpeg25_12k_stereo", 12000, 2, Signal::kMusic, "-b 48", false},
    {"mpeg25_8k_mono", 8000, 1, Signal::kTone, "-b 16", false},
    {"mpeg25_8k_clicks", 8000, 1, Signal::kClicks, "-b 24", false},
};

class Mp3Reference : public ::testing::TestWithParam<S_Case> {};

TEST_P(Mp3Reference, MatchesIndependentDecoders) {
  TN_REQUIRE_TOOL("lame");
  TN_REQUIRE_TOOL("mpg123");
  const S_Case& c = GetParam();
  if (!c.mpg123Reference) TN_REQUIRE_TOOL("ffmpeg");
  tn_test::TempDir dir;
  const std::string mp3 = dir.file("in.mp3");
  ASSERT_TRUE(EncodeWithLame(dir.file("in.wav"), mp3, MakeSignal(c.signal, c.rate, c.channels, 1.5), c.rate,
                             c.channels, c.lame));
  // The references run side by side.
  const std::string q = tn_test::Quote(mp3);
  std::string script = "mpg123 -q --no-gapless -s " + q + " > " + tn_test::Quote(dir.file("mpg.s16")) + " 2>/dev/null & ";
  if (c.mpg123Reference)
    script += "mpg123 -q --no-gapless -e f32 -s " + q + " > " + tn_test::Quote(dir.file("ref.f32")) + " 2>/dev/null & ";
  else
    script += "ffmpeg -nostdin -loglevel error -y -flags2 +skip_manual -i " + q +
              " -f f32le -acodec pcm_f32le " + tn_test::Quote(dir.file("ref.f32")) + " & ";
  script += "wait";
  ASSERT_EQ(tn_test::Run(script), 0);

  const S_Wav ours = Decode(mp3, dir.file("ours.wav"));
  ASSERT_TRUE(ours.ok);
  EXPECT_EQ(ours.rate, c.rate);
  EXPECT_EQ(ours.channels, c.channels);
  const std::vector<int16_t> mpg = ReadS16(dir.file("mpg.s16"));
  const std::vector<float> ref = ReadF32(dir.file("ref.f32"));
  ASSERT_FALSE(mpg.empty());
  ASSERT_FALSE(ref.empty());

  // Same length as mpg123, or one frame longer where it skipped the Info frame.
  const size_t frameValues = static_cast<size_t>(c.rate >= 32000 ? 1152 : 576) * c.channels;
  ASSERT_GE(ours.samples.size(), mpg.size());
  const size_t offset = ours.samples.size() - mpg.size();
  EXPECT_TRUE(offset == 0 || offset == frameValues) << "length difference " << offset;
  for (size_t i = 0; i < offset; ++i) ASSERT_EQ(ours.samples[i], 0) << "Info frame not silent";
  // Sample alignment: mpg123's own 16-bit rounding differs by at most 1.
  int maxDiff = 0;
  for (size_t i = 0; i < mpg.size(); ++i) maxDiff = std::max(maxDiff, std::abs(ours.samples[offset + i] - mpg[i]));
  EXPECT_LE(maxDiff, 2);

  ASSERT_EQ(ours.samples.size() - ref.size(), offset);
  ExpectCloseToReference(c.name, c.mpg123Reference, ours.samples, offset, ref);
}

INSTANTIATE_TEST_SUITE_P(Mp3Lame, Mp3Reference, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<S_Case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Crafted joint-stereo streams that lame never writes: intensity stereo with
// and without mid/side, short and mixed blocks (data/*.mp3, made by a small
// frame writer: legal frames, no reservoir, random spectra and positions).
// They avoid the spots where ffmpeg and mpg123 disagree with each other: a
// short block right after a mixed one, and MPEG-2 intensity positions at
// the largest value of their bit length. ffmpeg's MPEG-2 intensity with
// mid/side differs from mpg123's, so that case takes mpg123.
//
// Figures reached (RMS / max error in LSB against the float reference):
//
//   case               reference  RMS     max
//   is_mpeg1_long      ffmpeg     0.287   0.58
//   ms_is_mpeg1_short  ffmpeg     0.288   0.64
//   ms_is_mpeg1_mixed  ffmpeg     0.288   0.57
//   mixed_mpeg2        ffmpeg     0.288   0.68
//   ms_is_mpeg2_long   mpg123     0.286   0.64
struct S_CraftedCase {
  const char* name;
  int rate;
  bool mpg123Reference;
};

const S_CraftedCase kCrafted[] = {
    {"is_mpeg1_long", 44100, false},      // intensity only, long/start/stop blocks
    {"ms_is_mpeg1_short", 44100, false},  // intensity and mid/side, short blocks
    {"ms_is_mpeg1_mixed", 48000, false},  // intensity and mid/side, mixed and short blocks
    {"mixed_mpeg2", 22050, false},        // mixed blocks, left/right
    {"ms_is_mpeg2_long", 22050, true},    // intensity and mid/side, empty top partitions
};

class Mp3Crafted : public ::testing::TestWithParam<S_CraftedCase> {};

TEST_P(Mp3Crafted, MatchesIndependentDecoder) {
  const S_CraftedCase& c = GetParam();
  if (c.mpg123Reference) {
    TN_REQUIRE_TOOL("mpg123");
  } else {
    TN_REQUIRE_TOOL("ffmpeg");
  }
  tn_test::TempDir dir;
  const std::string mp3 = tn_test::SourceDir() + "/tests/decoders/mp3/data/" + c.name + ".mp3";
  const std::string ref = dir.file("ref.f32");
  const std::string q = tn_test::Quote(mp3);
  if (c.mpg123Reference)
    ASSERT_EQ(tn_test::Run("mpg123 -q --no-gapless -e f32 -s " + q + " > " + tn_test::Quote(ref) + " 2>/dev/null"), 0);
  else
    ASSERT_EQ(tn_test::Run("ffmpeg -nostdin -loglevel error -y -flags2 +skip_manual -i " + q +
                           " -f f32le -acodec pcm_f32le " + tn_test::Quote(ref)),
              0);
  const S_Wav ours = Decode(mp3, dir.file("ours.wav"));
  ASSERT_TRUE(ours.ok);
  EXPECT_EQ(ours.rate, c.rate);
  EXPECT_EQ(ours.channels, 2);
  const std::vector<float> want = ReadF32(ref);
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(ours.samples.size(), want.size());
  ExpectCloseToReference(c.name, c.mpg123Reference, ours.samples, 0, want);
}

INSTANTIATE_TEST_SUITE_P(Mp3Crafted, Mp3Crafted, ::testing::ValuesIn(kCrafted),
                         [](const ::testing::TestParamInfo<S_CraftedCase>& i) { return std::string(i.param.name); });

}  // namespace
