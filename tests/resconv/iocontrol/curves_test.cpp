// The IO-control curve kinds: the levels each renders, checked against the
// formulas computed plainly in the test.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "resconv/iocontrol/tso_color_flyer_ctrl_curve.h"
#include "resconv/iocontrol/tso_group_pin_ctrl_curve.h"
#include "resconv/iocontrol/tso_spline_ctrl_curve.h"
#include "resconv/iocontrol/tso_unit_ctrl_curve.h"
#include "tests/resconv/iocontrol/curve_reference.h"

namespace ref = iocontrol_ref;

namespace {

constexpr int16_t kGuard = -999;

// Renders into a buffer of exactly the curve's length with a guard on each
// side, and checks that nothing outside the stretch was touched.
std::vector<int> Render(C_TSOUnitCtrlCurve& curve) {
  const size_t n = static_cast<size_t>(curve.GetLength());
  std::vector<int16_t> buffer(n + 2, kGuard);
  EXPECT_EQ(curve.Render(buffer.data() + 1), 1);
  EXPECT_EQ(buffer.front(), kGuard);
  EXPECT_EQ(buffer.back(), kGuard);
  return std::vector<int>(buffer.begin() + 1, buffer.end() - 1);
}

std::vector<tagTSOCurveCtrlPoint> Points(const std::vector<ref::Point>& p) {
  std::vector<tagTSOCurveCtrlPoint> out;
  for (const ref::Point& q : p) out.push_back({static_cast<uint32_t>(q.t), static_cast<uint8_t>(q.v)});
  return out;
}

std::unique_ptr<C_TSOSplineCtrlCurve> Spline(uint32_t start, uint32_t end, const std::vector<ref::Point>& p) {
  const auto points = Points(p);
  return std::unique_ptr<C_TSOSplineCtrlCurve>(
      C_TSOSplineCtrlCurve::New(start, end, points.data(), static_cast<uint16_t>(points.size())));
}

std::unique_ptr<C_TSOSplineCtrlCurve> Polyline(uint32_t start, uint32_t end, const std::vector<ref::Point>& p) {
  const auto points = Points(p);
  return std::unique_ptr<C_TSOSplineCtrlCurve>(
      C_TSOPolylineCtrlCurve::New(start, end, points.data(), static_cast<uint16_t>(points.size())));
}

// Packed fields by value: gtest would bind a reference to them.
template <class T>
T Packed(T value) {
  return value;
}

std::vector<int> Repeat(int value, size_t n) { return std::vector<int>(n, value); }

}  // namespace

TEST(IocontrolCurves, LevelAndSpot) {
  C_TSOLevelCtrlCurve level(10, 14, 77);
  EXPECT_EQ(level.GetType(), 1);
  EXPECT_EQ(Render(level), Repeat(77, 5));
  C_TSOSpotCtrlCurve spot(42, 200);
  EXPECT_EQ(spot.GetType(), 7);
  EXPECT_EQ(spot.GetStart(), 42u);
  EXPECT_EQ(spot.GetEnd(), 42u);
  EXPECT_EQ(Render(spot), Repeat(200, 1));
}

TEST(IocontrolCurves, RampRunsOneStepShortOfItsEndLevel) {
  struct Case {
    int from, to, n;
    std::vector<int> expected;  // empty: from the formula
  } cases[] = {
      {0, 100, 4, {0, 25, 50, 75}},
      {100, 0, 4, {100, 75, 50, 25}},
      {7, 200, 1, {7}},
      {0, 3, 2, {0, 2}},        // 1.5 rounds up
      {255, 0, 2, {255, 128}},  // 127.5 rounds up
      {0, 10, 100, {}},         // a step of 0.1 piles up rounding errors
      {3, 250, 997, {}},
      {255, 1, 5000, {}},
  };
  for (const Case& c : cases) {
    C_TSORampCtrlCurve ramp(1000, static_cast<uint32_t>(1000 + c.n - 1), static_cast<uint8_t>(c.from),
                            static_cast<uint8_t>(c.to));
    EXPECT_EQ(ramp.GetType(), 3);
    const auto expected = c.expected.empty() ? ref::Ramp(c.from, c.to, c.n) : c.expected;
    EXPECT_EQ(Render(ramp), expected) << c.from << "->" << c.to << " over " << c.n;
  }
}

TEST(IocontrolCurves, FlashIsASquareWaveFromItsFirstSample) {
  struct Case {
    uint32_t rate;
    uint16_t frequency, fraction;
    uint8_t digits, duty;
    uint64_t period, on;
  } cases[] = {
      {8000, 100, 0, 0, 25, 80, 20},   {8000, 100, 5, 1, 25, 79, 19},      // 100.5 Hz
      {8000, 100, 25, 2, 50, 79, 39},                                      // 100.25 Hz
      {44100, 440, 0, 0, 50, 100, 50}, {16000, 3, 333, 3, 10, 4800, 480},  // 3.333 Hz
      {8000, 100, 0, 0, 100, 80, 80},  {8000, 100, 0, 0, 0, 80, 0},
  };
  for (const Case& c : cases) {
    const int n = 12000;
    C_TSOFlashCtrlCurve flash(5, 5 + n - 1, c.rate, c.frequency, c.duty, 200, 10, c.fraction, c.digits);
    EXPECT_EQ(flash.GetType(), 2);
    EXPECT_EQ(flash.GetPeriod(), c.period) << c.rate << "/" << c.frequency;
    EXPECT_EQ(flash.GetOnSamples(), c.on) << c.rate << "/" << c.frequency;
    const double hz = c.frequency + c.fraction / std::pow(10.0, c.digits);
    EXPECT_EQ(Render(flash), ref::Flash(c.rate, hz, c.duty, 200, 10, n)) << c.rate << "/" << c.frequency;
  }
  // Spelled out: 20 samples on, 60 off, repeated from the first sample.
  C_TSOFlashCtrlCurve flash(0, 159, 8000, 100, 25, 200, 10, 0, 0);
  std::vector<int> expected;
  for (int r = 0; r < 2; ++r) {
    expected.insert(expected.end(), 20, 200);
    expected.insert(expected.end(), 60, 10);
  }
  EXPECT_EQ(Render(flash), expected);
}

TEST(IocontrolCurves, FlashWithoutAWholePeriodStaysPut) {
  struct Case {
    uint32_t rate;
    uint16_t frequency;
    uint8_t duty;
    int level;
  } cases[] = {
      {8000, 0, 30, 200},                        // 0 Hz: one endless period, on
      {8000, 0, 0, 10},                          // ... and off with no duty
      {8000, 9000, 50, 10},                      // above the rate: a period of one sample
      {8000, 9000, 100, 200}, {0, 100, 50, 10},  // no rate
  };
  for (const Case& c : cases) {
    C_TSOFlashCtrlCurve flash(0, 999, c.rate, c.frequency, c.duty, 200, 10, 0, 0);
    EXPECT_EQ(Render(flash), Repeat(c.level, 1000)) << c.rate << "/" << c.frequency << "/" << int{c.duty};
  }
}

TEST(IocontrolCurves, PolylineRunsStraightBetweenItsPoints) {
  struct Case {
    std::vector<ref::Point> points;
    uint32_t start, end;
    std::vector<int> expected;
  } cases[] = {
      {{{0, 0}, {4, 100}, {8, 0}}, 0, 8, {0, 25, 50, 75, 100, 75, 50, 25, 0}},
      {{{0, 0}, {4, 100}, {8, 0}}, 2, 6, {50, 75, 100, 75, 50}},
      // A pair with equal times adds nothing; the next pair starts at the new value.
      {{{0, 0}, {4, 100}, {4, 200}, {8, 0}}, 0, 8, {0, 25, 50, 75, 200, 150, 100, 50, 0}},
      {{{3, 9}, {3, 9}}, 3, 3, {9}},
      {{{0, 255}, {3, 0}}, 0, 3, {255, 170, 85, 0}},
  };
  for (const Case& c : cases) {
    auto curve = Polyline(c.start, c.end, c.points);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->GetType(), 6);
    EXPECT_EQ(Render(*curve), c.expected);
    EXPECT_EQ(c.expected, ref::Polyline(c.points, c.start, c.end));
  }
  // Longer runs against the formula.
  const std::vector<ref::Point> points{{0, 10}, {333, 240}, {334, 0}, {1000, 99}, {1700, 100}, {2047, 3}};
  for (auto [start, end] : {std::pair<uint32_t, uint32_t>{0, 2047}, {500, 1800}, {1000, 1000}}) {
    auto curve = Polyline(start, end, points);
    EXPECT_EQ(Render(*curve), ref::Polyline(points, start, end)) << start << ".." << end;
  }
}

TEST(IocontrolCurves, SplineOfTwoPointsIsTheStraightLine) {
  struct Case {
    std::vector<ref::Point> points;
    uint32_t start, end;
    std::vector<int> expected;
  } cases[] = {
      {{{0, 0}, {4, 100}}, 0, 4, {0, 25, 50, 75, 100}},
      {{{10, 255}, {13, 0}}, 10, 13, {255, 170, 85, 0}},
      {{{10, 255}, {13, 0}}, 11, 12, {170, 85}},
      {{{5, 40}, {5, 90}}, 5, 5, {90}},  // one sample: the last point wins
  };
  for (const Case& c : cases) {
    auto curve = Spline(c.start, c.end, c.points);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->GetType(), 5);
    EXPECT_EQ(Render(*curve), c.expected);
  }
}

TEST(IocontrolCurves, SplineFollowsTheCatmullRomSegments) {
  struct Case {
    std::vector<ref::Point> points;
    uint32_t start, end;
  } cases[] = {
      {{{0, 0}, {10, 100}, {20, 200}}, 0, 20},
      {{{0, 0}, {10, 100}, {20, 200}}, 7, 13},
      {{{0, 128}, {30, 250}, {31, 5}, {100, 60}, {260, 255}}, 0, 260},  // overshoot is clamped
      {{{0, 0}, {5, 255}, {10, 0}, {15, 255}, {20, 0}}, 0, 20},
      {{{0, 0}, {0, 80}, {40, 80}, {41, 200}, {200, 0}}, 0, 200},  // equal times
      {{{0, 0}, {64, 32}, {128, 200}, {192, 220}, {255, 255}}, 0, 255},
      {{{100, 30}, {1000, 200}, {1003, 0}, {5000, 130}}, 900, 4000},
  };
  for (const Case& c : cases) {
    auto curve = Spline(c.start, c.end, c.points);
    ASSERT_TRUE(curve);
    const auto levels = Render(*curve);
    EXPECT_EQ(levels, ref::Spline(c.points, c.start, c.end)) << c.points.size() << " points, " << c.start;
    // Every control point inside the stretch is met exactly (where its time
    // is its own).
    for (size_t k = 0; k < c.points.size(); ++k) {
      const ref::Point& p = c.points[k];
      const bool shared = (k > 0 && c.points[k - 1].t == p.t) || (k + 1 < c.points.size() && c.points[k + 1].t == p.t);
      if (!shared && p.t >= c.start && p.t <= c.end) {
        EXPECT_EQ(levels[static_cast<size_t>(p.t - c.start)], p.v);
      }
    }
  }
  // Points on a line give a curve on that line; only the rounding of a
  // step's time (half a sample, 4 levels at 8 levels a sample) and of its
  // value moves the levels off it.
  auto line = Spline(0, 30, {{0, 0}, {10, 80}, {20, 160}, {30, 240}});
  const auto levels = Render(*line);
  for (int t = 0; t <= 30; ++t) EXPECT_NEAR(levels[static_cast<size_t>(t)], 8 * t, 4.5) << t;
}

TEST(IocontrolCurves, FarPointsAreNeverTabled) {
  // Points reaching to the end of the 32-bit range, a stretch of a few
  // samples: the render works on the stretch only and ends at once.
  const auto began = std::chrono::steady_clock::now();
  const std::vector<ref::Point> line{{0, 0}, {0xFFFFFFFF, 255}};
  auto spline = Spline(3000, 3010, line);
  EXPECT_EQ(Render(*spline), ref::Spline(line, 3000, 3010));
  const std::vector<ref::Point> far{{0, 10}, {2000, 200}, {0xFFFFFF00, 0}, {0xFFFFFFFF, 255}};
  spline = Spline(1500, 2500, far);
  EXPECT_EQ(Render(*spline), ref::Spline(far, 1500, 2500));
  auto poly = Polyline(1500, 2500, far);
  EXPECT_EQ(Render(*poly), ref::Polyline(far, 1500, 2500));
  // A stretch at the top of the range.
  const std::vector<ref::Point> top{{0xFFFFFF00, 0}, {0xFFFFFF80, 255}, {0xFFFFFFFF, 0}};
  poly = Polyline(0xFFFFFFF0, 0xFFFFFFFF, top);
  EXPECT_EQ(Render(*poly), ref::Polyline(top, 0xFFFFFFF0, 0xFFFFFFFF));
  spline = Spline(0xFFFFFFFE, 0xFFFFFFFF, top);
  EXPECT_EQ(Render(*spline), ref::Spline(top, 0xFFFFFFFE, 0xFFFFFFFF));
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
}

TEST(IocontrolCurves, SplinePointChecks) {
  const std::vector<tagTSOCurveCtrlPoint> good{{10, 0}, {20, 5}, {20, 6}, {30, 7}};
  struct Case {
    uint32_t start, end;
    std::vector<tagTSOCurveCtrlPoint> points;
    int expected;
  } cases[] = {
      {10, 30, good, 0},
      {15, 25, good, 0},
      {9, 30, good, 2},                                   // first point after the start
      {10, 31, good, 2},                                  // last point before the end
      {10, 10, {{10, 1}}, 2},                             // one point
      {10, 30, {{10, 0}, {25, 1}, {24, 2}, {30, 3}}, 2},  // back in time
      {20, 15, good, 2},                                  // start after end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        C_TSOSplineCtrlCurve::CheckPoints(c.start, c.end, c.points.data(), static_cast<uint16_t>(c.points.size())),
        c.expected)
        << c.start << ".." << c.end;
  }
  EXPECT_EQ(C_TSOSplineCtrlCurve::CheckPoints(0, 0, nullptr, 2), 2);
  // Points that never passed the checks still render inside the stretch.
  auto backwards = Spline(0, 20, {{20, 100}, {0, 0}, {10, 50}});
  (void)Render(*backwards);
  auto lone = Spline(0, 4, {{2, 9}});
  EXPECT_EQ(Render(*lone), Repeat(9, 5));
}

TEST(IocontrolCurves, EnvelopFollowsTheLoudness) {
  std::vector<int16_t> silence(400, 0);
  C_TSOEnvelopCtrlCurve quiet(0, 399, 16, silence.data());
  EXPECT_EQ(quiet.GetType(), 4);
  EXPECT_EQ(Render(quiet), Repeat(0, 400));

  std::vector<int16_t> square(400);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 10) % 2 ? -32768 : 32767;
  C_TSOEnvelopCtrlCurve loud(0, 399, 16, square.data());
  EXPECT_EQ(Render(loud), Repeat(255, 400));

  // A decaying tone against the formula, in several windows and stretches.
  std::vector<int16_t> tone(3000);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(30000.0 * std::exp(-static_cast<double>(i) / 900.0) * std::sin(0.07 * i));
  struct Case {
    uint32_t start, end;
    uint16_t window;
  } cases[] = {{0, 2999, 64}, {17, 2001, 100},  {0, 2999, 1}, {1000, 1002, 5},
               {0, 5, 16},    {2990, 2999, 64}, {7, 7, 4},    {2998, 2999, 2}};
  for (const Case& c : cases) {
    // Exactly the samples up to the curve's end: reading past it is a fault.
    std::vector<int16_t> samples(tone.begin(), tone.begin() + c.end + 1);
    C_TSOEnvelopCtrlCurve envelop(c.start, c.end, c.window, samples.data());
    std::vector<tagTSOCurveCtrlPoint> made;
    ASSERT_TRUE(envelop.MakePoints(&made));
    const auto points = ref::EnvelopPoints(samples, c.start, c.end, c.window);
    ASSERT_EQ(made.size(), points.size()) << c.start << ".." << c.end << "/" << c.window;
    for (size_t k = 0; k < points.size(); ++k) {
      EXPECT_EQ(Packed(made[k].time), points[k].t);
      EXPECT_EQ(Packed(made[k].value), points[k].v);
    }
    EXPECT_EQ(Render(envelop), ref::Spline(points, c.start, c.end)) << c.start << ".." << c.end << "/" << c.window;
  }
}

TEST(IocontrolCurves, EnvelopWindowLongerThanTheStretchStaysInside) {
  // end - window - 1 below zero must not wrap into a walk past the sound.
  std::vector<int16_t> samples{1000, -20000, 300, 32767, -5, 12};
  C_TSOEnvelopCtrlCurve envelop(0, 5, 16, samples.data());
  std::vector<tagTSOCurveCtrlPoint> points;
  ASSERT_TRUE(envelop.MakePoints(&points));
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(Packed(points[0].time), 0u);
  EXPECT_EQ(Packed(points[1].time), 2u);  // 5 - (5 - 1 + 1) / 2 - 1
  EXPECT_EQ(Packed(points[1].value), 255);
  EXPECT_EQ(Packed(points[2].time), 5u);
  (void)Render(envelop);
  // A curve of one sample at 0: no point before it.
  C_TSOEnvelopCtrlCurve single(0, 0, 16, samples.data());
  ASSERT_TRUE(single.MakePoints(&points));
  for (const auto& p : points) EXPECT_EQ(Packed(p.time), 0u);
  EXPECT_EQ(Render(single), Repeat(C_TSOEnvelopCtrlCurve::LevelOf(1000), 1));
  // A window of 0 is taken as 1 rather than walking on the spot.
  C_TSOEnvelopCtrlCurve zero(0, 5, 0, samples.data());
  C_TSOEnvelopCtrlCurve one(0, 5, 1, samples.data());
  EXPECT_EQ(Render(zero), Render(one));
  // Magnitudes: -32768 counts as 32768.
  EXPECT_EQ(C_TSOEnvelopCtrlCurve::LevelOf(-32768), 255);
  EXPECT_EQ(C_TSOEnvelopCtrlCurve::LevelOf(32767), 255);
  EXPECT_EQ(C_TSOEnvelopCtrlCurve::LevelOf(64), 0);  // 0.498
  EXPECT_EQ(C_TSOEnvelopCtrlCurve::LevelOf(65), 1);  // 0.506
  C_TSOEnvelopCtrlCurve none(0, 5, 4, nullptr);
  EXPECT_EQ(Render(none), Repeat(0, 6));
}

class IocontrolColorFlyer : public ::testing::Test {
 protected:
  void SetUp() override { groups.Prepare(nullptr); }

  int AddGroup(const std::vector<ref::Key>& keys, uint8_t m0 = 3, uint8_t m1 = 7, uint8_t m2 = 9) {
    std::vector<S_TSOColorKeyPoint> k;
    for (const ref::Key& key : keys) k.push_back({static_cast<uint32_t>(key.t), key.colour, key.interpolate ? 1u : 0u});
    EXPECT_EQ(groups.AddColorFlyerGroup(m0, m1, m2, 0, 100, k.data(), static_cast<int>(k.size())), 0);
    return groups.GetCount() - 1;
  }

  C_TSOGroupPinCtrlCurve groups;
};

TEST_F(IocontrolColorFlyer, EachMemberFollowsItsChannel) {
  const std::vector<ref::Key> keys{
      {0, 0x0000FF, true}, {10, 0x00FF00, false}, {20, 0x804020, true}, {25, 0x11EE77, true}};
  const int index = AddGroup(keys);
  struct Case {
    uint8_t pin;
    int channel;
    uint32_t start, end;
  } cases[] = {
      {3, 0, 0, 40},  {7, 1, 0, 40}, {9, 2, 0, 40},  // past the last key: fading back to the first colour
      {7, 1, 12, 22}, {9, 2, 0, 25}, {3, 0, 0, 24}, {3, 0, 30, 30},
  };
  for (const Case& c : cases) {
    C_TSOColorFlyerCtrlCurve curve(c.start, c.end, c.pin, index, &groups);
    EXPECT_EQ(curve.GetType(), 129);
    EXPECT_EQ(curve.IsValid(), 1);
    EXPECT_EQ(Render(curve), ref::ColorFlyer(keys, c.channel, c.start, c.end))
        << "pin " << int{c.pin} << " " << c.start << ".." << c.end;
  }
  // Hand-checked: channel 0 runs 255 -> 0 over the first 10 samples, holds
  // 0 to 19, then 0x20 -> 0x77 and from 25 on fades back toward 255.
  C_TSOColorFlyerCtrlCurve red(0, 10, 3, index, &groups);
  EXPECT_EQ(Render(red), (std::vector<int>{255, 230, 204, 179, 153, 128, 102, 77, 51, 26, 0}));
}

TEST_F(IocontrolColorFlyer, WhereTheAnimationSaysNothingTheLevelIsZero) {
  const std::vector<ref::Key> keys{{5, 0x0000C8, false}, {10, 0x000064, false}};
  const int index = AddGroup(keys);
  // Not a member.
  C_TSOColorFlyerCtrlCurve stranger(0, 20, 4, index, &groups);
  EXPECT_EQ(Render(stranger), Repeat(0, 21));
  // Before the first key point.
  C_TSOColorFlyerCtrlCurve early(2, 12, 3, index, &groups);
  EXPECT_EQ(Render(early), (std::vector<int>{0, 0, 0, 200, 200, 200, 200, 200, 100, 100, 100}));
  // Ending before the last key point.
  C_TSOColorFlyerCtrlCurve shortCurve(5, 7, 3, index, &groups);
  EXPECT_EQ(Render(shortCurve), Repeat(200, 3));
  // A group that is no ColorFlyer group, and one without key points.
  ASSERT_EQ(groups.AddUnknownGroup(0, 50), 0);
  C_TSOColorFlyerCtrlCurve unknown(0, 9, 3, groups.GetCount() - 1, &groups);
  EXPECT_EQ(unknown.IsValid(), 1);
  EXPECT_EQ(Render(unknown), Repeat(0, 10));
  ASSERT_EQ(groups.AddColorFlyerGroup(3, 7, 9, 0, 50, nullptr, 4), 0);
  C_TSOColorFlyerCtrlCurve bare(0, 9, 3, groups.GetCount() - 1, &groups);
  EXPECT_EQ(Render(bare), Repeat(0, 10));
}

TEST_F(IocontrolColorFlyer, FadeBackEndsTruncatedAndHoldsWithoutTheFlag) {
  // Channel 0 from 0 back toward 5 over 9 steps: the running value reaches
  // 4.999..., and the curve's last sample takes it truncated.
  const std::vector<ref::Key> fade{{0, 5, false}, {10, 0, true}};
  const int a = AddGroup(fade);
  C_TSOColorFlyerCtrlCurve curve(0, 19, 3, a, &groups);
  const auto levels = Render(curve);
  EXPECT_EQ(levels, ref::ColorFlyer(fade, 0, 0, 19));
  EXPECT_EQ(levels[18], 4);  // 8 x 5/9 = 4.44 rounded
  EXPECT_EQ(levels[19], 4);
  const std::vector<ref::Key> hold{{0, 5, false}, {10, 90, false}};
  const int b = AddGroup(hold);
  C_TSOColorFlyerCtrlCurve held(8, 19, 3, b, &groups);
  EXPECT_EQ(Render(held), (std::vector<int>{5, 5, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90}));
}

TEST_F(IocontrolColorFlyer, KeyPointsGoingBackInTimeStayInside) {
  const int index = AddGroup({{0, 100, false}, {20, 200, false}, {10, 50, false}});
  C_TSOColorFlyerCtrlCurve curve(0, 30, 3, index, &groups);
  std::vector<int> expected(10, 100);
  expected.insert(expected.end(), 21, 50);
  EXPECT_EQ(Render(curve), expected);
  // Far key times with a short curve.
  const int far = AddGroup({{0, 0, true}, {0xFFFFFFFF, 255, true}});
  C_TSOColorFlyerCtrlCurve tail(1000, 1003, 3, far, &groups);
  EXPECT_EQ(Render(tail), Repeat(0, 4));
}

TEST_F(IocontrolColorFlyer, ValidOnlyWithAnExistingGroup) {
  AddGroup({{0, 1, false}});
  struct Case {
    int index;
    bool withList;
    int valid;
  } cases[] = {{0, true, 1}, {1, true, 0}, {-1, true, 0}, {0, false, 0}};
  for (const Case& c : cases) {
    C_TSOColorFlyerCtrlCurve curve(0, 3, 3, c.index, c.withList ? &groups : nullptr);
    EXPECT_EQ(curve.IsValid(), c.valid) << c.index;
    EXPECT_EQ(Render(curve), c.valid ? Repeat(1, 4) : Repeat(0, 4));
  }
}
