#pragma once
#include "codecs/mdpcm_enc_dec.h"
#include "codecs/shaped_frame_encoder.h"

// MDPCM with the codes chosen by the noise-shaped frame encoder. A frame is
// its control byte, its first sample as a little-endian 16-bit value in the
// 16-bit domain ((sample - 2048) * 16, rounded to `resolutionBits`), then one
// code byte per further sample.
//
// Not part of the resource converter's build.
#if !TN_RESCONV_BUILD

class C_KVMDPCMEncDec : public C_MDPCMEncDec {
 public:
  explicit C_KVMDPCMEncDec(int resolutionBits);
  ~C_KVMDPCMEncDec() override;

  uint32_t Encode(int longLength, int shortLength, uint32_t count, const uint16_t* samples, uint8_t* out,
                  uint32_t outCapacity, int tailMode, int startLevel, I_ProgressCallback* sink) override;
  uint32_t Decode(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength, uint16_t* out,
                  uint32_t outCapacity, int startLevel, I_ProgressCallback* sink) override;
  uint32_t GetEncodedSize(int longLength, int shortLength, uint32_t count, int reserved1 = 0,
                          int reserved2 = 0) override;
  bool ScanToEndCode(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength, uint32_t* samples,
                     uint32_t* bytes) override;
  void EncodeFrame(const uint16_t* samples, uint32_t count, uint32_t firstIndex, int length, int isLong,
                   int tailMode) override;

  const int16_t* GetScaledThresholds() const { return m_scaledThresholds; }
  const int16_t* GetScaledSteps() const { return m_scaledSteps; }

 private:
  void WriteFrame(int entry, int length, const int16_t* codes);
  bool Drain();

  int16_t m_scaledThresholds[16];
  int16_t m_scaledSteps[16];
  C_ShapedFrameEncoder m_shaped;  // this codec's encodings only
  uint16_t m_longLength = 0;
  uint16_t m_shortLength = 0;
  bool m_failed = false;
};

#endif
