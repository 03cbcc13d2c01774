/*
 * Keeps one pin's curves together with a rendered signal holding one 16-bit level per sample of
 * the sound. Prepare sizes that signal from the sound and lays a level-0 curve over its whole
 * length, so it has to succeed before the Add operations can accept a stretch. Each of them checks
 * its arguments, builds a curve and hands it to AddCurve, which lists it and renders it into the
 * shared signal. The view attached to that signal supplies the sample count for the range checks.
 */
#include "resconv/iocontrol/tso_pwm_pin_ctrl_curve.h"

#include <new>

#include "resconv/iocontrol/tso_color_flyer_ctrl_curve.h"
#include "resconv/iocontrol/tso_group_pin_ctrl_curve.h"
#include "resconv/iocontrol/tso_spline_ctrl_curve.h"

namespace {
// The level signal's rate is fixed; the IO-control converter relies on it.
constexpr uint32_t kLevelRate = 8000;
}  // namespace

void C_TSOPwmPinCtrlCurve::Empty() {
  RemoveAll();
  // Whether the pin has data is a matter of the sound it was last filled for.
  m_enabled = 1;
  // The view is let go before the block it looks at is reallocated.
  m_levelView.Detach();
  m_levelSignal.AllocData(0);
  m_levelSignal.SetFormat(kLevelRate, 0, 1, 16, 16, 1);
}

int C_TSOPwmPinCtrlCurve::Prepare(C_TSOWaveformPresentationData* source) {
  Empty();
  const uint32_t n = source ? source->GetSampleCount() : 0;
  if (n == 0) return kNoSound;
  // Two bytes a level must still fit the 32-bit length of a sample block.
  if (n > UINT32_MAX / 2) return kNoMemory;
  // One 16-bit level for each sample: 24000 samples take 48000 bytes, whatever the sound's own
  // format.
  if (!m_levelSignal.AllocData(n * 2)) return kNoMemory;
  m_levelSignal.SetFormat(kLevelRate, n * 2, 1, 16, 16, 1);
  const int attached = m_levelView.Attach(&m_levelSignal);
  if (attached != 0) {
    Empty();
    return attached;
  }
  // Works only once the view is attached, since InSound takes the sample count from it. Ends are
  // inclusive, hence n - 1.
  const int result = AddLevel(0, n - 1, 0);
  if (result != 0) Empty();
  return result;
}

bool C_TSOPwmPinCtrlCurve::InSound(uint32_t start, uint32_t end) const {
  const uint32_t n = m_levelView.GetSampleCount();
  // With 100 samples, 0 to 99 is the longest stretch; an end of 100 is refused, and with no
  // samples everything is.
  return start < n && end < n && start <= end;
}

int C_TSOPwmPinCtrlCurve::RenderCurve(C_TSOUnitCtrlCurve* curve) {
  int16_t* levels = reinterpret_cast<int16_t*>(m_levelSignal.GetData());
  // Nothing to draw counts as success; only a 0 from Render makes AddCurve undo the addition.
  if (!curve || !levels || !InSound(curve->GetStart(), curve->GetEnd())) return 1;
  return curve->Render(levels + curve->GetStart());
}

// Takes over the curve: the list owns it on success, and it is deleted on failure. A null curve
// stands for a failed allocation, so callers can pass the result of new unchecked.
int C_TSOPwmPinCtrlCurve::AddCurve(C_TSOUnitCtrlCurve* curve) {
  if (!curve) return kNoMemory;
  try {
    Add(curve);
  } catch (const std::bad_alloc&) {
    delete curve;
    return kNoMemory;
  }
  if (!RenderCurve(curve)) {
    // Back to the list as it was, identifier included.
    IDGenerator().ReleaseID(static_cast<uint32_t>(curve->GetItemID()));
    // The identifier is read from the curve above, so the deletion comes last.
    delete Detach(GetCount() - 1);
    return kNoMemory;
  }
  return kDone;
}

int C_TSOPwmPinCtrlCurve::AddLevel(uint32_t start, uint32_t end, uint8_t level) {
  if (!InSound(start, end)) return kOutOfRange;
  return AddCurve(new (std::nothrow) C_TSOLevelCtrlCurve(start, end, level));
}

int C_TSOPwmPinCtrlCurve::AddSpot(uint32_t position, uint8_t level) {
  if (!InSound(position, position)) return kOutOfRange;
  return AddCurve(new (std::nothrow) C_TSOSpotCtrlCurve(position, level));
}

int C_TSOPwmPinCtrlCurve::AddRamp(uint32_t start, uint32_t end, uint8_t startLevel, uint8_t endLevel) {
  if (!InSound(start, end)) return kOutOfRange;
  return AddCurve(new (std::nothrow) C_TSORampCtrlCurve(start, end, startLevel, endLevel));
}

int C_TSOPwmPinCtrlCurve::AddFlash(uint32_t start, uint32_t end, uint32_t sampleRate, uint16_t frequency, uint8_t duty,
                                   uint8_t onLevel, uint8_t offLevel, uint16_t fraction, uint8_t fractionDigits) {
  // A duty of 100 is still accepted, 101 is not.
  if (duty > 100 || !InSound(start, end)) return kOutOfRange;
  return AddCurve(new (std::nothrow) C_TSOFlashCtrlCurve(start, end, sampleRate, frequency, duty, onLevel, offLevel,
                                                         fraction, fractionDigits));
}

int C_TSOPwmPinCtrlCurve::AddSpline(uint32_t start, uint32_t end, const tagTSOCurveCtrlPoint* points, uint16_t count) {
  // Points are checked before New, because AddCurve would report a null curve as exhausted memory.
  if (!InSound(start, end) || C_TSOSplineCtrlCurve::CheckPoints(start, end, points, count) != 0) return kOutOfRange;
  return AddCurve(C_TSOSplineCtrlCurve::New(start, end, points, count));
}

int C_TSOPwmPinCtrlCurve::AddPolyline(uint32_t start, uint32_t end, const tagTSOCurveCtrlPoint* points,
                                      uint16_t count) {
  if (!InSound(start, end) || C_TSOSplineCtrlCurve::CheckPoints(start, end, points, count) != 0) return kOutOfRange;
  return AddCurve(C_TSOPolylineCtrlCurve::New(start, end, points, count));
}

int C_TSOPwmPinCtrlCurve::AddEnvelop(uint32_t start, uint32_t end, uint16_t window, const int16_t* samples) {
  if (!samples || !InSound(start, end)) return kOutOfRange;
  return AddCurve(new (std::nothrow) C_TSOEnvelopCtrlCurve(start, end, window, samples));
}

int C_TSOPwmPinCtrlCurve::AddColorFlyer(uint32_t start, uint32_t end, uint8_t member, int groupIndex,
                                        C_TSOGroupPinCtrlCurve* groups) {
  if (!InSound(start, end)) return kOutOfRange;
  auto* curve = new (std::nothrow) C_TSOColorFlyerCtrlCurve(start, end, member, groupIndex, groups);
  if (!curve) return kNoMemory;
  // A curve that is not valid is dropped yet reported as done, so kDone here does not prove that a
  // curve was added.
  if (!curve->IsValid()) {
    delete curve;
    return kDone;
  }
  return AddCurve(curve);
}
