/*
 * Readies the pins' curve lists and then the group list for the sound behind the shared view, all
 * or nothing, and answers range-checked questions about single pins.
 */
#include "resconv/iocontrol/tso_ctrl_curve_agent.h"

int C_TSOCtrlCurveAgent::Prepare() {
  for (int pin = 0; pin < kPinCount; ++pin) {
    const int result = m_pins[pin].Prepare(m_source);
    if (result != 0) {
      for (C_TSOPwmPinCtrlCurve& other : m_pins) other.Empty();
      m_groups.Prepare(nullptr);
      return result;
    }
  }
  m_groups.Prepare(m_source);
  return 0;
}

int C_TSOCtrlCurveAgent::HasCurves(uint8_t pin) {
  if (pin >= kPinCount) return 0;
  return m_pins[pin].GetCount() > 0 ? 1 : 0;
}

int C_TSOCtrlCurveAgent::IsPinEnabled(uint8_t pin) {
  if (pin >= kPinCount) return 2;
  return m_pins[pin].GetEnabled();
}
