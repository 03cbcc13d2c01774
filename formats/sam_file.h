#pragma once
// SAM files (".SAM", "KSAM"): stereo ADPCM in the EAM family's container.
// Each channel is coded on its own with the APM codec; a block carries both
// channels' step indices and first samples, then one byte per following
// sample pair (left code in the high nibble). Long blocks hold 1024 pairs
// (1028 bytes), a short block n < 1024 pairs (n + 5 bytes); a raw sample
// with a command is 5 bytes. Source and preview hold left/right pairs.
//
// Inside the sound a stretch plays exactly its own samples; only the end of
// the sound keeps the codec's closing codes.
#include <cstdint>

#include "formats/eam_file.h"

class C_SamFile : public C_EamFile {
 public:
  static constexpr uint32_t kLongBlockSamples = 1024;

  C_SamFile();
  ~C_SamFile() override;

 protected:
  C_ADPCMEncDec* CreateCodec() override;                      // 25
  // A new copy: 12 valid bits, 16-bit containers, unsigned, two channels
  // (a mono sound on both).
  I_WavData* ConvertToCodecFormat(I_WavData* data) override;  // 27
  int WriteCommandSample(uint16_t word, const uint16_t* sample) override;  // 38
  int WriteSilenceRun(uint32_t length) override;                           // 39
  int EncodeRun(uint32_t first, uint32_t last, bool withCommand, uint16_t word, int mode) override;  // 41
};
