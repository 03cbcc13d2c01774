#pragma once
#include "codecs/mdpcm_enc_dec.h"

// The MDPCM coder with a finer 32-entry step table (steps 2 to 124).
class C_EnhancedMDPCMCodec : public C_MDPCMEncDec {
 public:
  C_EnhancedMDPCMCodec(int codeRemap, int resolutionBits);
  ~C_EnhancedMDPCMCodec() override;

  static const S_MdpcmTableEntry kTable[32];
};
