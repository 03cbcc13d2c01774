/*
 * Renders the curves that need no control points: a constant level, a ramp and a square wave. Each
 * Render writes GetLength levels, with index 0 at the curve's own start, and takes no working
 * memory, so it returns 1. The flash first derives its period and its on part in samples, then
 * only counts a phase.
 */
#include "resconv/iocontrol/tso_unit_ctrl_curve.h"

#include <cmath>

using tso_curve::ClampLevel;
using tso_curve::Round;

int C_TSOLevelCtrlCurve::Render(int16_t* levels) {
  const uint64_t n = GetLength();
  for (uint64_t j = 0; j < n; ++j) levels[j] = m_level;
  return 1;
}

int C_TSORampCtrlCurve::Render(int16_t* levels) {
  const uint64_t n = GetLength();
  if (n == 0) return 1;
  // Divided by n, not n - 1: 0 to 100 over 4 samples gives 0, 25, 50, 75.
  const double step = (static_cast<double>(m_endLevel) - static_cast<double>(m_startLevel)) / static_cast<double>(n);
  double value = m_startLevel;
  for (uint64_t j = 0; j < n; ++j) {
    levels[j] = ClampLevel(Round(value));
    value += step;
  }
  return 1;
}

namespace {
// Longer than any sound can be (a sound holds fewer than 2^32 samples), and
// small enough that period x duty stays inside 64 bits.
constexpr uint64_t kEndlessPeriod = uint64_t{1} << 40;
}  // namespace

uint64_t C_TSOFlashCtrlCurve::GetPeriod() const {
  // Frequency 2 with fraction 5 and one digit is 2.5 Hz; at 8000 samples per second the period is
  // 3200.
  const double hz = static_cast<double>(m_frequency) +
                    static_cast<double>(m_fraction) / std::pow(10.0, static_cast<double>(m_fractionDigits));
  if (!(hz > 0.0)) return kEndlessPeriod;
  const double period = static_cast<double>(m_sampleRate) / hz;
  if (!(period < static_cast<double>(kEndlessPeriod))) return kEndlessPeriod;
  const uint64_t whole = static_cast<uint64_t>(period);
  return whole == 0 ? 1 : whole;
}

// Multiplying first keeps the precision: a period of 3200 at duty 25 gives 800.
uint64_t C_TSOFlashCtrlCurve::GetOnSamples() const { return GetPeriod() * m_duty / 100; }

int C_TSOFlashCtrlCurve::Render(int16_t* levels) {
  const uint64_t n = GetLength();
  const uint64_t period = GetPeriod();
  const uint64_t on = GetOnSamples();
  uint64_t phase = 0;
  for (uint64_t j = 0; j < n; ++j) {
    levels[j] = phase < on ? m_onLevel : m_offLevel;
    if (++phase >= period) phase = 0;
  }
  return 1;
}
