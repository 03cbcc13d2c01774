#pragma once
// Early MDPCM speech files (".KMD", "KMDM"): a 24-byte header, then frames
// of 5-bit sign-magnitude codes packed three to a 16-bit word, five words to
// a group, with the spare bits of a group carrying one more 5-bit value (a
// code, or the next frame's control byte). C_Q710KmdFile is the same file
// with its own tag and a sample lift on saving.
#include <cstdint>

#include "audio/wav_file.h"

class C_KmdFile : public C_WavFile {
 public:
  static constexpr uint32_t kHeaderSize = 24;
  static constexpr int kLongFrame = 63;
  static constexpr int kShortFrame = 15;
  static constexpr uint32_t kDefaultRate = 6000;  // a header rate of 0

  C_KmdFile() = default;
  ~C_KmdFile() override = default;

  int Open(const char* path, int createData, int* flag) override;
  int LoadSamples(int argument) override;
  int Save(const char* path) override;

  // Reads and checks the header against the tag and the file's length.
  virtual int ReadHeader(const char* path, int withData, int* flag, const char* tag);  // 24
  virtual int EncodeAndWrite(const char* path, const char* tag);                       // 25
  // Applied to the converted 12-bit samples before encoding.
  virtual void TransformSamples(uint16_t* /*samples*/, uint32_t /*count*/) {}         // 26

  // The header last read by ReadHeader.
  const uint8_t* GetHeader() const { return m_header; }

 protected:
  uint8_t m_header[kHeaderSize] = {};
};
