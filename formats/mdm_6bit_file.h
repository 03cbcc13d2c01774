#pragma once
// 6-bit MDM files (".MD6", "KMD6", chip binaries "KMdM"): frames of 66 or 18
// samples with 6-bit sign-magnitude codes. The frame head holds a 10-bit
// start level and the second code; the other codes go four to three bytes.
#include "formats/mdm_file.h"

class C_Mdm6BitFile : public C_MdmFile {
 public:
  C_Mdm6BitFile();
  ~C_Mdm6BitFile() override;

#if !TN_RESCONV_BUILD
  int UsesKVCodec() override { return 0; }
#endif

  // A code -31..+31 as six bits: bit 5 the sign, bits 4-0 the magnitude.
  static uint8_t SignMagnitude6(int code);

 protected:
  C_MDPCMEncDec* CreateCodec() override;
  void WriteFrame(const uint8_t* codes, int parameter, int kind, uint16_t before, const S_Command* command) override;
};
