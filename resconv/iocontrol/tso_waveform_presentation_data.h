#pragma once
// The view through which the IO-control classes look at a sound: its signed
// 16-bit mono samples and its format, both borrowed from a C_WavData that
// outlives the view or is attached anew.
#include <cstdint>

class C_WavData;
class C_WavInfo;

class C_TSOWaveformPresentationData {
 public:
  C_TSOWaveformPresentationData() = default;
  C_TSOWaveformPresentationData(const C_TSOWaveformPresentationData&) = delete;
  C_TSOWaveformPresentationData& operator=(const C_TSOWaveformPresentationData&) = delete;
  virtual ~C_TSOWaveformPresentationData() = default;

  // 0; 7 when there is no sound or it has no sample block (the view then
  // reports no samples). Attaching again replaces both pointers.
  int Attach(C_WavData* sound);
  // Back to a view with no sound.
  void Detach();

  // The format's frame count, never more than the 16-bit samples the block
  // held when it was attached, so a reader that trusts this count stays
  // inside the block; 0 with no sound.
  uint32_t GetSampleCount() const;
  const int16_t* GetSamples() const { return m_samples; }
  C_WavInfo* GetFormat() const { return m_format; }

 private:
  const int16_t* m_samples = nullptr;
  C_WavInfo* m_format = nullptr;
  uint32_t m_heldSamples = 0;
};
