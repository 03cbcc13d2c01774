#pragma once
// 16-bit PCM speech files (".P16", "KP16"): the frame data is the samples
// themselves, little-endian, and equals the preview; no terminator.
#include "formats/pc8_file.h"

class C_P16File : public C_Pc8File {
 public:
  explicit C_P16File(int typeId = 30, const char* tag = "KP16");
  ~C_P16File() override;

 protected:
  int EncodeAndWrite() override;
  void WriteTerminator() override {}
};
