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
#include <ostream>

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

// Cases print as their names: stable, short test listings.
void PrintTo(const S_Case& c, std::ostream* os) { *os << c.name; }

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
// and without mid/side, short and mixed blocks, at every MPEG-2 and
// MPEG-2.5 rate (data/*.mp3: legal frames, no reservoir, random spectra,
// scale factors and positions; the lsf_is_* streams come from
// data/make_lsf_intensity.py). Where ffmpeg and mpg123 read a stream alike
// we match both; where they part, the standard decides and we match the
// one that follows it:
// - MPEG-2 intensity positions: mpg123 takes 7 as "not intensity-coded" in
//   fields of every width, ffmpeg 16 and more, the standard the largest
//   value of the field. Streams in use need the largest 1-, 2- and 4-bit
//   values and the empty field's 0 read as positions, as both read them;
//   the largest 3-bit value (7) marks a band, as in mpg123, and so does the
//   largest 5-bit value (31), as in ffmpeg; 7 in wider fields and 16 to 30
//   are positions.
// - mpg123 codes the top short band in intensity even where the right
//   channel has values in it, and takes other positions in MPEG-2 mixed
//   blocks; ffmpeg follows the standard there.
//
// Figures reached (RMS / max error in LSB against the float reference):
//
//   case                 reference  RMS     max
//   is_mpeg1_long        both       0.287   0.58
//   ms_is_mpeg1_short    both       0.288   0.64
//   ms_is_mpeg1_mixed    both       0.288   0.57
//   mixed_mpeg2          both       0.288   0.68
//   ms_is_mpeg2_long     mpg123     0.286   0.64
//   lsf_is_22k_long      both       0.288   0.62
//   lsf_is_24k_short     both       0.287   0.61
//   lsf_is_16k_short     both       0.289   0.60
//   lsf_is_11k_short     both       0.287   0.57
//   lsf_is_8k_long       both       0.288   0.63
//   lsf_is_16k_pos7      mpg123     0.289   0.63
//   lsf_is_22k_pos16     mpg123     0.285   0.62
//   lsf_is_22k_pos7of4   ffmpeg     0.288   0.66
//   lsf_is_24k_pos31     ffmpeg     0.289   0.57
//   lsf_is_24k_top       ffmpeg     0.286   0.67
//   lsf_is_16k_mixed     ffmpeg     0.288   0.62
enum class E_Ref { kBoth, kMpg123, kFfmpeg };

struct S_CraftedCase {
  const char* name;
  int rate;
  E_Ref reference;
};

void PrintTo(const S_CraftedCase& c, std::ostream* os) { *os << c.name; }

const S_CraftedCase kCrafted[] = {
    {"is_mpeg1_long", 44100, E_Ref::kBoth},       // intensity only, long/start/stop blocks
    {"ms_is_mpeg1_short", 44100, E_Ref::kBoth},   // intensity and mid/side, short blocks
    {"ms_is_mpeg1_mixed", 48000, E_Ref::kBoth},   // intensity and mid/side, mixed and short blocks
    {"mixed_mpeg2", 22050, E_Ref::kBoth},         // mixed blocks, left/right
    {"ms_is_mpeg2_long", 22050, E_Ref::kMpg123},  // 5-bit positions of 16 and more, empty top partitions
    {"lsf_is_22k_long", 22050, E_Ref::kBoth},     // largest 1-, 2- and 4-bit positions, both intensity scales
    {"lsf_is_24k_short", 24000, E_Ref::kBoth},    // short blocks: intensity from its own band in each window
    {"lsf_is_16k_short", 16000, E_Ref::kBoth},
    {"lsf_is_11k_short", 11025, E_Ref::kBoth},    // MPEG-2.5, intensity without mid/side
    {"lsf_is_8k_long", 8000, E_Ref::kBoth},       // MPEG-2.5, intensity with mid/side
    {"lsf_is_16k_pos7", 16000, E_Ref::kMpg123},   // 3-bit positions of 7
    {"lsf_is_22k_pos16", 22050, E_Ref::kMpg123},  // 5-bit positions from 16 to 30
    {"lsf_is_22k_pos7of4", 22050, E_Ref::kFfmpeg},  // 4-bit positions of 7
    {"lsf_is_24k_pos31", 24000, E_Ref::kFfmpeg},  // 5-bit positions of 31
    {"lsf_is_24k_top", 24000, E_Ref::kFfmpeg},    // right-channel values in the top band
    {"lsf_is_16k_mixed", 16000, E_Ref::kFfmpeg},  // mixed blocks, intensity from long and short bands
};

class Mp3Crafted : public ::testing::TestWithParam<S_CraftedCase> {};

TEST_P(Mp3Crafted, MatchesIndependentDecoders) {
  const S_CraftedCase& c = GetParam();
  if (c.reference != E_Ref::kFfmpeg) TN_REQUIRE_TOOL("mpg123");
  if (c.reference != E_Ref::kMpg123) TN_REQUIRE_TOOL("ffmpeg");
  tn_test::TempDir dir;
  const std::string mp3 = tn_test::SourceDir() + "/tests/decoders/mp3/data/" + c.name + ".mp3";
  const S_Wav ours = Decode(mp3, dir.file("ours.wav"));
  ASSERT_TRUE(ours.ok);
  EXPECT_EQ(ours.rate, c.rate);
  EXPECT_EQ(ours.channels, 2);
  for (const bool mpg123 : {true, false}) {
    if (c.reference == (mpg123 ? E_Ref::kFfmpeg : E_Ref::kMpg123)) continue;
    const std::vector<float> want =
        mpg123 ? DecodeWithMpg123(mp3, dir.file("ref.f32")) : DecodeWithFfmpeg(mp3, dir.file("ref.f32"));
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(ours.samples.size(), want.size());
    ExpectCloseToReference(c.name, mpg123, ours.samples, 0, want);
  }
}

INSTANTIATE_TEST_SUITE_P(Mp3Crafted, Mp3Crafted, ::testing::ValuesIn(kCrafted),
                         [](const ::testing::TestParamInfo<S_CraftedCase>& i) { return std::string(i.param.name); });

// A real MPEG-2 intensity-stereo stream from Debian (24 kHz, mid/side and
// intensity, nearly every frame with an all-intensity right channel of
// 1-bit positions). The references part only where ffmpeg's 24 kHz
// long-band edge (330) differs from the standard's (332), which mpg123 and
// we follow: where they agree we match both, and mpg123 everywhere.
//
// Figures reached: 0.289 RMS / 0.81 max LSB against mpg123 over the whole
// stream and on the 513 of 597 frames where ffmpeg agrees with it; 0.318 /
// 1.48 against ffmpeg there.
TEST(Mp3DebianStreams, IntensityStereoAt24kMatchesReferences) {
  TN_REQUIRE_TOOL("mpg123");
  TN_REQUIRE_TOOL("ffmpeg");
  const std::string mp3 = DebianPackageFile("libjs-jsxc", "usr/share/libjs-jsxc/sound/Rotary-Phone6.mp3");
  if (mp3.empty()) GTEST_SKIP() << "libjs-jsxc cannot be downloaded here";
  tn_test::TempDir dir;
  const S_Wav ours = Decode(mp3, dir.file("ours.wav"));
  ASSERT_TRUE(ours.ok);
  ASSERT_EQ(ours.rate, 24000);
  ASSERT_EQ(ours.channels, 2);
  const std::vector<float> mpg = DecodeWithMpg123(mp3, dir.file("mpg.f32"));
  const std::vector<float> ff = DecodeWithFfmpeg(mp3, dir.file("ff.f32"));
  ASSERT_EQ(ours.samples.size(), mpg.size());
  ASSERT_EQ(ours.samples.size(), ff.size());

  const S_AgreedError agreed = CompareWhereReferencesAgree(ours.samples, mpg, ff, 576 * 2);
  std::printf("Rotary-Phone6: %zu of %zu frames agreed; mpg123 RMS %.3f max %.2f, ffmpeg RMS %.3f max %.2f LSB\n",
              agreed.agreedFrames, agreed.frames, agreed.mpg123.rms, agreed.mpg123.max, agreed.ffmpeg.rms,
              agreed.ffmpeg.max);
  EXPECT_GT(agreed.agreedFrames, agreed.frames * 3 / 4);
  EXPECT_LT(agreed.mpg123.rms, 0.5);
  EXPECT_LE(agreed.mpg123.max, 2.0);
  EXPECT_LT(agreed.ffmpeg.rms, 0.5);
  EXPECT_LE(agreed.ffmpeg.max, 2.0);
  ExpectCloseToReference("Rotary-Phone6", true, ours.samples, 0, mpg);

  // The positions pan the low bands: the channels differ.
  size_t differ = 0;
  for (size_t i = 0; i + 1 < ours.samples.size(); i += 2) differ += ours.samples[i] != ours.samples[i + 1];
  EXPECT_GT(differ, ours.samples.size() / 4);
}

}  // namespace
