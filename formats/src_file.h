#pragma once
// Source PCM files (".SRC", "KPCM"): a 22-byte header, then the 12-bit
// unsigned samples as 16-bit little-endian words, interleaved by channel.
// The scrambled form (type 13, C_EnSrcFile) runs every byte of the sample
// words through a fixed affine byte map; the header says which form a file
// has. C_SrcFile reads both forms; it is also the base of the APM family.
#include <cstdint>

#include "audio/wav_file.h"

class C_SrcFile : public C_WavFile {
 public:
  static constexpr uint32_t kHeaderSize = 22;
  // Flag field values: only the low byte is tested on reading.
  static constexpr uint16_t kFlagPlain = 4;
  static constexpr uint16_t kFlagScrambled = 0x84;

  // The byte map of the scrambled form, y = (kScrambleMultiplier * x +
  // kScrambleAddend) mod 256. Both constants are fixed by the format: files
  // written with other values do not read back. The multiplier is odd, so
  // the map is a bijection on bytes.
  static constexpr uint8_t kScrambleMultiplier = 0xA7;  // 167
  static constexpr uint8_t kScrambleAddend = 0x5C;      // 92

  C_SrcFile() = default;
  ~C_SrcFile() override = default;

  // Checks the header against the file's length; *flag (when given) gets 1
  // for a scrambled file, else 0.
  int Open(const char* path, int createData, int* flag) override;
  int LoadSamples(int argument) override;
  int Save(const char* path) override;
  virtual int IsScrambled() { return 0; }  // 24

  static uint8_t ScrambleByte(uint8_t value);
  static uint8_t UnscrambleByte(uint8_t value);

  // The "KPCM" bandwidth field, shared by the speech headers:
  // (rate / 2, halved as an integer) x 0.85, truncated.
  static uint16_t BandwidthOf(uint32_t rate);
  // The 22 bytes the early speech headers share: tag, version, header size,
  // channels, 12 sample bits, the format field, rate, bandwidth and a count.
  static void PutSpeechHeader(uint8_t* header, const char* tag, uint16_t version, uint16_t headerSize,
                              uint16_t channels, uint16_t formatField, uint32_t rate, uint32_t count);

 protected:
  // Reads the data's byte length (rounded down to even) of 16-bit words from
  // the data offset into the attached data; unscrambles when asked.
  int ReadSourceWords(int unscramble);
};
