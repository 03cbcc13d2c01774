#pragma once
// The MP3 path's own small RIFF WAVE writer: a 44-byte header for 16-bit
// PCM whose two size fields are patched when the file is closed.
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct S_PcmWaveFormat {
  uint16_t formatTag;  // 1 = PCM
  uint16_t channels;
  uint32_t sampleRate;
  uint32_t bytesPerSecond;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
};

class C_PcmWavWriter {
 public:
  C_PcmWavWriter() = default;
  virtual ~C_PcmWavWriter();
  C_PcmWavWriter(const C_PcmWavWriter&) = delete;
  C_PcmWavWriter& operator=(const C_PcmWavWriter&) = delete;

  // Creates (truncates) the file and writes "RIFF", a size placeholder, "WAVE".
  int Open(const char* path);
  // The same into a stream the caller opened, keeps and closes itself.
  int Open(std::FILE* stream);
  // "fmt " with the 16-byte record, then "data" and its size placeholder.
  int WriteFormat(const S_PcmWaveFormat& format);
  // Appends count bytes as one item (a count of 0 fails). Refuses to grow the
  // file past what the 32-bit size fields can describe.
  int Write(const void* bytes, size_t count);
  // Patches the size fields that were written and closes (a caller's stream
  // is flushed and left open); 1 when every patch, the flush and the close
  // succeeded (also 1 when nothing was open).
  int Close();

 private:
  int WriteTag(const char* tag);
  int WriteU32(uint32_t v);

  int Begin();

  std::FILE* m_file = nullptr;
  bool m_owned = false;  // opened by path, so closed here
  long m_riffSizeOffset = 0;
  long m_dataSizeOffset = 0;
  uint64_t m_length = 0;  // bytes written so far
};
