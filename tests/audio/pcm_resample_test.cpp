// The resampler: the kernel and filter design, the length rule, the filter
// delay, short inputs, stereo, progress reporting across threads, files, and
// its accuracy beside sox's "rate" on tones, chirps and speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/pcm_resample.h"
#include "audio/wav_data.h"
#include "audio/wav_file.h"
#include "formats/wav_file_format.h"
#include "tests/support/test_support.h"

namespace {

// These rates give 49 ordered pairs, or 42 where equal rates are left out.
constexpr uint32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr int kLinear = C_PCMResample::kMethodLinear;
constexpr int kSinc = C_PCMResample::kMethodWindowedSinc;
constexpr int kRing = C_PCMResample::kMethodWindowedSincRing;
// The value of pi the kernel and the filter are defined with.
constexpr double kPiDesign = 3.1415926;

// Rounds to the nearest whole frame, halves upwards: 1001 frames from 16000 to 8000 are 500.5 +
// 0.5 = 501, and from 44100 to 8000 they are 181.59 + 0.5, cut to 182. A short input can round to
// no frames at all.
uint32_t LengthRule(size_t n, uint32_t from, uint32_t to) {
  return static_cast<uint32_t>(static_cast<double>(to) / from * static_cast<double>(n) + 0.5);
}

// Resamples a buffer whose storage is exactly its size, so that a read past
// either end shows in the sanitizer build.
std::vector<int16_t> Resample(int method, const std::vector<int16_t>& in, uint32_t from, uint32_t to,
                              int* result = nullptr) {
  const uint32_t m = LengthRule(in.size(), from, to);
  // The fill value makes an output that was never written stand out from silence.
  std::vector<int16_t> out(m, 0x5555);
  C_PCMResample r;
  // The caller states both lengths, and the method trusts m as the room in out. Each call uses its
  // own resampler, so nothing carries over from one to the next.
  const int got = r.ResampleBuffer(method, from, to, static_cast<uint32_t>(in.size()), m,
                                   in.empty() ? nullptr : in.data(), out.data(), nullptr);
  if (result) *result = got;
  return out;
}

// The vector counts samples of all channels, so a stereo sound of 1000 frames needs 2000 entries.
// The caller must call Release on the result.
C_WavData* MakeSound(uint32_t rate, const std::vector<int16_t>& interleaved, uint16_t channels) {
  auto* d = new C_WavData;
  const uint32_t bytes = static_cast<uint32_t>(interleaved.size() * 2);
  d->SetFormat(rate, 0, channels, 16, 16, 1);
  if (bytes) d->SetData(interleaved.data(), bytes);
  return d;
}

std::vector<int16_t> SamplesOf(I_WavData* d) {
  std::vector<int16_t> s(d->GetDataLength() / 2);
  const uint8_t* b = d->GetData();
  // Each sample is built low byte first, so 0x34 0x12 gives 0x1234 whatever the byte order of the
  // host. The cast to 16 bits brings the sign back: 0xFF 0xFF becomes -1.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
  return s;
}

// The three outputs are set only when the result is true; a file that does not open or has
// containers other than 16 bits gives false.
bool ReadWav(const std::string& path, std::vector<int16_t>* samples, uint32_t* rate, int* channels) {
  C_WavFileFormat format;
  C_WavFile* file = format.OpenFile(path.c_str(), 1, 1);
  if (!file) return false;
  I_WavData* d = file->GetWavData();
  const bool ok = d && d->GetWavInfo()->GetContainerBits() == 16;
  if (ok) {
    *samples = SamplesOf(d);
    *rate = d->GetWavInfo()->GetSampleRate();
    *channels = d->GetWavInfo()->GetChannels();
  }
  // The samples were copied above, so the file can be released on both outcomes.
  file->Release();
  return ok;
}

std::vector<int16_t> Channel(const std::vector<int16_t>& interleaved, int channels, int c) {
  std::vector<int16_t> s;
  // Starts at the channel's own sample and steps by whole frames: channel 1 of a stereo sound
  // takes the entries 1, 3, 5 and so on.
  for (size_t i = c; i < interleaved.size(); i += channels) s.push_back(interleaved[i]);
  return s;
}

// Signal-to-noise in dB of a result against the exact signal, leaving out
// `skip` samples at each end (where the kernel runs off the input).
double Snr(const std::vector<int16_t>& got, const std::vector<double>& exact, size_t skip) {
  double signal = 0, noise = 0;
  const size_t n = std::min(got.size(), exact.size());
  // The bound is written as i + skip < n because n - skip would wrap to a huge unsigned number if
  // skip were the larger one.
  for (size_t i = skip; i + skip < n; ++i) {
    signal += exact[i] * exact[i];
    noise += (got[i] - exact[i]) * (got[i] - exact[i]);
  }
  // A perfect match has no noise to divide by and is given 200 dB, above every threshold used
  // here.
  return noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

double RmsDb(const std::vector<int16_t>& s, size_t skip) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = skip; i + skip < s.size(); ++i, ++count) sum += static_cast<double>(s[i]) * s[i];
  // The level is relative to a constant 32767. The floor of 1e-12 keeps the logarithm finite: pure
  // silence comes out near -210 dB, far below the level of a result with even one sample of 1.
  return 10.0 * std::log10(std::max(sum / std::max<size_t>(count, 1), 1e-12) / (32767.0 * 32767.0));
}

// A tone and a linear chirp, as functions of time in seconds.
struct S_Signal {
  double amplitude = 0.5 * 32767;
  double f0 = 0, f1 = 0, seconds = 0.2;
  // The frequency is the slope of the phase, f0 + (f1 - f0) x t / seconds, so the chirp reaches f1
  // just at its end. The halved square term is what gives that slope; with f0 equal to f1 it
  // vanishes and a plain tone is left.
  double At(double t) const {
    return amplitude * std::sin(2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * seconds)));
  }
  std::vector<int16_t> Sampled(uint32_t rate) const {
    std::vector<int16_t> s(static_cast<size_t>(std::lround(seconds * rate)));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(std::lround(At(double(i) / rate)));
    return s;
  }
  // Gives the same function at the output rate without rounding, so Snr measures what the
  // resampler adds together with the 16-bit rounding of input and output.
  std::vector<double> Exact(uint32_t rate, size_t count) const {
    std::vector<double> s(count);
    for (size_t i = 0; i < count; ++i) s[i] = At(double(i) / rate);
    return s;
  }
};

// Records begin (-1), percentages and end (-2) from any thread.
class C_Recorder : public I_ProgressCallback {
 public:
  void BeginProgress() override { Push(-1); }
  void SetProgress(int percent) override { Push(percent); }
  void EndProgress() override { Push(-2); }
  // Returns a copy taken under the lock, as a reporter thread may still push while the test reads.
  std::vector<int> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  // Every run is begin, percentages rising within 0..100, end; returns the runs.
  int CheckRuns() {
    const std::vector<int> e = Events();
    int runs = 0;
    bool open = false;
    int last = -1;
    for (int v : e) {
      if (v == -1) {
        EXPECT_FALSE(open) << "begin inside a run";
        open = true;
        // Each run starts again below 0, so a first percentage of 0 passes after a run that ended
        // at 100.
        last = -1;
      } else if (v == -2) {
        EXPECT_TRUE(open) << "end outside a run";
        open = false;
        ++runs;
      } else {
        EXPECT_TRUE(open) << "percentage outside a run";
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 100);
        EXPECT_GE(v, last);
        last = v;
      }
    }
    EXPECT_FALSE(open);
    return runs;
  }

 private:
  void Push(int v) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(v);
  }
  std::mutex m_mutex;
  std::vector<int> m_events;
};

// I0 from its integral form, (1/pi) x integral over 0..pi of exp(x cos t).
double IntegralI0(double x) {
  // Midpoint rule: every step has the width pi / steps, which cancels the 1 / pi in front, so the
  // mean of the samples is the integral. It shares no code with BesselI0 and can serve as its
  // reference.
  const int steps = 4000;
  double sum = 0;
  for (int i = 0; i < steps; ++i) sum += std::exp(x * std::cos(M_PI * (i + 0.5) / steps));
  return sum / steps;
}

// |H(w)| of a filter.
double Response(const std::vector<double>& h, double w) {
  // Sums h[i] x exp(-jwi) in its real and imaginary parts. The magnitude does not depend on the
  // filter's delay, so no shift has to be taken out.
  double re = 0, im = 0;
  for (size_t i = 0; i < h.size(); ++i) {
    re += h[i] * std::cos(w * i);
    im -= h[i] * std::sin(w * i);
  }
  return std::hypot(re, im);
}

}  // namespace

TEST(Resample, BesselI0MatchesItsIntegral) {
  for (double x : {0.0, 0.5, 1.0, 2.5, 5.65326, 10.0, 20.0}) {
    const double ref = IntegralI0(x);
    // The tolerance is relative because I0 grows fast: it is 1 at 0 and about 4.4e7 at 20.
    EXPECT_NEAR(BesselI0(x), ref, ref * 1e-8) << x;
  }
  EXPECT_DOUBLE_EQ(BesselI0(0.0), 1.0);
}

TEST(Resample, KaiserLowPassIs74TapsWithThe60DbDesign) {
  // Kaiser's formula for 60 dB gives 0.1102 x (60 - 8.7) = 5.65326. With the transition width of
  // 0.1 pi below, the length comes to about 52 / (2.285 x 0.314) = 72.4, which rounds up to the
  // order 73.
  const double beta = 5.65326;
  for (double ratio : {8000.0 / 48000, 8000.0 / 44100, 0.5, 16000.0 / 22050, 0.97}) {
    const double w1 = kPiDesign * ratio, w2 = kPiDesign * (ratio + 0.1);
    std::vector<double> h(128);
    // The result is the order, one less than the number of taps written, hence the resize to 74.
    // It is the same for each ratio because only the width of the transition decides it.
    ASSERT_EQ(DesignKaiserLowPass(w1, w2, h.data(), h.size()), 73) << ratio;
    h.resize(74);
    // Independently: wc/pi sinc(wc t) under a Kaiser window of half-length 36.5.
    const double wc = (w1 + w2) / 2, a = 36.5;
    for (int i = 0; i < 74; ++i) {
      // With an even number of taps the centre falls between two of them: the nearest, 36 and 37,
      // lie at -0.5 and 0.5. So t is never 0 and the division below needs no special case.
      const double t = i - a;
      const double ref = std::sin(wc * t) / (kPiDesign * t) * IntegralI0(beta * std::sqrt(1 - (t / a) * (t / a))) /
                         IntegralI0(beta);
      EXPECT_NEAR(h[i], ref, 1e-9) << ratio << " tap " << i;
      // The symmetry gives all frequencies the same delay of 36.5 samples, which is what lets the
      // resampler take it out by shifting its read position.
      EXPECT_DOUBLE_EQ(h[i], h[73 - i]);
    }
    // Pass band flat within 0.2 %, stop band at least 58 dB down (when the
    // stop band edge lies below the Nyquist frequency; above it the design
    // folds back).
    if (w2 > M_PI) continue;
    for (double w = 0; w <= w1; w += w1 / 20) EXPECT_NEAR(Response(h, w), 1.0, 2e-3) << ratio << " w " << w;
    // The response is an amplitude, hence the factor 20. The limit of -58 leaves 2 dB to the 60 dB
    // the filter is designed for.
    for (double w = w2; w <= M_PI; w += 0.01) EXPECT_LT(20 * std::log10(Response(h, w)), -58.0) << ratio << " w " << w;
  }
  double h[128];
  // Equal edges leave a transition of no width, which no finite number of taps can give.
  EXPECT_EQ(DesignKaiserLowPass(1.0, 1.0, h, 128), -1);
  EXPECT_EQ(DesignKaiserLowPass(1.0, 1.1, h, 73), -1);  // 74 taps do not fit
  EXPECT_EQ(DesignKaiserLowPass(1.0, 1.1, nullptr, 128), -1);
}

TEST(Resample, OutputLengthFollowsTheRule) {
  for (uint32_t from : kRates) {
    for (uint32_t to : kRates) {
      for (int method : {kLinear, kSinc}) {
        // An odd length makes halving end in .5, so the rounding is tested and not just the ratio.
        // The same 1001 frames go through sox below.
        C_WavData* src = MakeSound(from, tn_test::Noise(1001), 1);
        C_WavData dst;
        C_PCMResample r;
        EXPECT_NE(r.ResampleWavData(method, src, &dst, to, nullptr), 0);
        EXPECT_EQ(dst.GetWavInfo()->GetFrameCount(), LengthRule(1001, from, to)) << from << "->" << to;
        EXPECT_EQ(dst.GetWavInfo()->GetSampleRate(), to);
        src->Release();
      }
    }
  }
  // sox's "rate" gives the same lengths.
  if (tn_test::HaveTool("sox")) {
    tn_test::TempDir dir;
    const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
    for (uint32_t from : kRates) {
      // The input depends only on the source rate, so it is written once and read again for each
      // target rate.
      ASSERT_TRUE(tn_test::WriteWav16(in, tn_test::Noise(1001), 1, static_cast<int>(from)));
      for (uint32_t to : kRates) {
        if (to == from) continue;
        ASSERT_EQ(tn_test::Run("sox -D " + tn_test::Quote(in) + " " + tn_test::Quote(out) + " rate " +
                               std::to_string(to) + " 2>/dev/null"),
                  0);
        std::vector<int16_t> got;
        uint32_t rate = 0;
        int channels = 0;
        ASSERT_TRUE(ReadWav(out, &got, &rate, &channels));
        EXPECT_EQ(got.size(), LengthRule(1001, from, to)) << "sox " << from << "->" << to;
      }
    }
  }
  // The cases named for this design.
  const struct {
    uint32_t from, to, frames, channels, expected;
  } cases[] = {{8000, 16000, 1000, 1, 2000}, {16000, 8000, 1000, 1, 500}, {16000, 8000, 1000, 2, 500}};
  // The rule counts frames, not samples: the stereo case has 2000 samples in 1000 frames and must
  // give 500 frames with both channels kept.
  for (const auto& c : cases) {
    C_WavData* src = MakeSound(c.from, tn_test::Noise(c.frames * c.channels), static_cast<uint16_t>(c.channels));
    C_WavData dst;
    C_PCMResample r;
    EXPECT_NE(r.ResampleWavData(kSinc, src, &dst, c.to, nullptr), 0);
    EXPECT_EQ(dst.GetWavInfo()->GetFrameCount(), c.expected);
    EXPECT_EQ(dst.GetWavInfo()->GetChannels(), c.channels);
    src->Release();
  }
}

TEST(Resample, RatioOneIsIdentityForLinearAndWithinOneForSinc) {
  std::vector<int16_t> in = tn_test::Noise(3000, 0.9);
  // A last sample that is surely not 0 shows whether the linear method handles the end, where
  // there is no next sample to blend with.
  in.back() = 12345;
  EXPECT_EQ(Resample(kLinear, in, 16000, 16000), in);
  // The kernel uses 3.1415926 for pi, so its taps at whole distances are tiny but not zero, and
  // the sum is cut towards zero. A sample of 1000 may sum to 999.99999 and come out as 999, hence
  // the tolerance of one.
  for (int method : {kSinc, kRing}) {
    const std::vector<int16_t> out = Resample(method, in, 16000, 16000);
    ASSERT_EQ(out.size(), in.size());
    int worst = 0;
    for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::abs(out[i] - in[i]));
    EXPECT_LE(worst, 1) << method;
  }
}

TEST(Resample, RingFormGivesTheSameSamples) {
  // The lengths go from no input through ones shorter than the 101-tap kernel to ones many times
  // as long, so the ring is tried both partly filled and wrapped around.
  for (size_t n : {0, 1, 7, 60, 500, 3001}) {
    const std::vector<int16_t> in = tn_test::Noise(n, 0.8, static_cast<uint32_t>(n) + 3);
    for (auto [from, to] : {std::pair{44100u, 8000u}, {48000u, 44100u}, {8000u, 22050u}, {16000u, 11025u}}) {
      EXPECT_EQ(Resample(kSinc, in, from, to), Resample(kRing, in, from, to)) << n << " " << from << "->" << to;
    }
  }
}

// A plain transcription of the band-limited method for any input length:
// the whole low-pass convolution, read half its length later, and the
// kernel applied to the signal extended by silence on both sides.
std::vector<int16_t> PlainSinc(const std::vector<int16_t>& in, uint32_t from, uint32_t to) {
  const size_t n = in.size(), m = LengthRule(n, from, to);
  const double ratio = static_cast<double>(to) / from;
  // The limit is -32767 and not -32768, so an input sample of -32768 cannot come back as such.
  // Inside the limits the conversion cuts towards zero and does not round.
  auto saturate = [](double v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32767 ? -32767 : v); };
  std::vector<double> signal(in.begin(), in.end());
  double delay = 0;
  if (ratio < 1) {
    // The low-pass is needed only when the rate goes down. Its edge follows the ratio but stays at
    // 0.97 at most.
    const double c = std::min(ratio, 0.97);
    double h[128];
    const int order = DesignKaiserLowPass(kPiDesign * c, kPiDesign * (c + 0.1), h, 128);
    // The full convolution has order more samples than the input: a single sample gives 74. This
    // tail must be kept, since reading starts half the filter length later and so runs past n.
    std::vector<double> y(n + order);
    for (size_t k = 0; k < y.size(); ++k) {
      double acc = 0;
      for (int i = 0; i <= order; ++i) {
        if (k >= static_cast<size_t>(i) && k - i < n) acc += h[i] * in[k - i];
      }
      // The filtered value is cut to a whole 16-bit number here, although it is stored as a
      // double. That first cut is part of the result; carrying the fraction on into the kernel
      // could change output samples.
      y[k] = saturate(acc);
    }
    signal = y;
    // Half the order of 73 is 36.5 samples, so the read position lies between two filtered samples
    // even for the first output.
    delay = order / 2.0;
  }
  std::vector<int16_t> out(m);
  for (size_t j = 0; j < m; ++j) {
    // The step is n / m and not from / to, so the rounded output length spans the input exactly.
    // Seven samples from 44100 to 16000 give 3 outputs and a step of 7 / 3 = 2.333, where the
    // rates alone would give 2.756.
    const double x = j * (static_cast<double>(n) / m) + delay;
    const long w = static_cast<long>(x);
    // The fraction of the position is cut down to one of 50 kernel phases: x = 10.37 gives w = 10
    // and p = 18. The min keeps p in 0..49 should the product round up to 50.
    const int p = std::min(49, static_cast<int>((x - w) * 50));
    double acc = 0;
    // The kernel has 101 taps, 50 to either side of the centre at k = 50. The bracket in arg is
    // the distance from the read position, taken as w + p / 50, to the sample at w + k - 50.
    for (int k = 0; k <= 100; ++k) {
      const long at = w + k - 50;
      const double arg = kPiDesign * (50 - k + 0.02 * p);
      // At k = 50 and phase 0 the quotient would be 0 / 0; the value there is 1.
      const double tap = arg == 0 ? 1.0 : std::sin(arg) / arg;
      // The position can be negative near the start, so the size is cast to a signed type;
      // compared as unsigned, -1 would look huge. Leaving such terms out is the same as adding
      // silence.
      if (at >= 0 && at < static_cast<long>(signal.size())) acc += tap * signal[at];
    }
    out[j] = saturate(acc);
  }
  return out;
}

// Inputs shorter than the kernel or the filter: nothing is read outside the
// input (the sanitizer build checks), and the result is the method's result
// on the input extended by silence.
TEST(Resample, ShortInputsStayInsideAndGiveTheRightResult) {
  const std::pair<uint32_t, uint32_t> pairs[] = {{8000, 16000}, {16000, 8000}, {44100, 11025}, {11025, 44100}};
  // The lengths sit on both sides of the half kernel (50), the filter order (73) and the number of
  // taps (74), besides very short ones.
  for (size_t n : {1, 2, 5, 36, 50, 51, 73, 74, 100}) {
    const std::vector<int16_t> in = tn_test::Noise(n, 0.7, static_cast<uint32_t>(n));
    for (auto [from, to] : pairs) {
      const std::vector<int16_t> plain = PlainSinc(in, from, to);
      for (int method : {kSinc, kRing, kLinear}) {
        int result = -1;
        const std::vector<int16_t> out = Resample(method, in, from, to, &result);
        if (method == kLinear) {
          // A short input can have no output at all: one sample from 44100 to 11025 is 0.25 + 0.5,
          // cut to 0. The linear method then returns 0, which is no failure here.
          EXPECT_EQ(result > 0, !out.empty());
          for (int16_t v : out) EXPECT_NE(v, 0x5555);  // every output written
          continue;
        }
        // The sinc methods return the number of samples written, so 0 is the right answer for an
        // output of no length.
        EXPECT_EQ(result, static_cast<int>(out.size()));
        ASSERT_EQ(out.size(), plain.size());
        for (size_t j = 0; j < out.size(); ++j) {
          EXPECT_EQ(out[j], plain[j]) << n << " " << from << "->" << to << " at " << j;
        }
      }
    }
  }
  // One sample doubled: the kernel's centre and its half-sample value.
  const std::vector<int16_t> out = Resample(kSinc, {20000}, 8000, 16000);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[0], 20000, 1);
  // The second output lies half a sample after the only input, where the kernel is sin(pi / 2) /
  // (pi / 2) = 0.6366, so about 12732.
  EXPECT_NEAR(out[1], 20000 * std::sin(kPiDesign / 2) / (kPiDesign / 2), 1);
  // Two samples doubled linearly: the last sample is its own partner.
  EXPECT_EQ(Resample(kLinear, {1000, 3000}, 8000, 16000), (std::vector<int16_t>{1000, 2000, 3000, 3000}));
  // All four outputs blend the sample with itself, so an odd negative value must come back
  // exactly, without a rounding step.
  EXPECT_EQ(Resample(kLinear, {-1001}, 8000, 32000), (std::vector<int16_t>{-1001, -1001, -1001, -1001}));
  // No input at all is silence of the asked length.
  C_PCMResample r;
  std::vector<int16_t> silence(10, 7);
  // The sinc method writes ten zeros over the sevens and counts them. The linear method answers
  // the same empty input with 0.
  EXPECT_EQ(r.ResampleBuffer(kSinc, 8000, 16000, 0, 10, nullptr, silence.data(), nullptr), 10);
  EXPECT_EQ(silence, std::vector<int16_t>(10, 0));
  EXPECT_EQ(r.ResampleBuffer(kLinear, 8000, 16000, 0, 10, nullptr, silence.data(), nullptr), 0);
  EXPECT_EQ(silence, std::vector<int16_t>(10, 0));
}

// A full-scale square puts many sums right next to 32767, where a sum
// added in another order truncates to 32766: every sample is the plain
// sum's, up and down.
TEST(Resample, FullScaleSumsAreTheKernelSumsInOrder) {
  // Also far down and far up: a block of outputs then spans few windows,
  // or many outputs read one window.
  const std::pair<uint32_t, uint32_t> pairs[] = {{8000, 16000}, {11025, 44100}, {22050, 44100}, {44100, 48000},
                                                 {48000, 11025}, {16000, 8000}, {48000, 300}, {8000, 96000}};
  for (auto [from, to] : pairs) {
    std::vector<int16_t> in(from / 40);
    // The value i x 1400 / from grows by 1400 a second and its parity picks the sign, which makes
    // a square of 700 Hz at each source rate. At 8000 a level lasts five or six samples, and the
    // 1/40 second holds 200 of them.
    for (size_t i = 0; i < in.size(); ++i) in[i] = (i * 1400 / from) % 2 ? -32768 : 32767;
    const std::vector<int16_t> plain = PlainSinc(in, from, to);
    for (int method : {kSinc, kRing}) {
      const std::vector<int16_t> out = Resample(method, in, from, to);
      ASSERT_EQ(out.size(), plain.size());
      size_t differ = 0;
      // Differences are counted and checked once, so a mismatch gives one message per pair and
      // method instead of one per sample.
      for (size_t j = 0; j < out.size(); ++j) differ += out[j] != plain[j];
      EXPECT_EQ(differ, 0u) << from << "->" << to << " method " << method;
    }
  }
}

namespace {

// FNV-1a over the little-endian bytes of the samples.
uint64_t HashOf(const std::vector<int16_t>& s) {
  // With no samples the start value itself comes out, 0xcbf29ce484222325. The table below has it
  // wherever the output length rounds to 0, such as one frame from 44100 to 16000 (0.36 + 0.5, cut
  // to 0).
  uint64_t h = 14695981039346656037ull;
  for (int16_t v : s) {
    // The low byte goes in first by shifting, so the hash does not depend on the byte order of the
    // host.
    for (int shift : {0, 8}) {
      h ^= (static_cast<uint16_t>(v) >> shift) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

enum E_PinSignal { kPinTone, kPinChirp, kPinNoise, kPinSilence, kPinSquare, kPinRails };

// Interleaved frames of a pinned signal: made from integers and two calls of
// sin, so that it is the same on every build.
std::vector<int16_t> PinSignal(E_PinSignal kind, size_t frames, int channels) {
  std::vector<int16_t> s(frames * static_cast<size_t>(channels));
  uint32_t noise = 12345;
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      // The generator moves on once per sample of each channel for every kind of signal, and wraps
      // at 32 bits by the rules of unsigned arithmetic. Changing the order of the two loops would
      // change the stereo noise and with it the hashes.
      noise = noise * 1664525u + 1013904223u;
      const double t = static_cast<double>(f) / 1000.0;
      double v = 0;
      switch (kind) {
        // The second channel has another level and frequency, so swapped or mixed channels change
        // the hash.
        case kPinTone: v = (c ? 9000.0 : 21000.0) * std::sin(2 * M_PI * (c ? 0.61 : 0.137) * f); break;
        // The phase grows with f x (1 + f / 1000), so the frequency rises steadily: the first
        // channel has 0.01 cycles per frame at the start and 0.03 at frame 1000.
        case kPinChirp: v = 25000.0 * std::sin(2 * M_PI * (0.01 + 0.02 * c) * f * (1 + t)); break;
        // The upper 16 bits give 0 to 65535, moved down to the full range from -32768 to 32767.
        // The cast to int comes first because the subtraction would wrap in unsigned arithmetic.
        case kPinNoise: v = static_cast<int>(noise >> 16) - 32768; break;
        case kPinSilence: v = 0; break;
        case kPinSquare: v = (f / (c ? 7 : 23)) % 2 ? -32768 : 32767; break;
        // The top bit alone picks one of the two extreme values, so neighbouring samples jump by
        // the full range at random.
        case kPinRails: v = (noise >> 31) ? 32767 : -32768; break;
      }
      // Fractions are cut towards zero here, which is part of the pinned input just like the
      // constants above.
      s[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<int16_t>(v);
    }
  }
  return s;
}

// One pinned case. The frames are counted per channel, and the hash is that of the whole output,
// interleaved for stereo.
struct S_ResamplePin {
  E_PinSignal signal;
  size_t frames;
  int channels;
  uint32_t from, to;
  uint64_t hash;
};

}  // namespace

// Both sinc methods give these exact samples (hashes of the output bytes) on
// tones, chirps, noise, silence and full-scale signals, long and short, mono
// and stereo, down, up and at the same rate, with the kernels of every
// instruction set this processor runs: any change to a single output sample
// shows here.
TEST(Resample, SincOutputsArePinned) {
  // A row holds the kind of signal, the frames, the channels, the two rates and the hash. Both
  // sinc methods share one hash per row, so the table also demands that they agree.
  const S_ResamplePin pins[] = {
      {kPinTone, 9001, 1, 44100, 16000, 0xb29b414623d6c4e4ull},
      {kPinTone, 9001, 1, 44100, 8000, 0x33fb553932a094d6ull},
      {kPinTone, 9001, 1, 8000, 16000, 0xe7e85b3a252cf2f9ull},
      {kPinTone, 9001, 1, 16000, 16000, 0x3535fa407d4d8322ull},
      {kPinTone, 9001, 1, 48000, 44100, 0xede8637a028b4befull},
      {kPinTone, 9001, 1, 22050, 11025, 0xdb411fc90544e0cfull},
      {kPinTone, 9001, 1, 11025, 8000, 0x5e79c06c3ff5f7d0ull},
      {kPinChirp, 9001, 1, 44100, 16000, 0x45820f898c3bb13aull},
      {kPinChirp, 9001, 1, 44100, 8000, 0x2af0dd44b626c0feull},
      {kPinChirp, 9001, 1, 8000, 16000, 0x4996b193d7afd103ull},
      {kPinChirp, 9001, 1, 16000, 16000, 0xe2649053a89dea85ull},
      {kPinChirp, 9001, 1, 48000, 44100, 0xad781f3587555455ull},
      {kPinChirp, 9001, 1, 22050, 11025, 0x44d3598379686ef9ull},
      {kPinChirp, 9001, 1, 11025, 8000, 0x901533978ae83f98ull},
      {kPinNoise, 9001, 1, 44100, 16000, 0x85ea87fe433f951ull},
      {kPinNoise, 9001, 1, 44100, 8000, 0x3b09c101cec8ecd3ull},
      {kPinNoise, 9001, 1, 8000, 16000, 0x34baadfb9feaa54eull},
      {kPinNoise, 9001, 1, 16000, 16000, 0xb0cc3f3c26cacc49ull},
      {kPinNoise, 9001, 1, 48000, 44100, 0x7005f5b0434c4e41ull},
      {kPinNoise, 9001, 1, 22050, 11025, 0x53cfb602649d5013ull},
      {kPinNoise, 9001, 1, 11025, 8000, 0x274566061679b27ull},
      {kPinSilence, 3000, 1, 44100, 16000, 0x92c509c370c98d25ull},
      {kPinSilence, 3000, 1, 44100, 8000, 0xc4a024f324535825ull},
      {kPinSilence, 3000, 1, 8000, 16000, 0x1dfeaf773f5ebca5ull},
      {kPinSilence, 3000, 1, 16000, 16000, 0xf411f1482a08c7e5ull},
      {kPinSilence, 3000, 1, 48000, 44100, 0x22bb4217e1afe7c5ull},
      {kPinSilence, 3000, 1, 22050, 11025, 0xe9154a5da464b85ull},
      {kPinSilence, 3000, 1, 11025, 8000, 0xb7b97ec9cbb63edull},
      {kPinSquare, 9001, 1, 44100, 16000, 0x448da4caf259acd0ull},
      {kPinSquare, 9001, 1, 44100, 8000, 0x3ea5a17accde8288ull},
      {kPinSquare, 9001, 1, 8000, 16000, 0xb7805c21eb3aaccfull},
      {kPinSquare, 9001, 1, 16000, 16000, 0x5518d4d0cd914dccull},
      {kPinSquare, 9001, 1, 48000, 44100, 0x7f62f56aa3c6e070ull},
      {kPinSquare, 9001, 1, 22050, 11025, 0xaa6661e5ee56f4d8ull},
      {kPinSquare, 9001, 1, 11025, 8000, 0xac69345ddbff7500ull},
      {kPinRails, 9001, 1, 44100, 16000, 0x1bb1c155ae0425bfull},
      {kPinRails, 9001, 1, 44100, 8000, 0xaa399486655119b7ull},
      {kPinRails, 9001, 1, 8000, 16000, 0x493c7442fb4c3f37ull},
      {kPinRails, 9001, 1, 16000, 16000, 0xabdd31a18cd98a7ull},
      {kPinRails, 9001, 1, 48000, 44100, 0x7614efaed9b49070ull},
      {kPinRails, 9001, 1, 22050, 11025, 0xd9b03a060758092ull},
      {kPinRails, 9001, 1, 11025, 8000, 0xe031fa39e1dd9bfeull},
      {kPinNoise, 0, 1, 44100, 16000, 0xcbf29ce484222325ull},
      {kPinNoise, 0, 1, 44100, 8000, 0xcbf29ce484222325ull},
      {kPinNoise, 0, 1, 8000, 16000, 0xcbf29ce484222325ull},
      {kPinNoise, 1, 1, 44100, 16000, 0xcbf29ce484222325ull},
      {kPinNoise, 1, 1, 44100, 8000, 0xcbf29ce484222325ull},
      {kPinNoise, 1, 1, 8000, 16000, 0x3c495032113aceb7ull},
      {kPinNoise, 2, 1, 44100, 16000, 0x8cc1107b56e6583ull},
      {kPinNoise, 2, 1, 44100, 8000, 0xcbf29ce484222325ull},
      {kPinNoise, 2, 1, 8000, 16000, 0xca6fbfb08e3ca73ull},
      {kPinNoise, 3, 1, 44100, 16000, 0x89fa007b5486a95ull},
      {kPinNoise, 3, 1, 44100, 8000, 0x803bd07b4c4593aull},
      {kPinNoise, 3, 1, 8000, 16000, 0x40a691823feb1f5cull},
      {kPinNoise, 7, 1, 44100, 16000, 0xb7968e2acb684851ull},
      {kPinNoise, 7, 1, 44100, 8000, 0xa71ac07b6d4c408ull},
      {kPinNoise, 7, 1, 8000, 16000, 0xd0a303a7f638aebbull},
      {kPinNoise, 50, 1, 44100, 16000, 0xfb4cbbb88a369b06ull},
      {kPinNoise, 50, 1, 44100, 8000, 0xda4864e7952a2800ull},
      {kPinNoise, 50, 1, 8000, 16000, 0xfc1033a3d1be7d45ull},
      {kPinNoise, 51, 1, 44100, 16000, 0xf15add94d12eb8c6ull},
      {kPinNoise, 51, 1, 44100, 8000, 0xd10d2b8eaa04e44eull},
      {kPinNoise, 51, 1, 8000, 16000, 0x64989327075e4228ull},
      {kPinNoise, 73, 1, 44100, 16000, 0x7c634b9274f2ce7bull},
      {kPinNoise, 73, 1, 44100, 8000, 0xb5495988fb82b7fbull},
      {kPinNoise, 73, 1, 8000, 16000, 0xe1db545f0d65a860ull},
      {kPinNoise, 74, 1, 44100, 16000, 0xe61c9ac0774e2ce3ull},
      {kPinNoise, 74, 1, 44100, 8000, 0x301d321675ff1b4full},
      {kPinNoise, 74, 1, 8000, 16000, 0xee68fc61e055e53bull},
      {kPinNoise, 75, 1, 44100, 16000, 0x51d8b912da991f88ull},
      {kPinNoise, 75, 1, 44100, 8000, 0xd2ccc23cbd921f6eull},
      {kPinNoise, 75, 1, 8000, 16000, 0x1798471cd4a0518cull},
      {kPinNoise, 100, 1, 44100, 16000, 0x4d2409ad95cadfaaull},
      {kPinNoise, 100, 1, 44100, 8000, 0xb4c7fbace6913d66ull},
      {kPinNoise, 100, 1, 8000, 16000, 0xeeea76166778a363ull},
      {kPinNoise, 101, 1, 44100, 16000, 0xa95418b2797d7c18ull},
      {kPinNoise, 101, 1, 44100, 8000, 0x4e08f52e0b101f00ull},
      {kPinNoise, 101, 1, 8000, 16000, 0x97ea9b65c907a3e7ull},
      {kPinNoise, 102, 1, 44100, 16000, 0xe1d68a6e603b07cbull},
      {kPinNoise, 102, 1, 44100, 8000, 0x538b6e41721bc3ull},
      {kPinNoise, 102, 1, 8000, 16000, 0xbc130eac09bf1ebfull},
      {kPinNoise, 151, 1, 44100, 16000, 0xca1bb5143e652f4eull},
      {kPinNoise, 151, 1, 44100, 8000, 0x48004df6a6e40469ull},
      {kPinNoise, 151, 1, 8000, 16000, 0xce7685806a845cfcull},
      {kPinNoise, 257, 1, 44100, 16000, 0xaec0afd9809d0873ull},
      {kPinNoise, 257, 1, 44100, 8000, 0x5d0ef1b0cbdfcf29ull},
      {kPinNoise, 257, 1, 8000, 16000, 0xcc375141680fd9fdull},
      {kPinNoise, 4096, 1, 44100, 16000, 0x8a5d20820d2aa23bull},
      {kPinNoise, 4096, 1, 44100, 8000, 0x519fac45a8c9fa2aull},
      {kPinNoise, 4096, 1, 8000, 16000, 0xa5ebd7a1559f9da1ull},
      {kPinNoise, 4097, 1, 44100, 16000, 0xb4946439eebbd257ull},
      {kPinNoise, 4097, 1, 44100, 8000, 0xc782c7470ef94c33ull},
      {kPinNoise, 4097, 1, 8000, 16000, 0x13955acdb4d6875ull},
      {kPinTone, 20001, 2, 44100, 16000, 0x57ed531d18785e4ull},
      {kPinTone, 20001, 2, 44100, 8000, 0x509dc6def3688722ull},
      {kPinChirp, 20001, 2, 44100, 16000, 0x320cbbb5654c6686ull},
      {kPinChirp, 20001, 2, 44100, 8000, 0x5d3d03c47f2c22d6ull},
      {kPinNoise, 20001, 2, 44100, 16000, 0x4037c79becf66e38ull},
      {kPinNoise, 20001, 2, 44100, 8000, 0xb1158664f59ba585ull},
      {kPinSquare, 20001, 2, 44100, 16000, 0x40911ea6203c6e53ull},
      {kPinSquare, 20001, 2, 44100, 8000, 0xdd56262c6f4c0f64ull},
      {kPinNoise, 441, 2, 44100, 8000, 0xd8f890860f6203e4ull},
  };
  for (const S_ResamplePin& pin : pins) {
    const std::vector<int16_t> in = PinSignal(pin.signal, pin.frames, pin.channels);
    // Runs the plain kernels at level 0 and every level up to the best one of this processor, so
    // how much is covered depends on the machine. All levels must give the same hash.
    for (int level = 0; level <= tn::BestVectorLevel(); ++level) {
      for (int method : {kSinc, kRing}) {
        C_PCMResample r;
        r.SetVectorLevel(static_cast<tn::E_VectorLevel>(level));
        std::vector<int16_t> out;
        // Mono goes straight to ResampleBuffer, where the returned count can be checked too.
        // Stereo goes through ResampleWavData, which also covers the splitting and joining of the
        // channels.
        if (pin.channels == 1) {
          out.assign(LengthRule(pin.frames, pin.from, pin.to), 0x5555);
          EXPECT_EQ(r.ResampleBuffer(method, pin.from, pin.to, static_cast<uint32_t>(in.size()),
                                     static_cast<uint32_t>(out.size()), in.empty() ? nullptr : in.data(),
                                     out.data(), nullptr),
                    static_cast<int>(out.size()));
        } else {
          C_WavData* src = MakeSound(pin.from, in, static_cast<uint16_t>(pin.channels));
          C_WavData dst;
          EXPECT_NE(r.ResampleWavData(method, src, &dst, pin.to, nullptr), 0);
          out = SamplesOf(&dst);
          src->Release();
          EXPECT_EQ(out.size(), pin.channels * static_cast<size_t>(LengthRule(pin.frames, pin.from, pin.to)));
        }
        const uint64_t got = HashOf(out);
        // The message is written as a row of the table with the hash that was found, followed by
        // the method and the kernel level, so a failure names its exact case.
        EXPECT_EQ(got, pin.hash) << "{" << pin.signal << ", " << pin.frames << ", " << pin.channels << ", "
                                 << pin.from << ", " << pin.to << ", 0x" << std::hex << got << "ull}, method "
                                 << std::dec << method << ", kernels " << level;
      }
    }
  }
}

// Clicks at 200 ms and 600 ms come out at 200 ms and 600 ms: the low-pass's
// delay neither shifts nor stretches the sound.
TEST(Resample, FilterDelayIsCompensated) {
  const std::pair<uint32_t, uint32_t> pairs[] = {{44100, 8000}, {48000, 16000}, {32000, 22050}, {44100, 32000},
                                                 {22050, 11025}, {8000, 44100}, {16000, 48000}};
  for (auto [from, to] : pairs) {
    // The sound lasts 0.8 seconds, with clicks after a fifth and three fifths of a second. From
    // 44100 to 8000 they sit at 8820 and 26460 and must come out at 1600 and 4800.
    std::vector<int16_t> in(from * 4 / 5, 0);
    in[from / 5] = 30000;
    in[3 * from / 5] = 30000;
    for (int method : {kSinc, kRing, kLinear}) {
      const std::vector<int16_t> out = Resample(method, in, from, to);
      ASSERT_EQ(out.size(), to * 4 / 5);
      // Splitting at 0.4 seconds leaves one click in each half, so the largest sample of a half is
      // the peak of its click.
      const auto half = out.begin() + static_cast<long>(out.size() / 2);
      const long first = std::max_element(out.begin(), half) - out.begin();
      const long second = std::max_element(half, out.end()) - out.begin();
      EXPECT_EQ(first, to / 5) << from << "->" << to << " method " << method;
      // The second click tells a stretch from a shift: a wrong step would move it three times as
      // far as the first one.
      EXPECT_EQ(second, 3 * to / 5) << from << "->" << to << " method " << method;
    }
  }
}

TEST(Resample, ResultsSaturateAtPlusMinus32767) {
  std::vector<int16_t> square(800);
  // Full-scale steps every 20 samples make the band-limited signal swing past the limits between
  // the input samples, and doubling the rate reads it there.
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 20) % 2 ? -32767 : 32767;
  for (int method : {kSinc, kRing}) {
    const std::vector<int16_t> out = Resample(method, square, 8000, 16000);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32767);
    // The overshoot was cut, not wrapped: both limits are reached several times.
    EXPECT_GT(std::count(out.begin(), out.end(), int16_t{-32767}), 10);
    EXPECT_GT(std::count(out.begin(), out.end(), int16_t{32767}), 10);
  }
}

namespace {
// Fails exactly one call of ResampleBuffer.
class C_FailingResample : public C_PCMResample {
 public:
  explicit C_FailingResample(int failing) : m_failing(failing) {}
  // ResampleWavData calls this virtual method once per channel, so counting the calls is enough to
  // choose the channel that fails.
  int ResampleBuffer(int method, uint32_t inRate, uint32_t outRate, uint32_t n, uint32_t m, const int16_t* in,
                     int16_t* out, I_ProgressCallback* sink) override {
    // Calls are counted from 1: a value of 1 fails the left channel and 2 the right. The failing
    // call returns 0 without writing to out.
    if (++m_calls == m_failing) return 0;
    return C_PCMResample::ResampleBuffer(method, inRate, outRate, n, m, in, out, sink);
  }
  int m_calls = 0;

 private:
  int m_failing;
};
}  // namespace

TEST(Resample, StereoKeepsItsChannelsAndFailsWhenEitherChannelFails) {
  std::vector<int16_t> stereo;
  const std::vector<int16_t> left = tn_test::Sine(440, 16000, 1600), right = tn_test::Sine(1000, 16000, 1600, 0.3);
  for (size_t i = 0; i < left.size(); ++i) {
    stereo.push_back(left[i]);
    stereo.push_back(right[i]);
  }
  C_WavData* src = MakeSound(16000, stereo, 2);
  {
    C_WavData dst;
    C_PCMResample r;
    ASSERT_NE(r.ResampleWavData(kSinc, src, &dst, 8000, nullptr), 0);
    const std::vector<int16_t> out = SamplesOf(&dst);
    // Each channel must equal the mono result of the same samples, which rules out any leaking
    // between the two.
    EXPECT_EQ(Channel(out, 2, 0), Resample(kSinc, left, 16000, 8000));
    EXPECT_EQ(Channel(out, 2, 1), Resample(kSinc, right, 16000, 8000));
  }
  for (int failing : {1, 2}) {
    C_WavData dst;
    C_FailingResample r(failing);
    EXPECT_EQ(r.ResampleWavData(kSinc, src, &dst, 8000, nullptr), 0) << "channel " << failing - 1;
    // The count also shows that work stops at the first failure: when the left channel fails, the
    // right one is never started.
    EXPECT_EQ(r.m_calls, failing);
  }
  src->Release();
}

TEST(Resample, ConvertsOtherSampleFormatsFirst) {
  // 8-bit offset binary.
  C_WavData* byteSound = new C_WavData;
  // Offset binary has its zero at 0x80, and a byte b becomes (b - 128) x 256: 0xC0 gives 64 x 256
  // = 16384, 0xFF gives 32512 and 0x00 gives -32768.
  const uint8_t bytes[] = {0x80, 0xC0, 0x40, 0xFF, 0x00};
  byteSound->SetFormat(8000, 0, 1, 8, 8, 0);
  byteSound->SetData(bytes, sizeof bytes);
  // 16 valid bits in 32-bit containers.
  C_WavData* wide = new C_WavData;
  // With 16 valid bits the values already have the 16-bit scale, so only the container shrinks and
  // the numbers stay the same.
  const int32_t words[] = {0, 16384, -16384, 1000, -1};
  wide->SetFormat(8000, 0, 1, 16, 32, 1);
  wide->SetData(words, sizeof words);
  for (C_WavData* src : {byteSound, wide}) {
    C_WavData dst;
    C_PCMResample r;
    // The linear method at an equal rate changes nothing, so the output shows the format
    // conversion alone.
    ASSERT_NE(r.ResampleWavData(kLinear, src, &dst, 8000, nullptr), 0);
    EXPECT_EQ(dst.GetWavInfo()->GetValidBits(), 16);
    EXPECT_EQ(dst.GetWavInfo()->GetContainerBits(), 16);
    EXPECT_EQ(dst.GetWavInfo()->IsSigned(), 1);
    const std::vector<int16_t> out = SamplesOf(&dst);
    ASSERT_EQ(out.size(), 5u);
    const std::vector<int16_t> expected =
        src == byteSound ? std::vector<int16_t>{0, 16384, -16384, 32512, -32768} : std::vector<int16_t>{0, 16384, -16384, 1000, -1};
    EXPECT_EQ(out, expected);
    src->Release();
  }
}

TEST(Resample, EventsKeepTheirTimes) {
  C_WavData* src = MakeSound(44100, std::vector<int16_t>(44100 / 2), 1);
  // Frame 4410 is 0.1 seconds at 44100 and must become 800 at 8000. The second event, at frame
  // 21609 or 0.49 seconds, must become 3920.
  src->GetActionEventMgr()->AddEventAtSample(3, 4410, "a", 7);
  src->GetActionEventMgr()->AddEventAtSample(4, 22050 - 441, "b", 8);
  for (auto [rate, first, second] : {std::tuple{8000u, 800u, 3920u}, {16000u, 1600u, 7840u}, {48000u, 4800u, 23520u}}) {
    C_WavData dst;
    C_PCMResample r;
    ASSERT_NE(r.ResampleWavData(kSinc, src, &dst, rate, nullptr), 0);
    C_ActionEventMgr* e = dst.GetActionEventMgr();
    ASSERT_EQ(e->GetCount(), 2);
    EXPECT_EQ(e->EventAt(0)->GetSamplePos(), first);
    EXPECT_EQ(e->EventAt(0)->GetType(), 3);
    EXPECT_STREQ(e->EventAt(0)->GetName(), "a");
    EXPECT_EQ(e->EventAt(0)->GetValue(), 7);
    EXPECT_EQ(e->EventAt(1)->GetSamplePos(), second);
  }
  src->Release();
}

namespace {
// Reports 0 and 100 through the sink it is given, as a buffer operation's
// reporter would, and copies its input.
class C_ReportingResample : public C_PCMResample {
 public:
  int ResampleBuffer(int, uint32_t, uint32_t, uint32_t n, uint32_t m, const int16_t* in, int16_t* out,
                     I_ProgressCallback* sink) override {
    // Keeps the sink of every call, so the test can tell whether the caller's own sink or an
    // adaptor was handed in.
    sinks.push_back(sink);
    sink->BeginProgress();
    sink->SetProgress(0);
    sink->SetProgress(100);
    sink->EndProgress();
    // At equal rates m equals n and this is a plain copy; a longer output would be filled up with
    // zeros.
    for (uint32_t i = 0; i < m; ++i) out[i] = i < n ? in[i] : 0;
    return static_cast<int>(m);
  }
  std::vector<I_ProgressCallback*> sinks;
};
}  // namespace

// A mono sound reports to the caller's sink directly; a stereo sound through
// the adaptor: one begin, 0..50 for the left channel, 50..100 for the right,
// one end.
TEST(Resample, ProgressGoesToTheCallerOnceThroughBothChannels) {
  C_WavData* mono = MakeSound(16000, tn_test::Noise(2000), 1);
  C_WavData* stereo = MakeSound(16000, tn_test::Noise(4000), 2);
  {
    C_Recorder sink;
    C_WavData dst;
    C_ReportingResample r;
    ASSERT_NE(r.ResampleWavData(kSinc, mono, &dst, 16000, &sink), 0);
    // For mono the caller's sink is passed on itself, so its begin and end come from the buffer
    // operation.
    EXPECT_EQ(r.sinks, std::vector<I_ProgressCallback*>{&sink});
    EXPECT_EQ(sink.Events(), (std::vector<int>{-1, 0, 100, -2}));
  }
  {
    C_Recorder sink;
    C_WavData dst;
    C_ReportingResample r;
    ASSERT_NE(r.ResampleWavData(kSinc, stereo, &dst, 16000, &sink), 0);
    ASSERT_EQ(r.sinks.size(), 2u);
    EXPECT_NE(r.sinks[0], &sink);
    // Each channel reported begin, 0, 100, end. The left one's 0 and 100 became 0 and 50, the
    // right one's became 50 and 100, and the inner begins and ends were swallowed, so 50 appears
    // twice.
    EXPECT_EQ(sink.Events(), (std::vector<int>{-1, 0, 50, 50, 100, -2}));
    // The adaptor forwards nothing once the sound is done.
    r.sinks[0]->SetProgress(10);
    EXPECT_EQ(sink.Events().size(), 6u);
  }
  // With the real reporter thread: one well-formed run either way.
  for (C_WavData* src : {mono, stereo}) {
    C_Recorder sink;
    C_WavData dst;
    C_PCMResample r;
    ASSERT_NE(r.ResampleWavData(kSinc, src, &dst, 8000, &sink), 0);
    EXPECT_EQ(sink.CheckRuns(), 1);
  }
  mono->Release();
  stereo->Release();
}

// Stopping wakes the reporter: twenty short resamplings take nowhere near
// the twenty 200 ms sleeps a reporter that sleeps out its period would cost.
TEST(Resample, ProgressReporterEndsWithoutSleepingOut) {
  const std::vector<int16_t> in = tn_test::Noise(100);
  std::vector<int16_t> out(50);
  C_Recorder sink;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    C_PCMResample r;
    EXPECT_EQ(r.ResampleBuffer(kSinc, 16000, 8000, 100, 50, in.data(), out.data(), &sink), 50);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Sleeping out every period would take 20 x 0.2 = 4 seconds, so 2 seconds tells the two apart
  // and leaves room for a slow machine.
  EXPECT_LT(seconds, 2.0);
  EXPECT_EQ(sink.CheckRuns(), 20);
}

TEST(Resample, TwoResamplingsAtOnceDoNotDisturbEachOther) {
  const std::vector<int16_t> in = tn_test::Noise(48000 / 4, 0.5, 9);
  const std::vector<int16_t> expectedA = Resample(kSinc, in, 48000, 8000);
  const std::vector<int16_t> expectedB = Resample(kRing, in, 48000, 22050);
  std::atomic<int> mismatches{0};
  C_Recorder sinkA, sinkB;
  // Everything the threads share is either only read (in and the expected samples) or atomic
  // (mismatches); each round has its own resampler and output. The references captured here stay
  // valid because both threads are joined before the test ends.
  auto work = [&](int method, uint32_t to, const std::vector<int16_t>* expected, C_Recorder* sink) {
    for (int i = 0; i < 15; ++i) {
      std::vector<int16_t> out(expected->size());
      C_PCMResample r;
      const int got = r.ResampleBuffer(method, 48000, to, static_cast<uint32_t>(in.size()),
                                       static_cast<uint32_t>(out.size()), in.data(), out.data(), sink);
      if (got != static_cast<int>(out.size()) || out != *expected) ++mismatches;
    }
  };
  std::thread a(work, kSinc, 8000u, &expectedA, &sinkA);
  std::thread b(work, kRing, 22050u, &expectedB, &sinkB);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
  // Each sink must see its own 15 complete runs. A report that strayed to the other sink would
  // show as a begin inside a run or as a wrong count.
  EXPECT_EQ(sinkA.CheckRuns(), 15);
  EXPECT_EQ(sinkB.CheckRuns(), 15);
}

TEST(ResampleFile, WritesAWavAtTheRate) {
  tn_test::TempDir dir;
  const std::string src = dir.file("in.wav"), dst = dir.file("out.wav");
  std::vector<int16_t> stereo;
  for (int16_t v : tn_test::Sine(1000, 44100, 8820)) {
    stereo.push_back(v);
    // The right channel is the left one inverted, so mixing the two would leave silence.
    stereo.push_back(static_cast<int16_t>(-v));
  }
  ASSERT_TRUE(tn_test::WriteWav16(src, stereo, 2, 44100));
  const std::vector<uint8_t> before = tn_test::ReadFileBytes(src);
  for (int method : {kLinear, kSinc}) {
    C_PCMResample r;
    C_Recorder sink;
    ASSERT_EQ(r.ResampleFile(method, src.c_str(), dst.c_str(), 2, 16000, &sink), 1);
    std::vector<int16_t> got;
    uint32_t rate = 0;
    int channels = 0;
    ASSERT_TRUE(ReadWav(dst, &got, &rate, &channels));
    EXPECT_EQ(rate, 16000u);
    EXPECT_EQ(channels, 2);
    // 8820 frames at 44100 are 0.2 seconds, which is 3200 frames at 16000, two samples each.
    EXPECT_EQ(got.size(), 2u * 3200u);
    EXPECT_EQ(sink.CheckRuns(), 1);
  }
  C_PCMResample r;
  // Source and destination are the same path here. The call must refuse, and the bytes read before
  // show that the source was not touched.
  EXPECT_EQ(r.ResampleFile(kLinear, src.c_str(), src.c_str(), 2, 16000, nullptr), 0);
  EXPECT_EQ(tn_test::ReadFileBytes(src), before);
  const std::string missing = dir.file("missing.wav"), none = dir.file("none.wav");
  EXPECT_EQ(r.ResampleFile(kLinear, missing.c_str(), none.c_str(), 2, 16000, nullptr), 0);
  // A failed call must leave no file behind, not even an empty one.
  EXPECT_FALSE(tn_test::FileExists(none));
  // A rate that was negative where the exports took it is no rate.
  for (uint32_t rate : {0u, static_cast<uint32_t>(-8000), 0x80000000u}) {
    // -8000 arrives as 4294959296, and 0x80000000 is the smallest value with the top bit set. Both
    // must be refused along with 0 before anything is written.
    EXPECT_EQ(r.ResampleFile(kLinear, src.c_str(), none.c_str(), 2, rate, nullptr), 0) << rate;
    EXPECT_FALSE(tn_test::FileExists(none)) << rate;
  }
  EXPECT_EQ(r.ResampleWavFile(kLinear, nullptr, nullptr, 8000, nullptr), 0);
  EXPECT_EQ(r.ResampleWavData(kLinear, nullptr, nullptr, 8000, nullptr), 0);
}

// ---- beside sox ----

namespace {

struct S_Figures {
  uint32_t from, to;
  size_t soxLength;
  double toneLinear, toneSinc, toneSox, chirpSinc, chirpSox;
  // These stay NAN for pairs without a stop band measurement, and the table prints a dash for
  // them.
  double stopSinc = NAN, stopSox = NAN;
  double edgeSinc = NAN, edgeSox = NAN;
};

// sox's "rate" at its default quality, without dither.
bool SoxRate(const std::string& in, const std::string& out, uint32_t rate) {
  return tn_test::Run("sox -D " + tn_test::Quote(in) + " " + tn_test::Quote(out) + " rate " + std::to_string(rate) +
                      " 2>/dev/null") == 0;
}

}  // namespace

// Tones and chirps between every pair of rates, against the exact resampled
// signals; tones above the new Nyquist frequency for the stop band. The
// figures are printed beside sox's on the same inputs.
TEST(ResampleVsSox, TonesChirpsAndStopBand) {
  TN_REQUIRE_TOOL("sox");
  tn_test::TempDir dir;
  std::vector<S_Figures> table;
  for (uint32_t from : kRates) {
    for (uint32_t to : kRates) {
      if (from == to) continue;
      // Both signals are placed by the lower of the two rates, so either rate can carry them. From
      // 44100 to 8000 the tone is 800 Hz and the chirp runs from 50 to 3200 Hz, below the new
      // limit of 4000 Hz.
      const double low = std::min(from, to);
      S_Signal tone;
      tone.f0 = tone.f1 = 0.1 * low;
      S_Signal chirp;
      chirp.f0 = 50;
      chirp.f1 = 0.4 * low;
      const std::vector<int16_t> t = tone.Sampled(from), c = chirp.Sampled(from);
      const size_t m = LengthRule(t.size(), from, to);
      // Edges where the kernel runs off the input: 60 input samples' worth.
      const size_t skip = static_cast<size_t>(std::ceil(60.0 * to / from)) + 2;
      S_Figures f{from, to, 0, 0, 0, 0, 0, 0};
      const std::vector<double> toneExact = tone.Exact(to, m), chirpExact = chirp.Exact(to, m);
      f.toneLinear = Snr(Resample(kLinear, t, from, to), toneExact, skip);
      f.toneSinc = Snr(Resample(kSinc, t, from, to), toneExact, skip);
      f.chirpSinc = Snr(Resample(kSinc, c, from, to), chirpExact, skip);

      // Tone and chirp share one stereo file, so a single run of sox covers both; the channels are
      // taken apart again below.
      std::vector<int16_t> both;
      for (size_t i = 0; i < t.size(); ++i) {
        both.push_back(t[i]);
        both.push_back(c[i]);
      }
      const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
      ASSERT_TRUE(tn_test::WriteWav16(in, both, 2, static_cast<int>(from)));
      ASSERT_TRUE(SoxRate(in, out, to));
      std::vector<int16_t> sox;
      uint32_t rate = 0;
      int channels = 0;
      ASSERT_TRUE(ReadWav(out, &sox, &rate, &channels));
      f.soxLength = sox.size() / 2;
      f.toneSox = Snr(Channel(sox, 2, 0), toneExact, skip);
      f.chirpSox = Snr(Channel(sox, 2, 1), chirpExact, skip);

      // A tone in the stop band of the low-pass, where there is one.
      const double ratio = static_cast<double>(to) / from;
      // The stop band starts at the ratio plus 0.1, as a part of the input's Nyquist frequency.
      // Close to a ratio of 1 there is no room left above it for a tone.
      if (ratio < 0.8) {
        S_Signal stop;
        // The tone lies halfway between the edge of the stop band and the input's Nyquist
        // frequency. From 44100 to 8000 the edge is at 0.281, the middle at 0.641, and the tone
        // near 14127 Hz.
        stop.f0 = stop.f1 = from / 2.0 * ((std::min(ratio, 0.97) + 0.1) + 1.0) / 2.0;
        const std::vector<int16_t> s = stop.Sampled(from);
        const double inDb = RmsDb(s, 0);
        // Subtracting the input's level gives the attenuation. Nothing of the tone belongs in the
        // output, so all that is left there is leakage or rounding.
        f.stopSinc = RmsDb(Resample(kSinc, s, from, to), skip) - inDb;
        ASSERT_TRUE(tn_test::WriteWav16(in, s, 1, static_cast<int>(from)));
        ASSERT_TRUE(SoxRate(in, out, to));
        ASSERT_TRUE(ReadWav(out, &sox, &rate, &channels));
        f.stopSox = RmsDb(sox, skip) - inDb;
        // Just above the new Nyquist frequency: in this low-pass's
        // transition band, which starts there. Recorded, not judged.
        S_Signal edge;
        edge.f0 = edge.f1 = 1.1 * to / 2.0;
        const std::vector<int16_t> e = edge.Sampled(from);
        const double edgeDb = RmsDb(e, 0);
        f.edgeSinc = RmsDb(Resample(kSinc, e, from, to), skip) - edgeDb;
        ASSERT_TRUE(tn_test::WriteWav16(in, e, 1, static_cast<int>(from)));
        ASSERT_TRUE(SoxRate(in, out, to));
        ASSERT_TRUE(ReadWav(out, &sox, &rate, &channels));
        f.edgeSox = RmsDb(sox, skip) - edgeDb;
      }
      table.push_back(f);

      // Every signal lasts 0.2 seconds, so each pair must give a fifth of the target rate in
      // samples, such as 1600 at 8000.
      EXPECT_EQ(m, static_cast<size_t>(to / 5));
      // Only our own figures are judged; those of sox are just printed. The linear method has the
      // lowest limit since it merely blends two neighbouring samples.
      EXPECT_GT(f.toneLinear, 20.0) << from << "->" << to;
      EXPECT_GT(f.toneSinc, 38.0) << from << "->" << to;
      EXPECT_GT(f.chirpSinc, 30.0) << from << "->" << to;
      if (ratio < 0.8) {
        EXPECT_LT(f.stopSinc, -50.0) << from << "->" << to;
      }
    }
  }
  // Levels of silence print as "zero".
  auto level = [](double db) {
    char text[16];
    if (std::isnan(db)) return std::string("     -");
    // A silent output is near -210 dB and the half-scale input near -9 dB, so their difference is
    // about -201. Even a single sample of 1 in these outputs stays above -150.
    if (db < -150) return std::string("  zero");
    std::snprintf(text, sizeof text, "%6.1f", db);
    return std::string(text);
  };
  std::printf("%-13s %6s %6s | tone SNR: %6s %6s %6s | chirp SNR: %6s %6s | stop band: %6s %6s | 1.1 x Nyquist: %6s %6s\n",
              "rates", "ours", "sox", "linear", "sinc", "sox", "sinc", "sox", "sinc", "sox", "sinc", "sox");
  for (const S_Figures& f : table) {
    std::printf("%5u->%-6u %6u %6zu | %17.1f %6.1f %6.1f | %18.1f %6.1f | %17s %6s | %21s %6s\n", f.from, f.to,
                f.to / 5, f.soxLength, f.toneLinear, f.toneSinc, f.toneSox, f.chirpSinc, f.chirpSox,
                level(f.stopSinc).c_str(), level(f.stopSox).c_str(), level(f.edgeSinc).c_str(),
                level(f.edgeSox).c_str());
  }
}

// Speech from espeak-ng (22050 Hz) to every other rate, by both methods,
// compared with sox's result on the same file.
TEST(ResampleVsSox, Speech) {
  TN_REQUIRE_TOOL("sox");
  TN_REQUIRE_TOOL("espeak-ng");
  tn_test::TempDir dir;
  const std::string speech = dir.file("speech.wav");
  ASSERT_EQ(tn_test::Run("espeak-ng -w " + tn_test::Quote(speech) + " 'Seven quick zebras jump.' 2>/dev/null"), 0);
  std::vector<int16_t> in;
  uint32_t from = 0;
  int channels = 0;
  ASSERT_TRUE(ReadWav(speech, &in, &from, &channels));
  ASSERT_EQ(channels, 1);
  std::printf("%-13s %7s %7s | SNR against sox dB: %6s %6s\n", "rates", "ours", "sox", "linear", "sinc");
  for (uint32_t to : kRates) {
    // The rate to leave out is the one read from the speech file, not a fixed number.
    if (to == from) continue;
    const std::string soxOut = dir.file("sox.wav");
    ASSERT_TRUE(SoxRate(speech, soxOut, to));
    std::vector<int16_t> sox;
    uint32_t rate = 0;
    ASSERT_TRUE(ReadWav(soxOut, &sox, &rate, &channels));
    // There is no exact signal for speech, so the output of sox takes its place as the reference.
    std::vector<double> reference(sox.begin(), sox.end());
    double snr[2] = {0, 0};
    size_t length = 0;
    // Index 0 is the linear method and index 1 the sinc method, in snr and in the printed columns.
    for (int k = 0; k < 2; ++k) {
      const std::string ours = dir.file("ours.wav");
      C_PCMResample r;
      ASSERT_EQ(r.ResampleFile(k == 0 ? kLinear : kSinc, speech.c_str(), ours.c_str(), 2, to, nullptr), 1);
      std::vector<int16_t> got;
      ASSERT_TRUE(ReadWav(ours, &got, &rate, &channels));
      EXPECT_EQ(rate, to);
      EXPECT_EQ(got.size(), LengthRule(in.size(), from, to));
      length = got.size();
      // No samples are left out at the ends. Snr compares up to the shorter length, so sox's file
      // may differ in length without failing here, while our length is checked against the rule
      // above.
      snr[k] = Snr(got, reference, 0);
    }
    std::printf("%5u->%-6u %7zu %7zu | %26.1f %6.1f\n", from, to, length, sox.size(), snr[0], snr[1]);
    // Agreement with another resampler is what is measured, so the limits are lower than those for
    // the exact tones: two good low-passes still differ near the edge of the band.
    EXPECT_GT(snr[1], 15.0) << to;
    EXPECT_GT(snr[0], 10.0) << to;
  }
}
