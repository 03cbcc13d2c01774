// The pitch shifter: period detection, the difference measure, the
// renderings at the ten speeds whose per-period counts the PAM writer
// stores, and the generic processing entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "audio/pcm_pitch_shift.h"
#include "audio/wav_data.h"
#include "formats/wav_file_format.h"
#include "tests/support/test_support.h"

namespace {

// The resource converter's build of the same cases runs under its own name.
#if TN_RESCONV_BUILD
#define PITCH_SUITE PitchShiftSonbay
#else
#define PITCH_SUITE PitchShift
#endif

// The index of a speed here is also the index of its flag in every period:
// RenderPeriods(&generator, 8000, k) fills flag k. The first five speeds are below 1 and drop
// periods, the last five are above 1 and repeat them.
constexpr double kSpeeds[10] = {0.5, 0.6, 0.7, 0.8, 0.9, 1.2, 1.4, 1.6, 1.8, 2.0};

// The caller holds the only reference and must end with Release. SetData counts bytes, so 1000
// samples are passed as 2000. An empty vector leaves the sound with a format but no data.
C_WavData* MakeSound(const std::vector<int16_t>& samples, uint16_t channels = 1, uint32_t rate = 8000) {
  auto* d = new C_WavData;
  d->SetFormat(rate, 0, channels, 16, 16, 1);
  if (!samples.empty()) d->SetData(samples.data(), static_cast<uint32_t>(samples.size() * 2));
  return d;
}

// Copies the samples out, so the result stays valid after the sound is released. The length is
// tested first because memcpy may not be given a null pointer, even for zero bytes.
std::vector<int16_t> SamplesOf(I_WavData* d) {
  std::vector<int16_t> s(d->GetDataLength() / 2);
  if (!s.empty()) std::memcpy(s.data(), d->GetData(), s.size() * 2);
  return s;
}

// A steady voice-like signal with a period of exactly 80 frames.
std::vector<int16_t> Steady(size_t frames) {
  std::vector<int16_t> s(frames);
  for (size_t i = 0; i < frames; ++i) {
    // Taking i % 80 before the sine makes frame i + 80 equal frame i bit for bit, so the period is
    // exact and not just close. The peaks stay within 9000 + 3000 = 12000, well inside 16 bits.
    const double t = 2 * M_PI * static_cast<double>(i % 80) / 80.0;
    s[i] = static_cast<int16_t>(std::lround(9000 * std::sin(t) + 3000 * std::sin(2 * t + 1.0)));
  }
  return s;
}

// Both ends are inclusive: a period of frames 40 to 79 has the length 79 - 40 + 1 = 40.
struct S_Period {
  uint32_t first, last;
};
std::vector<S_Period> Periods(C_PCMPitchShift& shifter) {
  std::vector<S_Period> out;
  C_PitchShiftPeriodList* list = shifter.GetPeriodList();
  for (int i = 0; i < list->GetCount(); ++i) out.push_back({list->GetAt(i)->GetStart(), list->GetAt(i)->GetEnd()});
  return out;
}

// Begin and end go into the same vector as the percentages, as -1 and -2, so one list shows the
// order of all calls.
class C_Steps : public I_ProgressCallback {
 public:
  void BeginProgress() override { events.push_back(-1); }
  void SetProgress(int p) override { events.push_back(p); }
  void EndProgress() override { events.push_back(-2); }
  std::vector<int> events;
};

}  // namespace

TEST(PITCH_SUITE, ShortSoundsComeBackUnchanged) {
  // One frame less than twice the longest period (2 x 150 = 300): no position leaves room for two
  // stretches to compare, so the period list stays empty and the sound is untouched at each ratio.
  const std::vector<int16_t> in = tn_test::Noise(299, 0.5);
  for (double ratio : {0.5, 1.0, 2.0}) {
    C_WavData* d = MakeSound(in);
    C_PCMPitchShift shifter;
    shifter.SetParams(ratio, 40, 150, 1, 5, 10, 50.0);
    ASSERT_EQ(shifter.Process(d, nullptr), 1);
    EXPECT_EQ(shifter.GetPeriodList()->GetCount(), 0);
    EXPECT_EQ(SamplesOf(d), in) << ratio;
    d->Release();
  }
}

TEST(PITCH_SUITE, OneFrameSoundKeepsItsFrame) {
  // At ratio 0.1 one frame scaled by the ratio is a tenth of a frame, which must not turn into an
  // empty sound.
  for (double ratio : {0.1, 0.5, 1.0, 2.0}) {
    C_WavData* d = MakeSound({1234});
    C_PCMPitchShift shifter;
    shifter.SetParams(ratio, 40, 150, 1, 5, 10, 50.0);
    ASSERT_EQ(shifter.Process(d, nullptr), 1);
    EXPECT_EQ(SamplesOf(d), std::vector<int16_t>{1234}) << ratio;
    d->Release();
  }
}

TEST(PITCH_SUITE, SilenceIsCutIntoMinimumPeriodsAndQuietIntoShortOnes) {
  {
    C_WavData* d = MakeSound(std::vector<int16_t>(1000, 0));
    C_PCMPitchShift shifter;
    C_Steps steps;
    // No SetParams comes before this, so the 40-frame periods and the 300-frame tail expected
    // below also pin the shifter's default limits.
    shifter.DetectPeriods(d->GetDataBuffer(), 1000, &steps);
    const std::vector<S_Period> p = Periods(shifter);
    // Positions below 1000 - 2 x 150 start a period.
    ASSERT_EQ(p.size(), 18u);
    // The starts run 0, 40, ... 680, which are 18 values; the next, 720, is not below 700. Silence
    // matches at the shortest length, so each period takes the minimum of 40 frames.
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(p[i].first, 40 * i);
      EXPECT_EQ(p[i].last, 40 * i + 39);
    }
    // Three events are the least that make the index size() - 2 below a percentage between begin
    // and end.
    ASSERT_GE(steps.events.size(), 3u);
    EXPECT_EQ(steps.events.front(), -1);
    EXPECT_EQ(steps.events[steps.events.size() - 2], 100);
    EXPECT_EQ(steps.events.back(), -2);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(shifter.GetPeriodList()->GetAt(0)->GetFlag(k), 1);  // new: all 1
    // Ten speeds use the flags 0 to 9; index 10 is past them and reads as 0.
    EXPECT_EQ(shifter.GetPeriodList()->GetAt(0)->GetFlag(10), 0);
    d->Release();
  }
  {
    C_WavData* d = MakeSound(tn_test::Noise(3000, 0.003));  // about 100 at most
    C_PCMPitchShift shifter;
    shifter.DetectPeriods(d->GetDataBuffer(), 3000, nullptr);
    const std::vector<S_Period> p = Periods(shifter);
    ASSERT_FALSE(p.empty());
    // Two quiet stretches of 120 frames count as a match whatever they hold, as the
    // MeasureDifference cases show, so the search in quiet noise ends at that length at the
    // latest.
    for (const S_Period& q : p) EXPECT_LE(q.last - q.first + 1, 120u);
    d->Release();
  }
}

TEST(PITCH_SUITE, MeasureDifference) {
  std::vector<int16_t> s(600, 0);
  for (int i = 0; i < 200; ++i) s[i] = 1000;       // two equal stretches
  for (int i = 200; i < 300; ++i) s[i] = 500;      // half of them
  for (int i = 400; i < 520; i += 2) s[i] = 100;   // quiet
  for (int i = 401; i < 520; i += 2) s[i] = -100;
  C_WavData* d = MakeSound(s);
  C_PCMPitchShift shifter;
  // MeasureDifference takes only positions, so this call is what gives the shifter the samples to
  // measure in.
  shifter.DetectPeriods(d->GetDataBuffer(), 600, nullptr);
  const double inf = std::numeric_limits<double>::infinity();
  // The summed difference is divided by the level of the first stretch, so the order of the
  // positions matters: 1000 against 500 gives 500 / 1000 = 50, and 500 against 1000 gives 500 /
  // 500 = 100. The quiet pair is 100 against -100 at each frame, 200 / 100 = 200. The last case
  // ends at 590 + 20 = 610 of 600 frames.
  const struct {
    uint32_t first, second, length;
    double expected;
  } cases[] = {
      {0, 100, 100, 0.0},     // equal
      {0, 200, 100, 50.0},    // t / s x 100
      {200, 0, 100, 100.0},
      {300, 320, 50, 0.0},    // silence matches silence
      {300, 200, 50, inf},    // silence never matches sound
      {400, 401, 60, 200.0},  // quiet but shorter than 120: measured
      {400, 401, 119, 200.0},
      {400, 401, 120, 0.0},   // quiet and 120 long: a match
      {590, 0, 20, inf},      // past the end
  };
  for (const auto& c : cases) {
    // Two infinities compare equal here, so the cases that can never match need no branch of their
    // own.
    EXPECT_DOUBLE_EQ(shifter.MeasureDifference(c.first, c.second, c.length), c.expected)
        << c.first << " " << c.second << " " << c.length;
  }
  d->Release();
}

// Flag k of a period is how often the rendering at speed k plays it: what
// the PAM writer stores in two bits per speed.
TEST(PITCH_SUITE, TenSpeedFlagsCountHowOftenEachPeriodIsPlayed) {
  const std::vector<int16_t> in = Steady(8000);
  C_WavData* d = MakeSound(in);
  C_PCMPitchShift shifter;
  shifter.DetectPeriods(d->GetDataBuffer(), 8000, nullptr);
  const std::vector<S_Period> p = Periods(shifter);
  ASSERT_GT(p.size(), 50u);
  uint32_t inPeriods = 0;
  for (const S_Period& q : p) inPeriods += q.last - q.first + 1;
  // The speeds must be rendered in rising order on the one shifter: the innermost check relies on
  // the flags above k still holding the 1 that detection gave them.
  for (int k = 0; k < 10; ++k) {
    C_PitchShiftPCMGenerator generator(d, kSpeeds[k]);
    ASSERT_TRUE(generator.IsReady());
    shifter.RenderPeriods(&generator, 8000, k);
    uint32_t frames = 0;
    ASSERT_NE(generator.Finish(&frames), nullptr);
    // The frames after the last period are copied once at each speed; every period then adds its
    // own length times its flag.
    uint32_t expected = 8000 - inPeriods;
    int dropsInARow = 0;
    for (int i = 0; i < shifter.GetPeriodList()->GetCount(); ++i) {
      const int flag = shifter.GetPeriodList()->GetAt(i)->GetFlag(k);
      // Below speed 1 a period is played once or left out, above it one to three times. Both
      // ranges fit the two bits that are stored per speed.
      if (kSpeeds[k] < 1) {
        EXPECT_TRUE(flag == 0 || flag == 1) << "speed " << kSpeeds[k] << " flag " << flag;
      } else {
        EXPECT_TRUE(flag >= 1 && flag <= 3) << "speed " << kSpeeds[k] << " flag " << flag;
      }
      dropsInARow = flag == 0 ? dropsInARow + 1 : 0;
      EXPECT_LE(dropsInARow, 3);
      expected += static_cast<uint32_t>(flag) * (p[i].last - p[i].first + 1);
      // Flags of the other speeds are untouched by this rendering.
      for (int j = k + 1; j < 10; ++j) EXPECT_EQ(shifter.GetPeriodList()->GetAt(i)->GetFlag(j), 1);
    }
    EXPECT_EQ(frames, expected) << "speed " << kSpeeds[k];
    // The periods' part of the sound follows the speed within a few periods.
    const double periodsOut = static_cast<double>(frames) - (8000 - inPeriods);
    // Four of the longest periods are allowed as error. With 7700 frames in periods, speed 0.5
    // should give 3850 frames, and 3250 to 4450 would pass.
    EXPECT_NEAR(periodsOut, kSpeeds[k] * inPeriods, 4 * 150.0) << "speed " << kSpeeds[k];
  }
  d->Release();
}

TEST(PITCH_SUITE, AtRatioOneOnlyThePeriodAtFrameZeroIsDropped) {
  C_WavData* d = MakeSound(Steady(4000));
  C_PCMPitchShift shifter;
  // A tight threshold finds the true period of 80 frames.
  shifter.SetParams(1.0, 40, 150, 1, 5, 10, 5.0);
  shifter.DetectPeriods(d->GetDataBuffer(), 4000, nullptr);
  const std::vector<S_Period> p = Periods(shifter);
  ASSERT_GT(p.size(), 10u);
  for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].first, 80 * i);
  C_PitchShiftPCMGenerator generator(d, 1.0);
  // The last argument only picks the flag to write; the ratio comes from the generator. Slot 0
  // therefore holds the flags for ratio 1.0 here, not those for 0.5.
  shifter.RenderPeriods(&generator, 4000, 0);
  uint32_t frames = 0;
  generator.Finish(&frames);
  EXPECT_EQ(shifter.GetPeriodList()->GetAt(0)->GetFlag(0), 0);
  for (int i = 1; i < shifter.GetPeriodList()->GetCount(); ++i) EXPECT_EQ(shifter.GetPeriodList()->GetAt(i)->GetFlag(0), 1);
  EXPECT_EQ(frames, 4000u - 80u);
  d->Release();
}

TEST(PITCH_SUITE, ProcessBufferHandsBackTheProcessedSamples) {
  const std::vector<int16_t> in = Steady(4000);
  for (double ratio : {0.5, 2.0}) {
    C_WavData* d = MakeSound(in);
    C_PCMPitchShift reference;
    reference.SetParams(ratio, 40, 150, 1, 5, 10, 50.0);
    // Process on a sound gives the reference that ProcessBuffer must match byte for byte with the
    // same parameters.
    ASSERT_EQ(reference.Process(d, nullptr), 1);
    const std::vector<int16_t> expected = SamplesOf(d);
    d->Release();

    std::vector<int16_t> mine(in);
    uint8_t* block = reinterpret_cast<uint8_t*>(mine.data());
    uint32_t length = static_cast<uint32_t>(mine.size() * 2);
    C_PCMPitchShift shifter;
    shifter.SetParams(ratio, 40, 150, 1, 5, 10, 50.0);
    // On success the call puts a new block and its length in bytes into the two variables. The old
    // block belongs to the vector and must not be freed by the call.
    ASSERT_EQ(shifter.ProcessBuffer(&block, &length, 8000, 1, 16, 16, 1, nullptr), 1);
    ASSERT_NE(block, reinterpret_cast<uint8_t*>(mine.data()));
    ASSERT_EQ(length, expected.size() * 2);
    // A changed length proves that the shifter did something, so the comparison below is not one
    // of two unchanged copies.
    EXPECT_NE(expected.size(), in.size());
    EXPECT_EQ(std::memcmp(block, expected.data(), length), 0);
    EXPECT_EQ(mine, in);  // the caller's old block is left alone
    // The replacement block is the caller's and is freed with delete[].
    delete[] block;
  }
  C_PCMPitchShift shifter;
  uint8_t* none = nullptr;
  uint32_t length = 10;
  EXPECT_EQ(shifter.ProcessBuffer(&none, &length, 8000, 1, 16, 16, 1, nullptr), 0);
  EXPECT_EQ(shifter.ProcessBuffer(nullptr, nullptr, 8000, 1, 16, 16, 1, nullptr), 0);
}

TEST(PITCH_SUITE, ProcessMixesDownAndRefusesWhatItCannotReplace) {
  C_PCMPitchShift shifter;
  EXPECT_EQ(shifter.Process(nullptr, nullptr), 0);
  {
    C_WavData empty;
    empty.SetFormat(8000, 0, 1, 16, 16, 1);
    EXPECT_EQ(shifter.Process(&empty, nullptr), 0);
  }
  {
    std::vector<int16_t> outside = Steady(1000);
    const std::vector<int16_t> copy = outside;
    C_WavData borrowed;
    borrowed.SetFormat(8000, 0, 1, 16, 16, 1);
    // The sound only borrows the vector's memory. Process would have to replace that block, so it
    // refuses and leaves the samples as they were.
    borrowed.AttachData(reinterpret_cast<uint8_t*>(outside.data()), 2000);
    shifter.SetParams(0.5, 40, 150, 1, 5, 10, 50.0);
    EXPECT_EQ(shifter.Process(&borrowed, nullptr), 0);
    EXPECT_EQ(outside, copy);
    // The borrowed memory is taken out again before the sound is destroyed, since the vector frees
    // it.
    borrowed.DetachData();
  }
  // NaN compares false with every number, so a test such as ratio <= 0 alone would let it through.
  for (double bad : {0.0, -1.0, std::nan("")}) {
    C_WavData* d = MakeSound(Steady(1000));
    shifter.SetParams(bad, 40, 150, 1, 5, 10, 50.0);
    EXPECT_EQ(shifter.Process(d, nullptr), 0);
    EXPECT_EQ(SamplesOf(d), Steady(1000));
    d->Release();
  }
  {
    std::vector<int16_t> stereo;
    for (int16_t v : Steady(1000)) {
      stereo.push_back(v);
      stereo.push_back(v);
    }
    C_WavData* d = MakeSound(stereo, 2);
    // Even at ratio 1.0 the two channels must come out as one.
    shifter.SetParams(1.0, 40, 150, 1, 5, 10, 50.0);
    ASSERT_EQ(shifter.Process(d, nullptr), 1);
    EXPECT_EQ(d->GetWavInfo()->GetChannels(), 1);
    d->Release();
  }
  // Parameters that would never move the search on still end.
  {
    C_WavData* d = MakeSound(Steady(1000));
    shifter.SetParams(1.5, 0, 150, 0, 0, -400, 50.0);
    EXPECT_EQ(shifter.Process(d, nullptr), 1);
    d->Release();
  }
}

TEST(PITCH_SUITE, GeneratorNeverWritesPastItsBlock) {
  C_WavData* d = MakeSound(Steady(100));
  C_PitchShiftPCMGenerator generator(d, 1.0);
  ASSERT_TRUE(generator.IsReady());
  EXPECT_EQ(generator.GetCapacity(), 200u);
  // Frames 0 to 99 are the whole source, so five rounds ask for far more than the block holds. The
  // write position has to stop exactly at the capacity.
  for (int i = 0; i < 5; ++i) generator.RepeatFrames(0, 99);
  generator.RepeatFrames(50, 1000);  // past the source: clipped
  EXPECT_EQ(generator.GetWritePosition(), 200u);
  d->Release();
}

TEST(PITCH_SUITE, ProcessFileSavesTheResult) {
  tn_test::TempDir dir;
  const std::string src = dir.file("in.wav"), dst = dir.file("out.wav");
  ASSERT_TRUE(tn_test::WriteWav16(src, Steady(4000), 1, 8000));
  C_PCMPitchShift shifter;
  shifter.SetParams(0.5, 40, 150, 1, 5, 10, 50.0);
  ASSERT_EQ(shifter.ProcessFile(src.c_str(), dst.c_str(), 2, nullptr), 1);
  C_WavFileFormat format;
  C_WavFile* file = format.OpenFile(dst.c_str(), 1, 1);
  ASSERT_NE(file, nullptr);
  // The source holds 4000 x 2 = 8000 bytes, and ratio 0.5 must make it shorter. Using the source
  // path as the destination is refused further down.
  EXPECT_LT(file->GetWavData()->GetDataLength(), 8000u);
  EXPECT_GT(file->GetWavData()->GetDataLength(), 0u);
  file->Release();
  EXPECT_EQ(shifter.ProcessFile(src.c_str(), src.c_str(), 2, nullptr), 0);
  EXPECT_EQ(shifter.ProcessWavFile(nullptr, nullptr), 0);
}
