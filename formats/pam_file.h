#pragma once
// PAM files (".PAM", "KPAM"): ADPCM cut into the sound's pitch periods, each
// period with how often the chip repeats it at each of ten speeds, so the
// chip can play the speech slower or faster without changing its pitch.
//
// The whole sound is coded once (63 step indices: index 63 marks a silent
// period); the pitch shifter finds the periods in the decoded sound (its
// silences at the silence level) and renders it at the ten speeds, counting
// the plays of every period. The frame data is then a stream of blocks of
// at most 256 samples, each starting from its own first sample and step
// index: period blocks (first byte bit 1 set) with the ten repeat counts,
// and plain blocks (bit 2 set, bit 1 clear) for the samples between
// periods. A block may carry one command (type and value bytes). One zero
// byte ends the stream.
//
// The preview is what the stream plays at the normal speed: the decoded
// sound, a silent period at the silence level.
//
// Two commands never share a block: a plain block ends before the second;
// the second command of a period rides on the next block.
#include <cstdint>

#include "formats/eam_file.h"

class C_PamFile : public C_EamFile {
 public:
  static constexpr uint32_t kMaxBlockSamples = 256;
  static constexpr int kSpeedCount = 10;
  // The ten speeds, in the order of the repeat counts.
  static const double kSpeeds[kSpeedCount];
  static constexpr uint8_t kSilentStepIndex = 63;
  static constexpr uint16_t kSilenceLevel = 2048;

  C_PamFile();
  ~C_PamFile() override;

 protected:
  C_ADPCMEncDec* CreateCodec() override;  // 25
  int EncodeSegments() override;          // 32
  void WriteEndMark() override;           // 40

 private:
  // Samples first..last (inclusive) as plain blocks.
  void WritePlainBlocks(uint32_t first, uint32_t last);
  void WritePlainBlock(uint32_t first, uint32_t count, const S_Command* command);
  void PutCommandBytes(const S_Command* command);
  void PutCodes(uint32_t first, uint32_t count);

  // The coded sound of the running save.
  std::vector<uint8_t> m_codes;
  std::vector<uint8_t> m_steps;
  std::vector<uint16_t> m_decoded;
};
