#include "audio/wav_info.h"

double C_WavInfo::GetDurationMs() {
  // A format without rate has no duration (nothing asks before a format is set).
  if (m_sampleRate == 0) return 0.0;
  return static_cast<double>(GetFrameCount()) / static_cast<double>(m_sampleRate) * 1000.0;
}

uint32_t C_WavInfo::GetFrameCount() {
  if (m_containerBits == 0 || m_channels == 0) return 0;
  // 64 bits: a length of 512 MB and more must not wrap when counted in bits.
  return static_cast<uint32_t>(static_cast<uint64_t>(m_dataLength) * 8u / m_containerBits / m_channels);
}

void C_WavInfo::CopyFrom(I_WavInfo* other) {
  if (!other || other == this) return;
  Init(other->GetSampleRate(), other->GetDataLength(), other->GetChannels(), other->GetValidBits(),
       other->GetContainerBits(), other->IsSigned());
}

void C_WavInfo::Init(uint32_t rate, uint32_t dataLength, uint16_t channels, uint16_t validBits,
                     uint16_t containerBits, int isSigned) {
  m_sampleRate = rate;
  m_dataLength = dataLength;
  m_channels = channels;
  m_validBits = validBits;
  m_containerBits = containerBits;
  m_signed = isSigned;
}

void C_WavInfo::ToWaveFormat(S_PcmWaveFormat* out) {
  if (!out) return;
  out->formatTag = 1;
  out->channels = m_channels;
  out->samplesPerSec = m_sampleRate;
  out->avgBytesPerSec = GetAvgBytesPerSec();
  out->blockAlign = GetBlockAlign();
  out->bitsPerSample = m_validBits;
}
