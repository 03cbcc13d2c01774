#pragma once
// Q720 PCM files (".20P", "K20P"): the ".20M" word stream with one 9-bit
// sample word (the 12-bit sample >> 3) per sample instead of coded pairs.
// Silence is 0x0201 and a count, then the last sample word; the stream ends
// with the last sample word twice and 0x0208.
#include "formats/q720_mpm_file.h"

class C_Q720PcmFile : public C_Q720MpmFile {
 public:
  C_Q720PcmFile();
  ~C_Q720PcmFile() override;

 protected:
  void ResetStream() override;
  int EncodeWithCommands(uint32_t first, uint32_t count) override;
  uint32_t WriteFrameMarker(int kind, uint32_t length, const S_Command* command) override;
  void WriteEndMark() override;

 private:
  // The samples first..end - 1 as sample words; an empty run repeats the
  // last word.
  void WriteRun(uint64_t first, uint64_t end);
  void PutSampleWord(uint16_t word);

  bool m_samplesWritten = false;
};
