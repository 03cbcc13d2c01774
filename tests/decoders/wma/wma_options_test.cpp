// The decoder's output options through the file decoder interface: output
// rates against ffmpeg's decoding resampled by sox, wide PCM against
// ffmpeg's float decoding, and dynamic range control.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "decoders/wma/wma_rate_converter.h"
#include "decoders/wma/wma_reader.h"
#include "tests/decoders/wma/wma_test_support.h"
#include "tests/support/test_support.h"

using namespace tn_wma;
using namespace wma_test;

namespace {

double Snr(const std::vector<double>& ours, const std::vector<double>& ref) {
  double s = 0, e = 0;
  for (size_t i = 0; i < std::min(ours.size(), ref.size()); ++i) {
    s += ref[i] * ref[i];
    e += (ref[i] - ours[i]) * (ref[i] - ours[i]);
  }
  return e > 0 ? 10 * std::log10(s / e) : 300.0;
}

struct S_RateCase {
  const char* codec;
  int channels;
  int rate;
  const char* bitrate;
  uint16_t flags;
  uint32_t rate_argument;
  uint32_t expected_rate;
  uint32_t decode_rate;  // the rate the spectrum is decoded at
  double reached;  // SNR (dB) when the table was last checked
};

// Half-rate decoding back up to the stream's rate (0x0010) reaches less:
// ffmpeg's decoding keeps the coding noise above the half rate's Nyquist
// frequency, ours has none there.
const S_RateCase kRateCases[] = {
    {"wmav2", 2, 44100, "128k", 0x0004, 22050, 22050, 44100, 73.7},
    {"wmav2", 2, 44100, "128k", 0x0004, 48000, 48000, 44100, 71.2},
    {"wmav2", 2, 32000, "96k", 0x0004, 0, 22050, 32000, 70.8},  // a 32 kHz stream's default
    {"wmav1", 1, 44100, "64k", 0x0004, 11111, 11111, 44100, 70.8},
    {"wmav1", 2, 22050, "64k", 0x0004, 8000, 8000, 22050, 66.2},
    {"wmav2", 1, 8000, "32k", 0x0004, 48000, 48000, 8000, 76.1},
    {"wmav2", 2, 44100, "128k", 0x0010, 0, 44100, 22050, 52.3},
    {"wmav2", 2, 44100, "128k", 0x0008, 0, 22050, 22050, 71.3},
    {"wmav1", 1, 11025, "32k", 0x0008, 0, 5512, 5512, 63.5},  // from a synthesis at 5512.5 Hz
    {"wmav2", 2, 48000, "128k", 0x0014, 32000, 32000, 24000, 52.1},
    {"wmav2", 1, 22050, "64k", 0x0020, 0, 44100, 22050, 80.8},
    {"wmav2", 2, 48000, "128k", 0x0084, 96000, 48000, 48000, 83.4},
};

TEST(WmaOutputRate, EachRateOptionMatchesFfmpegResampledBySox) {
  TN_REQUIRE_TOOL("ffmpeg");
  TN_REQUIRE_TOOL("sox");
  tn_test::TempDir dir;
  for (const S_RateCase& c : kRateCases) {
    std::ostringstream label;
    label << c.codec << " " << c.channels << "ch " << c.rate << " Hz, options 0x" << std::hex << c.flags << std::dec
          << " rate " << c.rate_argument;
    SCOPED_TRACE(label.str());
    // Material below 0.8 of the lower Nyquist frequency.
    const double top = 0.4 * std::min(c.decode_rate, c.expected_rate);
    ASSERT_TRUE(EncodeWmaSamples(dir.path(), "r", c.codec, c.rate, c.channels, c.bitrate,
                                 MakeBandSignal(c.rate, c.channels, 1.0, top)));
    const std::string wma = dir.file("r.wma");
    S_ReaderRun run = DecodeThroughReader(wma, c.flags, 0, c.rate_argument);
    ASSERT_EQ(run.init, 0);
    EXPECT_EQ(run.end, kWmaEnd);
    EXPECT_EQ(run.rate, c.expected_rate);
    EXPECT_EQ(run.channels, static_cast<uint32_t>(c.channels));
    EXPECT_EQ(run.bits, 16u);
    std::vector<double> ref = FfmpegSoxDecode(wma, static_cast<int>(c.expected_rate), dir.file("ref.f32"));
    ASSERT_FALSE(ref.empty());
    EXPECT_EQ(run.samples.size(), ref.size());
    const double snr = Snr(run.samples, ref);
    EXPECT_GE(snr, 40.0);
    std::printf("[ figure ] %s: SNR %.1f dB (%.1f when last checked)\n", label.str().c_str(), snr, c.reached);
  }
}

}  // namespace

// Options that keep the stream's own format deliver plain decoding; those
// the decoder cannot honour fail init with the core's code.
TEST(WmaOutputRate, OptionsKeepingTheFormatChangeNothingAndOthersAreRefused) {
  TN_REQUIRE_TOOL("ffmpeg");
  tn_test::TempDir dir;
  ASSERT_TRUE(EncodeWma(dir.path(), "s", "wmav2", 44100, 2, "128k", 0.5));
  const std::string wma = dir.file("s.wma");
  S_ReaderRun plain = DecodeThroughReader(wma, 0);
  ASSERT_EQ(plain.init, 0);
  ASSERT_FALSE(plain.pcm.empty());
  struct S_Same {
    uint16_t flags;
    uint32_t rate;
  } same[] = {{0x0001, 0}, {0x0040, 0}, {0x0080, 0}, {0x00A0, 0}, {0x0004, 44100}, {0x0084, 88200}};
  for (const S_Same& c : same) {
    SCOPED_TRACE(c.flags);
    S_ReaderRun run = DecodeThroughReader(wma, c.flags, 0, c.rate);
    ASSERT_EQ(run.init, 0);
    EXPECT_EQ(run.rate, 44100u);
    EXPECT_EQ(run.pcm, plain.pcm);
  }
  const int unsupported = static_cast<int>(kCoreUnsupported);
  struct S_Refused {
    const char* what;
    uint16_t flags;
    uint32_t rate, bits;
    int64_t mask;
  } refused[] = {
      {"fold-down", 0x0100, 0, 0, -1},
      {"another channel mask", 0x0001, 0, 0, 4},
      {"more than 6 times the rate", 0x0004, 264601, 0, -1},
      {"less than a quarter of the rate", 0x0004, 11024, 0, -1},
      {"a quarter of the half rate", 0x0014, 5512, 0, -1},
      {"a doubled rate past 32 bits", 0x0024, 0x80000000u + 22050, 0, -1},
      {"32-bit samples in 4 bytes", 0, 0, 32, -1},
  };
  for (const S_Refused& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeThroughReader(wma, c.flags, 0, c.rate, c.bits, c.mask).init, unsupported);
  }
}

namespace {

// 24- and 20-bit PCM come from the decoder's own precision: against ffmpeg's
// float decoding they are only as far off as their rounding (reached: 129.8
// and 107.5 dB; 16-bit values shifted up would stay at 83.4).
TEST(WmaWidePcm, TwentyFourBitsMatchFfmpegFloat) {
  TN_REQUIRE_TOOL("ffmpeg");
  tn_test::TempDir dir;
  struct S_Case {
    const char* codec;
    int channels;
    int rate;
    const char* bitrate;
  } cases[] = {
      {"wmav1", 1, 8000, "24k"}, {"wmav1", 2, 44100, "128k"}, {"wmav2", 1, 48000, "64k"},
      {"wmav2", 2, 32000, "96k"}, {"wmav2", 2, 44100, "128k"},
  };
  for (const auto& c : cases) {
    std::ostringstream label;
    label << c.codec << " " << c.channels << "ch " << c.rate << " Hz " << c.bitrate;
    SCOPED_TRACE(label.str());
    ASSERT_TRUE(EncodeWma(dir.path(), "w", c.codec, c.rate, c.channels, c.bitrate));
    const std::string wma = dir.file("w.wma");
    std::vector<double> ref = FfmpegDecode(wma, dir.file("ref.f32"));
    for (uint32_t bits : {24u, 20u}) {
      S_ReaderRun run = DecodeThroughReader(wma, 0, 0, 0, bits);
      ASSERT_EQ(run.init, 0);
      EXPECT_EQ(run.bits, bits);
      EXPECT_EQ(run.bytes, 3u);
      EXPECT_EQ(run.samples.size(), ref.size());
      const double snr = Snr(run.samples, ref);
      EXPECT_GE(snr, 100.0);
      std::printf("[ figure ] %s %u bits: SNR %.1f dB\n", label.str().c_str(), bits, snr);
      if (bits == 20) {
        // Left-justified in their three bytes.
        bool low_clear = true;
        for (size_t i = 0; i < run.pcm.size(); i += 3) low_clear &= (run.pcm[i] & 0x0F) == 0;
        EXPECT_TRUE(low_clear);
      }
    }
    // The stream's own width asked for by name is the plain decoding.
    EXPECT_EQ(DecodeThroughReader(wma, 0, 0, 0, 16).pcm, DecodeThroughReader(wma, 0).pcm);
  }
}

}  // namespace

namespace {

// Least-squares amplitude of a sinusoid of frequency f (cycles per sample)
// in y, and the rms of what remains.
void FitTone(const std::vector<double>& y, size_t from, size_t to, double f, double* amplitude, double* rest) {
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (size_t j = from; j < to; ++j) {
    const double s = std::sin(2 * M_PI * f * j), c = std::cos(2 * M_PI * f * j);
    ss += s * s, cc += c * c, sc += s * c, ys += y[j] * s, yc += y[j] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double e = 0;
  for (size_t j = from; j < to; ++j) {
    const double d = y[j] - a * std::sin(2 * M_PI * f * j) - b * std::cos(2 * M_PI * f * j);
    e += d * d;
  }
  *amplitude = std::hypot(a, b);
  *rest = std::sqrt(e / (to - from));
}

// A tone of frequency f (cycles per input sample) through the converter.
std::vector<double> Convert(C_WmaRateConverter& conv, double f, size_t in_frames) {
  std::vector<float> x(in_frames);
  for (size_t k = 0; k < in_frames; ++k) x[k] = static_cast<float>(10000.0 * std::sin(2 * M_PI * f * k));
  std::vector<double> y;
  std::vector<float> out(4096);
  float* o[1] = {out.data()};
  for (size_t at = 0; at < in_frames; at += 1024) {
    const float* in[1] = {x.data() + at};
    EXPECT_TRUE(conv.Push(in, static_cast<uint32_t>(std::min<size_t>(1024, in_frames - at))));
    while (uint32_t n = std::min<uint32_t>(conv.Available(), 4096)) {
      conv.Pull(o, n);
      y.insert(y.end(), out.begin(), out.begin() + n);
    }
  }
  conv.Finish();
  while (uint32_t n = std::min<uint32_t>(conv.Available(), 4096)) {
    conv.Pull(o, n);
    y.insert(y.end(), out.begin(), out.begin() + n);
  }
  return y;
}

TEST(WmaRateConverter, PassBandFlatAndStopBandBelowNinetyDecibels) {
  struct S_Ratio {
    uint32_t up, down;
    double offset;
  } ratios[] = {{2, 1, 0}, {1, 4, 0}, {160, 147, 0}, {147, 160, 0}, {11111, 44100, 0}, {1, 1, -0.25},
                {6, 1, 0}, {11024, 11025, 0}, {640, 441, -0.25}, {320, 1323, 0}};
  for (const S_Ratio& r : ratios) {
    SCOPED_TRACE(std::to_string(r.up) + "/" + std::to_string(r.down) + " offset " + std::to_string(r.offset));
    C_WmaRateConverter conv;
    ASSERT_TRUE(conv.Init(r.up, r.down, r.offset, 1, 1024));
    const double ratio = static_cast<double>(r.up) / r.down;
    const double nyquist = 0.5 * std::min(1.0, ratio);  // the lower one, cycles per input sample
    const size_t in_frames = 60000;
    double worst_gain = 0, worst_rest = -300, worst_stop = -300;
    for (double at : {0.02, 0.3, 0.6, 0.9}) {
      const double f = at * nyquist;
      std::vector<double> y = Convert(conv, f, in_frames);
      conv.Reset();
      EXPECT_EQ(y.size(), static_cast<size_t>(std::floor(in_frames * ratio + 0.5)));
      // The output's sample j stands for input position j / ratio + offset.
      const double fo = f / ratio;
      const size_t edge = static_cast<size_t>(conv.Taps() * std::max(1.0, ratio)) + 8;
      double amplitude, rest;
      FitTone(y, edge, y.size() - edge, fo, &amplitude, &rest);
      worst_gain = std::max(worst_gain, std::fabs(20 * std::log10(amplitude / 10000.0)));
      worst_rest = std::max(worst_rest, 20 * std::log10(rest * std::sqrt(2.0) / 10000.0));
    }
    // From the lower Nyquist frequency up to the input's: nothing may come
    // through.
    if (ratio < 1) {
      for (double at : {0.0, 0.3, 0.7, 0.98}) {
        std::vector<double> y = Convert(conv, nyquist + at * (0.5 - nyquist), in_frames);
        conv.Reset();
        const size_t edge = static_cast<size_t>(conv.Taps()) + 8;
        double e = 0;
        for (size_t j = edge; j < y.size() - edge; ++j) e += y[j] * y[j];
        worst_stop = std::max(worst_stop, 20 * std::log10(std::sqrt(2 * e / (y.size() - 2 * edge)) / 10000.0));
      }
    }
    EXPECT_LE(worst_gain, 0.1);
    EXPECT_LE(worst_rest, -90.0);
    EXPECT_LE(worst_stop, -90.0);
    std::printf("[ figure ] %u/%u%s: %d taps, %s %u phases; pass band within %.5f dB, rest %.1f dB", r.up, r.down,
                r.offset ? " (shifted)" : "", conv.Taps(), conv.Interpolated() ? "interpolated" : "exact", conv.Phases(),
                worst_gain, worst_rest);
    if (ratio < 1) std::printf(", stop band %.1f dB", worst_stop);
    std::printf("\n");
  }
}

}  // namespace

namespace {

double RmsDb(const std::vector<double>& x, size_t from, size_t to) {
  double e = 0;
  for (size_t i = from; i < to; ++i) e += x[i] * x[i];
  return 10 * std::log10(e / (to - from));
}

// Three steady tones at -30, -18 and -6 dBFS, in a stream whose range
// control values (written by ffmpeg as extended content description) put
// the average reference at -30 dBFS, its target at -18, and both peaks at
// -6. The law then lifts the quietest tone by 12 dB, the middle one by 6
// and leaves the loudest alone; setting 1 does half as much.
TEST(WmaRangeControl, GainFollowsTheLawAndSettingZeroChangesNothing) {
  TN_REQUIRE_TOOL("ffmpeg");
  tn_test::TempDir dir;
  const int rate = 44100;
  const double seconds = 0.8;
  const double levels[3] = {-30, -18, -6};
  std::vector<int16_t> tones;
  for (double level : levels) {
    const double a = 32768.0 * std::pow(10.0, level / 20);
    for (int i = 0; i < seconds * rate; ++i)
      tones.push_back(static_cast<int16_t>(std::lround(a * std::sin(2 * M_PI * 1000.0 * i / rate))));
  }
  const std::string values =
      "-metadata WM/WMADRCPeakReference=16423 -metadata WM/WMADRCAverageReference=1036 "
      "-metadata WM/WMADRCPeakTarget=16423 -metadata WM/WMADRCAverageTarget=4125";
  ASSERT_TRUE(EncodeWmaSamples(dir.path(), "drc", "wmav2", rate, 1, "128k", tones, values));
  ASSERT_TRUE(EncodeWmaSamples(dir.path(), "plain", "wmav2", rate, 1, "128k", tones));
  const std::string drc = dir.file("drc.wma"), plain = dir.file("plain.wma");

  S_ReaderRun base = DecodeThroughReader(drc, 0);
  ASSERT_EQ(base.init, 0);
  // Setting 0, and a stream without the values, decode as without the option.
  EXPECT_EQ(DecodeThroughReader(drc, 0x0002, 0).pcm, base.pcm);
  EXPECT_EQ(DecodeThroughReader(plain, 0x0002, 2).pcm, DecodeThroughReader(plain, 0).pcm);
  EXPECT_EQ(DecodeThroughReader(drc, 0x0002, 3).init, static_cast<int>(kCoreUnsupported));

  for (int setting : {1, 2}) {
    SCOPED_TRACE(setting);
    S_ReaderRun run = DecodeThroughReader(drc, 0x0002, static_cast<uint16_t>(setting));
    ASSERT_EQ(run.init, 0);
    ASSERT_EQ(run.samples.size(), base.samples.size());
    for (int k = 0; k < 3; ++k) {
      // After the level has settled, before the next tone begins.
      const size_t from = static_cast<size_t>((k * seconds + 0.3) * rate), to = static_cast<size_t>(((k + 1) * seconds - 0.05) * rate);
      const double gain = RmsDb(run.samples, from, to) - RmsDb(base.samples, from, to);
      const double law = (levels[k] < -6 ? (-6 - levels[k]) / 2 : 0) * setting / 2;
      EXPECT_NEAR(gain, law, 0.2) << "tone at " << levels[k] << " dBFS";
      std::printf("[ figure ] setting %d, tone at %.0f dBFS: gain %.2f dB (law %.1f)\n", setting, levels[k], gain, law);
    }
  }
}

}  // namespace
