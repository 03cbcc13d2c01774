/*
 * Fills the list of group curves for one sound, every new group passing through one append step
 * that settles who owns it.
 */
#include "resconv/iocontrol/tso_group_pin_ctrl_curve.h"

#include <new>

#include "resconv/iocontrol/tso_waveform_presentation_data.h"

int C_TSOGroupPinCtrlCurve::Prepare(C_TSOWaveformPresentationData* source) {
  RemoveAll();
  const uint32_t n = source ? source->GetSampleCount() : 0;
  // Subtracting in 64 bits lets an empty sound give -1; 1000 samples give 999.
  m_lastSample = static_cast<int>(static_cast<int64_t>(n) - 1);
  return 0;
}

int C_TSOGroupPinCtrlCurve::Append(C_TSOGroupUnitCtrlCurve* group) {
  if (!group) return 1;
  try {
    Add(group);
  } catch (const std::bad_alloc&) {
    // The list did not take the group, so it is freed here.
    delete group;
    return 1;
  }
  return 0;
}

int C_TSOGroupPinCtrlCurve::AddUnknownGroup(uint32_t start, uint32_t end) {
  return Append(new (std::nothrow) C_TSOGroupUnknownCtrlCurve(start, end));
}

int C_TSOGroupPinCtrlCurve::AddColorFlyerGroup(uint8_t member0, uint8_t member1, uint8_t member2, uint32_t start,
                                               uint32_t end, const S_TSOColorKeyPoint* keyPoints, int count) {
  return Append(C_TSOGroupColorFlyerCtrlCurve::New(member0, member1, member2, start, end, keyPoints, count));
}
