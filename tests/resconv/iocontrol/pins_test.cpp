// The pins' curve lists, the group list, the sound views and the agent
// that composes them: what each add operation accepts and what the pins'
// level signals hold afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/wav_data.h"
#include "resconv/iocontrol/tso_color_flyer_ctrl_curve.h"
#include "resconv/iocontrol/tso_ctrl_curve_agent.h"
#include "resconv/iocontrol/tso_spline_ctrl_curve.h"
#include "resconv/iocontrol/tso_waveform_presentation_data.h"
#include "tests/resconv/iocontrol/curve_reference.h"

namespace ref = iocontrol_ref;

namespace {

// A signed 16-bit mono sound of n samples.
void MakeSound(C_WavData& sound, uint32_t n, uint32_t rate = 16000) {
  // An ASSERT in a helper only leaves the helper, so after a failed allocation the calling test
  // still goes on, with a sound that has no format set.
  ASSERT_NE(sound.AllocData(n * 2), nullptr);
  sound.SetFormat(rate, n * 2, 1, 16, 16, 1);
  auto* s = reinterpret_cast<int16_t*>(sound.GetData());
  // The amplitude of 20000 stays within int16_t, and a period is about 126 samples (2 * pi /
  // 0.05), so even the 500-sample sound swings several times both ways.
  for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(20000.0 * std::sin(0.05 * i));
}

// Copies the pin's whole level signal into ints, so that it compares directly with expected lists.
// A pin without a signal gives an empty list instead of a read through null.
std::vector<int> Levels(C_TSOPwmPinCtrlCurve& pin) {
  const int16_t* s = pin.GetLevels();
  return s ? std::vector<int>(s, s + pin.GetSampleCount()) : std::vector<int>{};
}

// Overwrites levels from start on, the way a later curve covers an earlier one. There is no bounds
// check: start plus the size of part must not exceed the size of levels.
void Put(std::vector<int>& levels, uint32_t start, const std::vector<int>& part) {
  std::copy(part.begin(), part.end(), levels.begin() + start);
}

}  // namespace

TEST(IocontrolView, CountsOnlySamplesThatAreThere) {
  C_TSOWaveformPresentationData view;
  EXPECT_EQ(view.GetSampleCount(), 0u);
  EXPECT_EQ(view.GetSamples(), nullptr);

  C_WavData sound;
  MakeSound(sound, 16000);
  EXPECT_EQ(view.Attach(&sound), 0);
  EXPECT_EQ(view.GetSampleCount(), 16000u);
  // The view hands out the sound's own block, not a copy, so the samples are only valid while the
  // sound keeps that block.
  EXPECT_EQ(static_cast<const void*>(view.GetSamples()), sound.GetData());
  EXPECT_EQ(view.GetFormat(), sound.GetWavInfo());

  // The count follows the bytes really allocated, in 16-bit steps: 100 bytes behind a claimed
  // length of 2000 give 50 samples, and 100 bytes marked as 8-bit also give 50, not 100.
  struct Case {
    std::string name;
    uint32_t blockBytes;  // 0: no block
    uint32_t dataLength;
    uint16_t bits;
    int result;
    uint32_t samples;
  } cases[] = {
      {"whole", 600, 600, 16, 0, 300},
      {"no block behind its length", 0, 2000, 16, 7, 0},
      {"block shorter than its format", 100, 2000, 16, 0, 50},
      {"8-bit block read as 16-bit", 100, 100, 8, 0, 50},
  };
  // The same view is attached again for each case, so a count left over from the case before would
  // show up as a failure.
  for (const Case& c : cases) {
    C_WavData other;
    if (c.blockBytes) {
      ASSERT_NE(other.AllocData(c.blockBytes), nullptr);
    }
    other.SetFormat(8000, c.dataLength, 1, c.bits, c.bits, 1);
    EXPECT_EQ(view.Attach(&other), c.result) << c.name;
    EXPECT_EQ(view.GetSampleCount(), c.samples) << c.name;
  }
  // A null sound gives the same code 7 as a sound without a block, and the 50 samples of the last
  // case must be gone.
  EXPECT_EQ(view.Attach(nullptr), 7);
  EXPECT_EQ(view.GetSampleCount(), 0u);
}

// The members are destroyed in reverse order, the pin first, then the view, then the sound, so
// neither the pin nor the view outlives what it was set up from.
class IocontrolPin : public ::testing::Test {
 protected:
  // Curve ends are inclusive, so the last sample a curve may touch is N - 1 = 999.
  static constexpr uint32_t N = 1000;
  void SetUp() override {
    MakeSound(sound, N);
    ASSERT_EQ(source.Attach(&sound), 0);
    ASSERT_EQ(pin.Prepare(&source), 0);
  }

  C_WavData sound;
  C_TSOWaveformPresentationData source;
  C_TSOPwmPinCtrlCurve pin;
};

TEST_F(IocontrolPin, PrepareGivesOneLevelCurveAtZero) {
  ASSERT_EQ(pin.GetCount(), 1);
  C_TSOUnitCtrlCurve* curve = pin.GetAt(0);
  EXPECT_EQ(curve->GetType(), C_TSOUnitCtrlCurve::kLevel);
  EXPECT_EQ(curve->GetStart(), 0u);
  EXPECT_EQ(curve->GetEnd(), N - 1);
  EXPECT_EQ(static_cast<C_TSOLevelCtrlCurve*>(curve)->GetLevel(), 0);
  // Identifiers count from 1 while GetAt counts from 0.
  EXPECT_EQ(curve->GetItemID(), 1);
  EXPECT_EQ(pin.GetSampleCount(), N);
  EXPECT_EQ(Levels(pin), std::vector<int>(N, 0));
  C_WavInfo* format = pin.GetLevelSignal()->GetWavInfo();
  EXPECT_EQ(format->GetSampleRate(), 8000u);  // not the sound's 16000
  EXPECT_EQ(format->GetChannels(), 1);
  EXPECT_EQ(format->GetValidBits(), 16);
  EXPECT_EQ(format->GetContainerBits(), 16);
  EXPECT_EQ(format->IsSigned(), 1);
  EXPECT_EQ(format->GetFrameCount(), N);
  EXPECT_EQ(pin.GetEnabled(), 1);

  // Prepared again: emptied, identifiers from 1, enabled again.
  ASSERT_EQ(pin.AddLevel(5, 9, 50), 0);
  EXPECT_EQ(pin.GetAt(1)->GetItemID(), 2);
  pin.SetEnabled(0);
  ASSERT_EQ(pin.Prepare(&source), 0);
  ASSERT_EQ(pin.GetCount(), 1);
  EXPECT_EQ(pin.GetAt(0)->GetItemID(), 1);
  EXPECT_EQ(pin.GetEnabled(), 1);
  EXPECT_EQ(Levels(pin), std::vector<int>(N, 0));
}

TEST_F(IocontrolPin, PrepareWithoutASoundLeavesThePinEmpty) {
  ASSERT_EQ(pin.AddLevel(0, 9, 99), 0);
  C_TSOWaveformPresentationData nothing;
  // The failed Prepare still drops the old curves and the old signal; it doesn't leave the pin as
  // it was.
  EXPECT_EQ(pin.Prepare(&nothing), 7);
  EXPECT_EQ(pin.GetCount(), 0);
  EXPECT_EQ(pin.GetSampleCount(), 0u);
  EXPECT_EQ(pin.GetLevels(), nullptr);
  EXPECT_EQ(pin.Prepare(nullptr), 7);
  // With no sound every add is out of range.
  EXPECT_EQ(pin.AddLevel(0, 0, 1), 2);
  EXPECT_EQ(pin.AddSpot(0, 1), 2);
  EXPECT_EQ(pin.GetCount(), 0);
}

TEST_F(IocontrolPin, AddOperationsAtTheEdgesOfTheSound) {
  // Valid points must start at or before the curve's start, end at or after its end and never go
  // back in time. edge meets a curve over 0 to N - 1 exactly; each of the next three arrays breaks
  // one of these rules.
  const tagTSOCurveCtrlPoint edge[] = {{0, 0}, {500, 200}, {N - 1, 9}};
  const tagTSOCurveCtrlPoint lateFirst[] = {{1, 0}, {N - 1, 9}};
  const tagTSOCurveCtrlPoint earlyLast[] = {{0, 0}, {N - 2, 9}};
  const tagTSOCurveCtrlPoint backwards[] = {{0, 0}, {600, 1}, {599, 2}, {N - 1, 3}};
  // Only the curve itself has to lie within the sound; its points may go on to the largest 32-bit
  // time.
  const tagTSOCurveCtrlPoint beyond[] = {{0, 0}, {0xFFFFFFFF, 255}};
  const tagTSOCurveCtrlPoint one[] = {{0, 0}};
  C_TSOGroupPinCtrlCurve groups;
  groups.Prepare(&source);
  const S_TSOColorKeyPoint key{0, 0x102030, 0};
  // This makes group 0 the only group, so index 1 is the first one past the end.
  ASSERT_EQ(groups.AddColorFlyerGroup(1, 2, 3, 0, N - 1, &key, 1), 0);
  std::vector<int16_t> shortSamples(N);

  using Op = std::function<int(C_TSOPwmPinCtrlCurve&)>;
  // result and added are separate because a return of 0 doesn't prove that a curve was added: a
  // ColorFlyer whose group can't be found returns 0 and adds nothing, while a range error returns
  // 2.
  struct Case {
    std::string name;
    Op op;
    int result;
    int added;
  } cases[] = {
      {"level to N - 1", [](auto& p) { return p.AddLevel(0, N - 1, 7); }, 0, 1},
      {"level to N", [](auto& p) { return p.AddLevel(0, N, 7); }, 2, 0},
      {"level from N", [](auto& p) { return p.AddLevel(N, N, 7); }, 2, 0},
      {"level start after end", [](auto& p) { return p.AddLevel(10, 9, 7); }, 2, 0},
      {"level at the top of u32", [](auto& p) { return p.AddLevel(0xFFFFFFFF, 0xFFFFFFFF, 7); }, 2, 0},
      {"spot at N - 1", [](auto& p) { return p.AddSpot(N - 1, 7); }, 0, 1},
      {"spot at N", [](auto& p) { return p.AddSpot(N, 7); }, 2, 0},
      {"ramp of one sample at the end", [](auto& p) { return p.AddRamp(N - 1, N - 1, 1, 2); }, 0, 1},
      {"ramp to N", [](auto& p) { return p.AddRamp(0, N, 1, 2); }, 2, 0},
      {"flash duty 100", [](auto& p) { return p.AddFlash(0, N - 1, 8000, 100, 100, 1, 2, 0, 0); }, 0, 1},
      {"flash duty 101", [](auto& p) { return p.AddFlash(0, N - 1, 8000, 100, 101, 1, 2, 0, 0); }, 2, 0},
      {"flash to N", [](auto& p) { return p.AddFlash(0, N, 8000, 100, 50, 1, 2, 0, 0); }, 2, 0},
      {"spline exactly on its points", [&](auto& p) { return p.AddSpline(0, N - 1, edge, 3); }, 0, 1},
      {"spline inside its points", [&](auto& p) { return p.AddSpline(10, 20, edge, 3); }, 0, 1},
      {"spline points far past the sound", [&](auto& p) { return p.AddSpline(0, N - 1, beyond, 2); }, 0, 1},
      {"spline of one point", [&](auto& p) { return p.AddSpline(0, 0, one, 1); }, 2, 0},
      {"spline first point after start", [&](auto& p) { return p.AddSpline(0, N - 1, lateFirst, 2); }, 2, 0},
      {"spline last point before end", [&](auto& p) { return p.AddSpline(0, N - 1, earlyLast, 2); }, 2, 0},
      {"spline going back in time", [&](auto& p) { return p.AddSpline(0, N - 1, backwards, 4); }, 2, 0},
      {"spline without points", [&](auto& p) { return p.AddSpline(0, N - 1, nullptr, 2); }, 2, 0},
      {"spline to N", [&](auto& p) { return p.AddSpline(0, N, beyond, 2); }, 2, 0},
      {"polyline exactly on its points", [&](auto& p) { return p.AddPolyline(0, N - 1, edge, 3); }, 0, 1},
      {"polyline going back in time", [&](auto& p) { return p.AddPolyline(0, N - 1, backwards, 4); }, 2, 0},
      {"polyline of one point", [&](auto& p) { return p.AddPolyline(0, 0, one, 1); }, 2, 0},
      {"envelop over the sound", [&](auto& p) { return p.AddEnvelop(0, N - 1, 32, source.GetSamples()); }, 0, 1},
      {"envelop to N", [&](auto& p) { return p.AddEnvelop(0, N, 32, source.GetSamples()); }, 2, 0},
      {"envelop without samples", [&](auto& p) { return p.AddEnvelop(0, N - 1, 32, nullptr); }, 2, 0},
      {"envelop with a window past the end",
       [&](auto& p) { return p.AddEnvelop(N - 3, N - 1, 500, shortSamples.data()); }, 0, 1},
      {"color flyer of group 0", [&](auto& p) { return p.AddColorFlyer(0, N - 1, 2, 0, &groups); }, 0, 1},
      {"color flyer past the last group", [&](auto& p) { return p.AddColorFlyer(0, N - 1, 2, 1, &groups); }, 0, 0},
      {"color flyer of group -1", [&](auto& p) { return p.AddColorFlyer(0, N - 1, 2, -1, &groups); }, 0, 0},
      {"color flyer without groups", [&](auto& p) { return p.AddColorFlyer(0, N - 1, 2, 0, nullptr); }, 0, 0},
      {"color flyer to N", [&](auto& p) { return p.AddColorFlyer(0, N, 2, 0, &groups); }, 2, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh pin, so that counts and identifiers don't depend on the cases
    // before it.
    ASSERT_EQ(pin.Prepare(&source), 0);
    // Level 33 over the whole sound differs from the default 0, so a stretch that was wrongly
    // cleared can be told from one left alone.
    ASSERT_EQ(pin.AddLevel(0, N - 1, 33), 0);
    const std::vector<int> before = Levels(pin);
    EXPECT_EQ(c.op(pin), c.result) << c.name;
    // The 2 stands for the default curve from Prepare and the level 33 curve.
    EXPECT_EQ(pin.GetCount(), 2 + c.added) << c.name;
    if (!c.added) {
      // A refused curve must not have been rendered in part before the refusal.
      EXPECT_EQ(Levels(pin), before) << c.name;
    }
    if (c.added) {
      // The new curve is the last one and was rendered over its stretch.
      C_TSOUnitCtrlCurve* curve = pin.GetAt(2);
      // The default curve has identifier 1 and the level 33 curve has 2, so the new one gets 3.
      EXPECT_EQ(curve->GetItemID(), 3) << c.name;
      // The curve is rendered a second time into a buffer of its own, where index 0 is the curve's
      // start, hence the t - GetStart() below.
      std::vector<int16_t> own(static_cast<size_t>(curve->GetLength()));
      curve->Render(own.data());
      const std::vector<int> now = Levels(pin);
      for (uint32_t t = 0; t < N; ++t) {
        const bool inside = t >= curve->GetStart() && t <= curve->GetEnd();
        ASSERT_EQ(now[t], inside ? own[t - curve->GetStart()] : 33) << c.name << " at " << t;
      }
    }
  }
}

TEST_F(IocontrolPin, WalkingTheCurvesLeavesThemInPlace) {
  ASSERT_EQ(pin.AddRamp(10, 20, 0, 9), 0);
  ASSERT_EQ(pin.AddSpot(30, 5), 0);
  std::vector<int> types;
  // GetNext goes on from a stored position, so Reset must come first to start the walk at the
  // default curve.
  pin.Reset();
  while (C_TSOUnitCtrlCurve* curve = pin.GetNext()) types.push_back(curve->GetType());
  // The default level curve is type 1, the ramp 3 and the spot 7, in the order they were added.
  EXPECT_EQ(types, (std::vector<int>{1, 3, 7}));
  EXPECT_EQ(pin.GetCount(), 3);
  EXPECT_EQ(pin.GetSampleCount(), N);
  // The ramp was added second, so it has identifier 2 but index 1.
  EXPECT_EQ(pin.FindByID(2), pin.GetAt(1));
}

TEST_F(IocontrolPin, LaterCurvesCoverEarlierOnes) {
  ASSERT_EQ(pin.AddLevel(100, 199, 80), 0);
  ASSERT_EQ(pin.AddLevel(150, 249, 20), 0);
  std::vector<int> expected(N, 0);
  // The second level starts at 150, so only the 50 samples from 100 to 149 keep 80, while 20 fills
  // all of 150 to 249.
  Put(expected, 100, std::vector<int>(50, 80));
  Put(expected, 150, std::vector<int>(100, 20));
  EXPECT_EQ(Levels(pin), expected);

  // Each kind in turn, over one another.
  const tagTSOCurveCtrlPoint poly[] = {{300, 0}, {304, 100}, {308, 0}};
  // The ramp starts at 200 and so replaces the last 50 samples of the level 20 curve.
  ASSERT_EQ(pin.AddRamp(200, 299, 0, 100), 0);
  ASSERT_EQ(pin.AddPolyline(300, 308, poly, 3), 0);
  // At 8000 samples and 100 periods a second a period is 80 samples, so 400 to 559 holds exactly
  // two.
  ASSERT_EQ(pin.AddFlash(400, 559, 8000, 100, 25, 200, 10, 0, 0), 0);
  ASSERT_EQ(pin.AddSpot(450, 7), 0);
  Put(expected, 200, ref::Ramp(0, 100, 100));
  // The polyline goes from 0 to 100 in four samples and back in four, which makes steps of 25.
  Put(expected, 300, {0, 25, 50, 75, 100, 75, 50, 25, 0});
  Put(expected, 400, ref::Flash(8000, 100, 25, 200, 10, 160));
  // This must follow the flash in the expected list too, because the spot was added later and lies
  // inside it.
  expected[450] = 7;
  EXPECT_EQ(Levels(pin), expected);
  // One default curve, two levels, a ramp, a polyline, a flash and a spot.
  EXPECT_EQ(pin.GetCount(), 7);
}

TEST_F(IocontrolPin, EnvelopReadsOnlyTheSamplesThatAreThere) {
  // A sound whose format claims 1000 frames over a block of 300 samples:
  // the pins are as long as the block, so the envelope cannot read past it.
  C_WavData cut;
  ASSERT_NE(cut.AllocData(600), nullptr);
  cut.SetFormat(8000, 2000, 1, 16, 16, 1);
  auto* s = reinterpret_cast<int16_t*>(cut.GetData());
  // The largest value is 299 * 100 = 29900, which still fits int16_t.
  for (int i = 0; i < 300; ++i) s[i] = static_cast<int16_t>(i * 100);
  C_TSOWaveformPresentationData view;
  ASSERT_EQ(view.Attach(&cut), 0);
  ASSERT_EQ(pin.Prepare(&view), 0);
  EXPECT_EQ(pin.GetSampleCount(), 300u);
  // End 999 would suit the 1000 frames the format claims, but the pin holds 300 samples, so the
  // last valid end is 299.
  EXPECT_EQ(pin.AddEnvelop(0, 999, 16, view.GetSamples()), 2);
  EXPECT_EQ(pin.AddEnvelop(0, 299, 16, view.GetSamples()), 0);
  std::vector<int16_t> samples(s, s + 300);
  // The expected levels come from the reference code: it picks the envelope's points with a window
  // of 16 and then draws a spline through them.
  const auto expected = ref::Spline(ref::EnvelopPoints(samples, 0, 299, 16), 0, 299);
  EXPECT_EQ(Levels(pin), expected);
}

TEST(IocontrolGroups, PrepareAndAdd) {
  C_WavData sound;
  MakeSound(sound, 500);
  C_TSOWaveformPresentationData view;
  ASSERT_EQ(view.Attach(&sound), 0);
  C_TSOGroupPinCtrlCurve groups;
  // -1 means that no sound is set; 0 would already mean a sound of one sample.
  EXPECT_EQ(groups.GetLastSample(), -1);
  EXPECT_EQ(groups.Prepare(&view), 0);
  EXPECT_EQ(groups.GetLastSample(), 499);

  std::vector<S_TSOColorKeyPoint> keys{{0, 0x112233, 1}, {100, 0x445566, 0}};
  ASSERT_EQ(groups.AddColorFlyerGroup(4, 5, 6, 10, 400, keys.data(), 2), 0);
  ASSERT_EQ(groups.AddUnknownGroup(0, 499), 0);
  // A negative key count isn't refused: the group is added and holds no key points, as checked
  // further down.
  ASSERT_EQ(groups.AddColorFlyerGroup(1, 2, 3, 0, 0, keys.data(), -1), 0);
  keys[0].colour = 0;  // the group holds its own copy
  ASSERT_EQ(groups.GetCount(), 3);

  auto* flyer = dynamic_cast<C_TSOGroupColorFlyerCtrlCurve*>(groups.GetAt(0));
  ASSERT_NE(flyer, nullptr);
  EXPECT_EQ(flyer->GetType(), 1);
  EXPECT_EQ(flyer->GetItemID(), 1);
  EXPECT_EQ(flyer->GetMemberCount(), 3);
  EXPECT_EQ(flyer->GetMember(0), 4);
  EXPECT_EQ(flyer->GetMember(2), 6);
  // An index past the three members gives 0. As 0 is also a pin number, GetMemberCount has to be
  // used to bound the index.
  EXPECT_EQ(flyer->GetMember(3), 0);
  EXPECT_EQ(flyer->GetStart(), 10u);
  EXPECT_EQ(flyer->GetEnd(), 400u);
  ASSERT_EQ(flyer->GetKeyPointCount(), 2);
  EXPECT_EQ(flyer->GetKeyPoints()[0].colour, 0x112233u);
  // The channel is the member's position in the group: pins 4, 5 and 6 have the channels 0, 1 and
  // 2, and a pin that isn't a member gets -1.
  EXPECT_EQ(flyer->ChannelOf(5), 1);
  EXPECT_EQ(flyer->ChannelOf(7), -1);
  EXPECT_EQ(groups.GetAt(1)->GetType(), 0);
  EXPECT_EQ(groups.GetAt(1)->GetMemberCount(), 1);
  EXPECT_EQ(dynamic_cast<C_TSOGroupColorFlyerCtrlCurve*>(groups.GetAt(2))->GetKeyPointCount(), 0);

  EXPECT_EQ(groups.Prepare(&view), 0);
  EXPECT_EQ(groups.GetCount(), 0);
  ASSERT_EQ(groups.AddUnknownGroup(0, 1), 0);
  EXPECT_EQ(groups.GetAt(0)->GetItemID(), 1);
  // Unlike a pin, which returns 7 here, the group list accepts a missing view and returns 0; only
  // the last sample of -1 shows that there is no sound.
  EXPECT_EQ(groups.Prepare(nullptr), 0);
  EXPECT_EQ(groups.GetLastSample(), -1);
}

// SetUp attaches the sound but doesn't prepare the agent, so each test calls Prepare itself and
// can check its result.
class IocontrolAgent : public ::testing::Test {
 protected:
  static constexpr uint32_t N = 600;
  void SetUp() override {
    MakeSound(sound, N);
    ASSERT_EQ(source.Attach(&sound), 0);
  }

  C_WavData sound;
  C_TSOWaveformPresentationData source;
  // The agent keeps the address of source, so it's declared after it: it's then constructed later
  // and destroyed earlier.
  C_TSOCtrlCurveAgent agent{&source};
};

TEST_F(IocontrolAgent, PrepareGivesEveryPinItsDefaultCurve) {
  EXPECT_EQ(agent.GetSourceView(), &source);
  ASSERT_EQ(agent.Prepare(), 0);
  // The valid pin numbers are 0 to 31; 32 is the first one out of range.
  for (uint8_t p = 0; p < 32; ++p) {
    ASSERT_NE(agent.GetPin(p), nullptr);
    EXPECT_EQ(agent.HasCurves(p), 1);
    EXPECT_EQ(agent.IsPinEnabled(p), 1);
    EXPECT_EQ(agent.GetPin(p)->GetCount(), 1);
    EXPECT_EQ(Levels(*agent.GetPin(p)), std::vector<int>(N, 0));
  }
  EXPECT_EQ(agent.GetGroupList()->GetLastSample(), static_cast<int>(N - 1));
  EXPECT_EQ(agent.HasCurves(32), 0);
  EXPECT_EQ(agent.HasCurves(255), 0);
  // An unknown pin gives 2, not 0, so a caller must compare with 1: a plain truth test would take
  // pin 32 as enabled.
  EXPECT_EQ(agent.IsPinEnabled(32), 2);
  EXPECT_EQ(agent.GetPin(32), nullptr);
  agent.GetPin(4)->SetEnabled(0);
  EXPECT_EQ(agent.IsPinEnabled(4), 0);
}

TEST_F(IocontrolAgent, AFailedPrepareKeepsNothingOfTheLastSound) {
  ASSERT_EQ(agent.Prepare(), 0);
  ASSERT_EQ(agent.GetGroupList()->AddUnknownGroup(0, 10), 0);
  ASSERT_EQ(agent.GetPin(31)->AddLevel(0, 10, 200), 0);
  agent.GetPin(31)->SetEnabled(0);
  // The agent isn't told about this; it finds the view empty when Prepare next reads it.
  source.Detach();
  EXPECT_EQ(agent.Prepare(), 7);
  for (uint8_t p = 0; p < 32; ++p) {
    // The pin objects stay and can still be fetched, but even the default curve is missing, so
    // HasCurves gives 0.
    EXPECT_EQ(agent.HasCurves(p), 0) << int{p};
    EXPECT_EQ(agent.GetPin(p)->GetSampleCount(), 0u) << int{p};
    // Pin 31 was disabled above, so this shows that the flag is set back to 1 even though Prepare
    // failed.
    EXPECT_EQ(agent.IsPinEnabled(p), 1) << int{p};
  }
  EXPECT_EQ(agent.GetGroupList()->GetCount(), 0);
  EXPECT_EQ(agent.GetGroupList()->GetLastSample(), -1);
  // Every add is refused now.
  EXPECT_EQ(agent.GetPin(0)->AddLevel(0, 0, 1), 2);
}

TEST_F(IocontrolAgent, AColourAnimationOverThreePins) {
  ASSERT_EQ(agent.Prepare(), 0);
  // Groups first, as the stored data lists them; pins 2, 5 and 11 carry the
  // channels 0, 1 and 2.
  const std::vector<ref::Key> keys{
      {100, 0x00FF00, true}, {200, 0x8000FF, true}, {300, 0x204060, false}, {350, 0xFFFFFF, true}};
  std::vector<S_TSOColorKeyPoint> k;
  // The reference keys and the class's key points are separate types, so each key is converted,
  // with the interpolate flag becoming 1 or 0.
  for (const ref::Key& key : keys) k.push_back({static_cast<uint32_t>(key.t), key.colour, key.interpolate ? 1u : 0u});
  C_TSOGroupPinCtrlCurve* groups = agent.GetGroupList();
  // The unknown group takes index 0, so the colour group gets index 1, which is the number the
  // curves below pass. Skipping groups of unknown type would shift these numbers.
  ASSERT_EQ(groups->AddUnknownGroup(0, 50), 0);
  ASSERT_EQ(groups->AddColorFlyerGroup(2, 5, 11, 100, 500, k.data(), static_cast<int>(k.size())), 0);

  const uint8_t members[] = {2, 5, 11};
  for (int channel = 0; channel < 3; ++channel) {
    C_TSOPwmPinCtrlCurve* pin = agent.GetPin(members[channel]);
    // The ramp covers the whole sound, so the result also shows that the ColorFlyer curve replaces
    // only the samples 100 to 500.
    ASSERT_EQ(pin->AddRamp(0, N - 1, 10, 250), 0);
    ASSERT_EQ(pin->AddColorFlyer(100, 500, members[channel], 1, groups), 0);
    // Sample 400 lies inside the ColorFlyer stretch, so the spot has to win over it because it was
    // added later.
    ASSERT_EQ(pin->AddSpot(400, 1), 0);
    std::vector<int> expected = ref::Ramp(10, 250, N);
    Put(expected, 100, ref::ColorFlyer(keys, channel, 100, 500));
    expected[400] = 1;
    EXPECT_EQ(Levels(*pin), expected) << "channel " << channel;
    EXPECT_EQ(pin->GetCount(), 4);
  }
  // A pin outside the group renders level 0 where its ColorFlyer curve lies,
  // and a curve naming a missing group is dropped.
  C_TSOPwmPinCtrlCurve* other = agent.GetPin(6);
  ASSERT_EQ(other->AddLevel(0, N - 1, 90), 0);
  // Group 1 exists, so the curve is kept although pin 6 isn't one of its members 2, 5 and 11.
  ASSERT_EQ(other->AddColorFlyer(150, 160, 6, 1, groups), 0);
  // Index 2 is one past the last group. The call still returns 0, and only the count of 3 below,
  // made up of the default, the level and the first ColorFlyer, shows that no curve was added.
  ASSERT_EQ(other->AddColorFlyer(0, N - 1, 6, 2, groups), 0);
  std::vector<int> expected(N, 90);
  // Both ends count, so 150 to 160 is 11 samples.
  Put(expected, 150, std::vector<int>(11, 0));
  EXPECT_EQ(Levels(*other), expected);
  EXPECT_EQ(other->GetCount(), 3);
  // The other pins kept their default.
  EXPECT_EQ(Levels(*agent.GetPin(0)), std::vector<int>(N, 0));
  EXPECT_EQ(agent.GetPin(0)->GetCount(), 1);

  // A new Prepare empties pins and groups.
  ASSERT_EQ(agent.Prepare(), 0);
  // groups was fetched before this second Prepare and is still used, so the agent must empty its
  // list in place rather than replace it.
  EXPECT_EQ(groups->GetCount(), 0);
  EXPECT_EQ(agent.GetPin(5)->GetCount(), 1);
  EXPECT_EQ(Levels(*agent.GetPin(5)), std::vector<int>(N, 0));
}
