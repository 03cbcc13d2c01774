#pragma once
// Stereo MDM files (".SMM", "KSMM"): both channels coded separately with the
// plain MDPCM codec and stored side by side in one frame record (two start
// levels, two parameters, eight codes of each channel per ten-byte group);
// raw runs hold sample pairs. The preview holds left/right pairs, the header
// says two channels and the source section holds every interleaved sample.
#include "formats/mdm_file.h"

class C_SmmFile : public C_MdmFile {
 public:
  C_SmmFile();
  ~C_SmmFile() override;

#if !TN_RESCONV_BUILD
  int UsesKVCodec() override { return 0; }
#endif

 protected:
  // "KSPC", two channels: the preview holds left/right pairs.
  void WritePreviewHeader(uint8_t* header, uint32_t rate, uint32_t count) override;
  // To stereo: a mono sound in both channels.
  int ConvertChannels(I_WavData* work) override;
  int EncodeFrames(uint32_t first, const uint16_t* values, uint32_t count, const S_Command* command,
                   int mode) override;
  void WriteCommandFrame(int kind, const uint16_t* values, uint32_t count, const S_Command* command) override;
  // A stretch's raw runs start from the mean of the channel state and the sample.
  bool MeansFirstRawSample() override { return true; }
};
