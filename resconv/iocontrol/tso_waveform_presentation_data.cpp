/*
 * Borrows a sound's format and samples and bounds its frame count by what the block held when
 * attached.
 */
#include "resconv/iocontrol/tso_waveform_presentation_data.h"

#include <algorithm>

#include "audio/wav_data.h"

int C_TSOWaveformPresentationData::Attach(C_WavData* sound) {
  if (!sound) {
    Detach();
    return 7;
  }
  m_format = sound->GetWavInfo();
  m_samples = reinterpret_cast<const int16_t*>(sound->GetData());
  // A block may hold less than its format claims (a cut-off data chunk).
  m_heldSamples =
      m_samples ? static_cast<uint32_t>(std::min<size_t>(sound->GetDataBuffer()->BlockBytes() / 2, UINT32_MAX)) : 0;
  return m_samples ? 0 : 7;
}

void C_TSOWaveformPresentationData::Detach() {
  m_samples = nullptr;
  m_format = nullptr;
  m_heldSamples = 0;
}

uint32_t C_TSOWaveformPresentationData::GetSampleCount() const {
  if (!m_format || !m_samples) return 0;
  // A format claiming 1000 frames over a block of 1200 bytes gives 600.
  return std::min(m_format->GetFrameCount(), m_heldSamples);
}
