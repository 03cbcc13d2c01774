#pragma once
// Raw chunks kept unparsed with a sound (the IO-control chunks "KIOD" and
// "TSOW"), written back under their own ids. Ids compare as 4 raw bytes.
#include <cstdint>
#include <memory>

#include "audio/riff_chunk.h"
#include "foundation/cu_list.h"

class I_WavDataExtraChunk {
 public:
  virtual const char* GetChunkID() = 0;                  // 0: the 4 id bytes
  virtual uint32_t GetData(const uint8_t** payload) = 0; // 1: the size
  virtual ~I_WavDataExtraChunk() = default;              // 2
};

class I_WavDataExtraChunkInfo : public I_CUList<I_WavDataExtraChunk> {
 public:
  virtual int AddChunkFromBytes(const char* id, const void* payload, uint32_t size) = 0;  // 9
  virtual int RemoveChunk(const char* id) = 0;                                           // 10
  virtual int AddChunkFromRiff(const char* id, I_RiffChunk* chunk) = 0;                  // 11
  virtual I_WavDataExtraChunk* FindChunk(const char* id) = 0;                            // 12
  virtual ~I_WavDataExtraChunkInfo() = default;                                          // 13
};

class C_WavDataExtraChunk : public I_WavDataExtraChunk, public C_CUItem {
 public:
  C_WavDataExtraChunk(const char* id, std::unique_ptr<uint8_t[]> payload, uint32_t size);
  const char* GetChunkID() override { return m_id; }
  uint32_t GetData(const uint8_t** payload) override;
  ~C_WavDataExtraChunk() override = default;

 private:
  char m_id[4];
  std::unique_ptr<uint8_t[]> m_payload;
  uint32_t m_size;
};

class C_WavDataExtraChunkInfo
    : public C_CUCustomList<I_WavDataExtraChunkInfo, C_WavDataExtraChunk, I_WavDataExtraChunk, 1> {
 public:
  C_WavDataExtraChunkInfo() = default;
  ~C_WavDataExtraChunkInfo() override = default;

  int AddChunkFromBytes(const char* id, const void* payload, uint32_t size) override;
  int RemoveChunk(const char* id) override;
  int AddChunkFromRiff(const char* id, I_RiffChunk* chunk) override;
  I_WavDataExtraChunk* FindChunk(const char* id) override;

  // Replaces the chunks with copies of the other's.
  int CopyFrom(I_WavDataExtraChunkInfo* other);
};
