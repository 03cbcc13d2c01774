#pragma once
// Enhanced MDM files (".MD5", "KEMM", chip binaries "KMdM"): the ".MDM"
// records coded with the 32-entry enhanced MDPCM codec; the frame head
// carries a 5-bit codec parameter.
#include "formats/mdm_file.h"

class C_EmmFile : public C_MdmFile {
 public:
  C_EmmFile();
  ~C_EmmFile() override;

#if !TN_RESCONV_BUILD
  int UsesKVCodec() override { return 0; }
#endif

 protected:
  C_MDPCMEncDec* CreateCodec() override;
  void WriteFrame(const uint8_t* codes, int parameter, int kind, uint16_t before, const S_Command* command) override;
};
