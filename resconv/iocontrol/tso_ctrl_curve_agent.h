#pragma once
// The IO-control curves of one sound: the 32 pins' curve lists and the list
// of group curves, all looking at the sound through one source view.
#include <cstdint>

#include "resconv/iocontrol/tso_group_pin_ctrl_curve.h"
#include "resconv/iocontrol/tso_pwm_pin_ctrl_curve.h"
#include "resconv/iocontrol/tso_waveform_presentation_data.h"

class C_TSOCtrlCurveAgent {
 public:
  static constexpr int kPinCount = 32;

  // The view is borrowed and outlives the agent.
  explicit C_TSOCtrlCurveAgent(C_TSOWaveformPresentationData* source) : m_source(source) {}
  C_TSOCtrlCurveAgent(const C_TSOCtrlCurveAgent&) = delete;
  C_TSOCtrlCurveAgent& operator=(const C_TSOCtrlCurveAgent&) = delete;
  virtual ~C_TSOCtrlCurveAgent() = default;

  // Prepares pin 0 to 31 for the view's sound, then the group list; the
  // first nonzero result of a pin is returned, and then every pin and the
  // group list are left empty, so nothing of an earlier sound survives.
  int Prepare();

  // 1 when the pin holds a curve; 0 for a pin of 32 or more.
  int HasCurves(uint8_t pin);
  // The pin's enabled field; 2 for a pin of 32 or more.
  int IsPinEnabled(uint8_t pin);
  // Null for a pin of 32 or more.
  C_TSOPwmPinCtrlCurve* GetPin(uint8_t pin) { return pin < kPinCount ? &m_pins[pin] : nullptr; }
  C_TSOGroupPinCtrlCurve* GetGroupList() { return &m_groups; }
  C_TSOWaveformPresentationData* GetSourceView() { return m_source; }

 private:
  C_TSOWaveformPresentationData* m_source;
  C_TSOGroupPinCtrlCurve m_groups;
  // After the groups: the pins' ColorFlyer curves point into the group list.
  C_TSOPwmPinCtrlCurve m_pins[kPinCount];
};
