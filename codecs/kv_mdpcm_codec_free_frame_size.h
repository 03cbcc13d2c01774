#pragma once
#include "codecs/mdpcm_codec_free_frame_size.h"
#include "codecs/shaped_frame_encoder.h"

// The free-frame MDPCM coder with its codes chosen by the noise-shaped frame
// encoder (16-bit domain, table scaled by 16). Decoding is the plain one.
//
// Not part of the resource converter's build.
#if !TN_RESCONV_BUILD

class C_KVMdpcmCodecFreeFrameSize : public C_MdpcmCodecFreeFrameSize {
 public:
  C_KVMdpcmCodecFreeFrameSize();
  ~C_KVMdpcmCodecFreeFrameSize() override;

  uint32_t Encode(uint32_t count, const uint16_t* samples, uint8_t* out, uint32_t outCapacity, int startLevel,
                  int fadeOut, I_ProgressCallback* sink) override;

  // The table times 16 in 16-bit words (the last threshold wraps to -2064).
  const int16_t* GetScaledThresholds() const { return m_scaledThresholds; }
  const int16_t* GetScaledSteps() const { return m_scaledSteps; }

 private:
  int16_t m_scaledThresholds[16];
  int16_t m_scaledSteps[16];
  C_ShapedFrameEncoder m_shaped;  // this codec's encodings only
};

#endif
