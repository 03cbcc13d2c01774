#pragma once
// AD4 files (".AD4", "KE2A"): 16-bit enhanced ADPCM with a two-tap
// predictor, in the EAM family's container. Source and preview hold 16-bit
// unsigned samples (silence at 0x8000), the DC offset taken out.
//
// The chip's predictor runs over the last two samples it played, across
// blocks, raw samples and runs, so the writer keeps that history (the last
// two samples less 0x8000 and the last step index) and loads it into the
// codec before each encode and each preview decode; a silence run clears it.
#include <cstdint>

#include "formats/eam_file.h"

class C_E2aFile : public C_EamFile {
 public:
  C_E2aFile();
  ~C_E2aFile() override;

  // Every save starts from a cleared history.
  int Save(const char* path) override;

 protected:
  C_ADPCMEncDec* CreateCodec() override;                       // 25
  // A new copy: 16 valid bits, 16-bit containers, unsigned, mono, without DC.
  I_WavData* ConvertToCodecFormat(I_WavData* data) override;   // 27
  void BeforeEncode(C_ADPCMEncDec* codec) override;            // 29
  void BeforeDecode(C_ADPCMEncDec* codec) override;            // 30
  void FillFileHeader(uint8_t* header, uint32_t frameEnd, uint32_t previewCount,
                      uint32_t commandCount) override;         // 31
  int WriteLongBlock(const uint8_t* blocks, int groups, const uint16_t* samples, uint8_t firstStep,
                     uint8_t lastStep) override;               // 36
  int WriteShortBlock(const uint8_t* tableBytes, const uint8_t* codes, int codeCount, const uint16_t* samples,
                      uint8_t firstStep, uint8_t lastStep) override;  // 37
  int WriteCommandSample(uint16_t word, const uint16_t* sample) override;  // 38
  int WriteSilenceRun(uint32_t length) override;                           // 39

 private:
  void KeepSamples(const uint16_t* samples, int count);
  void LoadHistory(C_ADPCMEncDec* codec) const;

  int16_t m_history1 = 0;
  int16_t m_history2 = 0;
  uint16_t m_historyStep = 0;
};
