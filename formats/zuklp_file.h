#pragma once
// ZUK vocoder files (".ZUC", "KZUK"): as the TRX files (formats/
// trxlp_file.h), with the frames of the ZUK codec library. Not part of the
// resource converter's build.
#if !TN_RESCONV_BUILD
#include "formats/trxlp_file.h"

class C_ZuklpFile : public C_TrxlpFile {
 public:
  C_ZuklpFile();
  ~C_ZuklpFile() override;

 protected:
  const S_CodecNames& CodecNames() const override;
};
#endif
