/*
 * Runs the TRX encoding and decoding unchanged, with its own type number, tags and library
 * procedure names.
 */
#include "formats/zuklp_file.h"

#if !TN_RESCONV_BUILD
C_ZuklpFile::C_ZuklpFile() : C_TrxlpFile(46, "KZUK", "KZUK") {}

C_ZuklpFile::~C_ZuklpFile() = default;

const C_TrxlpFile::S_CodecNames& C_ZuklpFile::CodecNames() const {
  static const S_CodecNames names{"ZUKCodec.dll", "ZUK_GetFrameSize", "ZUK_Encode", "ZUK_Decode"};
  return names;
}
#endif
