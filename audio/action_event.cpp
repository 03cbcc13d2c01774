#include "audio/action_event.h"

#include <cmath>

namespace {

// Positions are unsigned 32-bit: a derived value beyond that range is held
// at the largest one instead of wrapping (the conversion would be undefined).
uint32_t ToPosition(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value);
}

}  // namespace

C_ActionEvent::C_ActionEvent(const C_ActionEvent& other)
    : I_ActionEvent(),
      C_CUItem(),
      m_type(other.m_type),
      m_timeMs(other.m_timeMs),
      m_samplePos(other.m_samplePos),
      m_name(other.m_name),
      m_value(other.m_value),
      m_sampleRate(other.m_sampleRate),
      m_positionMode(other.m_positionMode) {}

uint32_t C_ActionEvent::GetTimeMs() {
  if (m_positionMode != kSampleMode) return m_timeMs;
  // Without a rate there is no time to derive.
  if (m_sampleRate == 0) return 0;
  return ToPosition(static_cast<double>(m_samplePos) * 1000.0 / static_cast<double>(m_sampleRate));
}

void C_ActionEvent::SetTimeMs(uint32_t timeMs) {
  m_timeMs = timeMs;
  m_positionMode = kTimeMode;
}

uint32_t C_ActionEvent::GetSamplePos() {
  if (m_positionMode == kSampleMode) return m_samplePos;
  // 0.001 (not / 1000.0) so that a whole number of samples stays whole.
  return ToPosition(static_cast<double>(m_sampleRate) * static_cast<double>(m_timeMs) * 0.001);
}

void C_ActionEvent::SetSamplePos(uint32_t pos) {
  m_samplePos = pos;
  m_positionMode = kSampleMode;
}
