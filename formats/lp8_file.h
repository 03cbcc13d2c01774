#pragma once
// Log-companded 8-bit PCM speech files (".LP8", "KLP8"): one sign-magnitude
// companded byte per sample (never 0x80), closed by 0x80 0x00 0x00; the
// preview holds what the chip expands each byte to.
#include <cstdint>

#include "formats/pc8_file.h"

class C_Lp8File : public C_Pc8File {
 public:
  C_Lp8File();
  ~C_Lp8File() override;

  // The companded byte of a sample, and the sample the chip makes of it.
  static int8_t Compand(int16_t sample);
  static int16_t Expand(int8_t code);

 protected:
  int EncodeAndWrite() override;
};
