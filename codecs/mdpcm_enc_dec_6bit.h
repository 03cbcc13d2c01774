#pragma once
#include "codecs/mdpcm_enc_dec.h"

// The MDPCM coder with codes -31..+31 and a 32-entry table; the first level
// of every frame is a multiple of 4 from the mid level, and samples within 7
// of the mid level are coded as silence.
class C_MDPCMEncDec6Bit : public C_MDPCMEncDec {
 public:
  C_MDPCMEncDec6Bit();
  ~C_MDPCMEncDec6Bit() override;

  uint32_t Decode(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength, uint16_t* out,
                  uint32_t outCapacity, int startLevel, I_ProgressCallback* sink) override;
  void EncodeFrame(const uint16_t* samples, uint32_t count, uint32_t firstIndex, int length, int isLong,
                   int tailMode) override;

  // threshold 62 (p + 1) - 1, step 2 (p + 1).
  static const S_MdpcmTableEntry* Table6Bit();

 private:
  // A multiple of 4 from the mid level, whatever the resolution.
  static int RoundFirstLevel(int level, int) { return (level - 2048) / 4 * 4 + 2048; }
};
