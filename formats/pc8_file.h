#pragma once
// 8-bit PCM speech files (".PC8", "KPC8") in the speech container: the frame
// data is one signed byte per 16-bit sample (the sample / 256, never 0x80),
// closed by 0x80 0x00 0x00. C_Pc8File is also the base of the other PCM
// packers (".S08", ".P16", ".S16", ".LP8", ".P10") and of the vocoder
// formats; they all work on 16-bit signed samples and store no silence runs
// in the frame data (the "KSIL" and "MCMD" chunks are still written).
#include <cstdint>

#include "formats/mpm_file.h"

class C_Pc8File : public C_MpmFile {
 public:
  explicit C_Pc8File(int typeId = 8, const char* tag = "KPC8");
  ~C_Pc8File() override;

  // As the container's Open; the data is 16-bit signed, the sub-format 0.
  int Open(const char* path, int createData, int* flag) override;

  // The byte stored for a sample.
  static int8_t PackSample(int16_t sample);

 protected:
  // A new copy: 16 valid bits, 16-bit containers, signed.
  I_WavData* ConvertToCodecFormat(I_WavData* data) override;
  int EncodeAndWrite() override;
  // Closes the frame data: 0x80 0x00 0x00.
  virtual void WriteTerminator();  // 44
};
