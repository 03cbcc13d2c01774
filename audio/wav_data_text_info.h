#pragma once
// A text information that holds nothing; kept so that every sound offers the
// same five chunk informations. The WAV reader and writer do not use it.
#include <cstdint>

#include "audio/riff_chunk.h"

class I_WavDataTextInfo {
 public:
  virtual uint32_t GetValue() = 0;                 // 0
  virtual uint32_t GetChunkSize() = 0;             // 1
  virtual int ReadChunk(I_RiffChunk* chunk) = 0;   // 2
  virtual int WriteChunk(I_RiffChunk* chunk) = 0;  // 3
  virtual ~I_WavDataTextInfo() = default;          // 4
};

class C_WavDataTextInfo : public I_WavDataTextInfo {
 public:
  uint32_t GetValue() override { return m_value; }
  uint32_t GetChunkSize() override { return 4; }
  int ReadChunk(I_RiffChunk*) override { return 1; }
  int WriteChunk(I_RiffChunk*) override { return 0; }
  ~C_WavDataTextInfo() override = default;

 private:
  uint32_t m_value = 0;
};
