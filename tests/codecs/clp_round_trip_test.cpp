// The CLP vocoder codes speech (espeak-ng at 8 kHz), tones with silence gaps
// and noise in each mode; the decoded sound must stay above floors fitting a
// code-excited coder of 4.7, 6.7 and 8.7 kbit/s. The figures reached when the
// floors were set are in the table. For scale, sox's GSM 06.10 (13 kbit/s)
// reaches about 9.9 dB SNR on the same speech (printed when sox is there).
// The vocoder's state is one per process: one thread only.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "codecs/clp_vocoder.h"
#include "tests/codecs/codec_signals.h"
#include "tests/support/test_support.h"

namespace {

using Samples = std::vector<int16_t>;

struct S_Quality {
  double snr;     // whole signal
  double segSnr;  // mean over the 192-sample frames with signal, each within -10..40 dB
};

S_Quality Measure(const Samples& x, const Samples& y) {
  S_Quality q{codec_test::SnrDb(x.data(), y.data(), x.size(), 0.0), 0.0};
  double sum = 0.0;
  int frames = 0;
  for (size_t f = 0; f + 192 <= x.size(); f += 192) {
    double s = 0.0, e = 0.0;
    for (size_t n = f; n < f + 192; ++n) {
      s += static_cast<double>(x[n]) * x[n];
      e += (static_cast<double>(x[n]) - y[n]) * (static_cast<double>(x[n]) - y[n]);
    }
    if (s < 192.0 * 100.0 * 100.0) continue;  // below -50 dBFS: a gap
    sum += std::clamp(10.0 * std::log10(s / std::max(e, 1.0)), -10.0, 40.0);
    ++frames;
  }
  q.segSnr = frames ? sum / frames : 0.0;
  return q;
}

S_Quality RoundTrip(const Samples& x, int mode) {
  std::vector<uint8_t> frames;
  EXPECT_EQ(ClpEncodeFrames(x.data(), x.size(), mode, &frames), 1);
  Samples y(x.size() / 192 * 192);
  size_t n = 0;
  EXPECT_EQ(ClpDecodeFrames(frames.data(), frames.size(), mode, y.data(), y.size(), &n), 1);
  EXPECT_EQ(n, y.size());
  return Measure(Samples(x.begin(), x.begin() + static_cast<long>(y.size())), y);
}

enum E_Signal { kSpeech, kTones, kNoise };
const char* const kSignalNames[] = {"speech", "tones", "noise"};

struct S_Floor {
  int mode;
  E_Signal signal;
  double snrFloor, segFloor;  // reached when set: see the comment
};

// Reached when set (SNR / segmental SNR, dB):
//   mode 1: speech 4.56 / 5.08, tones 10.21 / 11.13, noise 0.58 / 0.59
//   mode 2: speech 6.40 / 6.66, tones 11.79 / 13.41, noise 1.17 / 1.17
//   mode 3: speech 7.65 / 7.81, tones 13.19 / 14.95, noise 1.66 / 1.66
const S_Floor kFloors[] = {
    {1, kSpeech, 3.8, 4.2}, {1, kTones, 9.0, 10.0}, {1, kNoise, 0.4, 0.4},
    {2, kSpeech, 5.4, 5.7}, {2, kTones, 10.5, 12.0}, {2, kNoise, 0.9, 0.9},
    {3, kSpeech, 6.6, 6.8}, {3, kTones, 12.0, 13.5}, {3, kNoise, 1.3, 1.3},
};

class ClpRoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!codec_test::ToolAvailable("espeak-ng") || !codec_test::ToolAvailable("sox")) return;
    tn_test::TempDir dir;
    s_haveSpeech = codec_test::MakeSpeech(dir.path(), 8000, kText, &s_speech);
  }
  static constexpr const char* kText = "Please insert two coins. The game begins when the green light flashes.";

  static void Check(E_Signal signal, const Samples& x) {
    for (const S_Floor& f : kFloors) {
      if (f.signal != signal) continue;
      const S_Quality q = RoundTrip(x, f.mode);
      std::printf("mode %d %-7s SNR %5.2f dB (floor %.1f), segmental %5.2f dB (floor %.1f)\n", f.mode,
                  kSignalNames[signal], q.snr, f.snrFloor, q.segSnr, f.segFloor);
      EXPECT_GE(q.snr, f.snrFloor) << "mode " << f.mode << " " << kSignalNames[signal];
      EXPECT_GE(q.segSnr, f.segFloor) << "mode " << f.mode << " " << kSignalNames[signal];
    }
  }

  static bool s_haveSpeech;
  static Samples s_speech;
};

bool ClpRoundTrip::s_haveSpeech = false;
Samples ClpRoundTrip::s_speech;

TEST_F(ClpRoundTrip, Speech) {
  TN_REQUIRE_TOOL("espeak-ng");
  TN_REQUIRE_TOOL("sox");
  ASSERT_TRUE(s_haveSpeech);
  Check(kSpeech, s_speech);
  // The same speech through sox's GSM coder, for scale only.
  tn_test::TempDir dir;
  const std::string in = dir.file("in.wav"), gsm = dir.file("in.gsm"), back = dir.file("back.wav");
  ASSERT_TRUE(codec_test::WriteWav16(in, s_speech, 8000));
  if (tn_test::Run("sox " + tn_test::Quote(in) + " " + tn_test::Quote(gsm) + " 2>&1") == 0 &&
      tn_test::Run("sox " + tn_test::Quote(gsm) + " -b 16 -e signed " + tn_test::Quote(back) + " 2>&1") == 0) {
    Samples y;
    int rate = 0;
    if (codec_test::ReadWav16(back, &y, &rate) && y.size() >= s_speech.size())
      std::printf("GSM 06.10 by sox: SNR %.2f dB\n", codec_test::SnrDb(s_speech.data(), y.data(), s_speech.size(), 0.0));
  }
}

TEST_F(ClpRoundTrip, TonesWithSilenceGaps) { Check(kTones, codec_test::TonesWithGaps(8000)); }

TEST_F(ClpRoundTrip, Noise) { Check(kNoise, codec_test::WhiteNoise(8000, 0.5, 0.3, 7)); }

// More pulse stages never code worse.
TEST_F(ClpRoundTrip, QualityGrowsWithTheMode) {
  const Samples x = codec_test::TonesWithGaps(8000);
  double previous = -100.0;
  for (int mode = 1; mode <= 3; ++mode) {
    const double snr = RoundTrip(x, mode).snr;
    EXPECT_GT(snr, previous) << mode;
    previous = snr;
  }
}

}  // namespace
