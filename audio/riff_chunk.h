#pragma once
// Generic RIFF chunks: one chunk (header, payload loaded on demand from the
// stream it was read from, or set by its owner) and the owning list of
// chunks that reads and writes a run of them.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "foundation/cu_list.h"

class I_RiffChunk {
 public:
  virtual uint32_t GetSize() = 0;                                             // 0
  virtual int ReadData(void* destination, uint32_t count, uint32_t position) = 0;  // 1
  virtual void SetData(const void* source) = 0;                               // 2
  virtual ~I_RiffChunk() = default;                                           // 3
};

class C_RiffChunkList;

class C_RiffChunk : public I_RiffChunk, public C_CUItem {
 public:
  C_RiffChunk(const char id[4], uint32_t size, FILE* source);
  C_RiffChunk(const C_RiffChunk&) = delete;
  C_RiffChunk& operator=(const C_RiffChunk&) = delete;
  ~C_RiffChunk() override;

  uint32_t GetSize() override { return m_size; }
  // Copies count bytes from the position within the payload, loading the
  // payload first; 0 for an empty chunk, a failed load, or a range that does
  // not lie inside the payload.
  int ReadData(void* destination, uint32_t count, uint32_t position) override;
  // Copies GetSize() bytes from the source into the payload.
  void SetData(const void* source) override;

  // Writes the payload, or the sub-list when there is no payload; 1 on success.
  int Write(FILE* stream);

  const char* GetID() const { return m_id; }
  bool HasID(const char* id) const;  // ignoring case, as RIFF readers do
  uint32_t GetPayloadOffset() const { return m_payloadOffset; }
  void SetPayloadOffset(uint32_t offset) { m_payloadOffset = offset; }
  // The payload, loaded from the source when needed; null when empty or unreadable.
  const uint8_t* Payload();
  C_RiffChunkList* SubList();

 private:
  friend class C_RiffChunkList;
  bool Load();

  char m_id[4];
  uint32_t m_size;
  uint32_t m_payloadOffset = 0;
  FILE* m_source;
  std::unique_ptr<uint8_t[]> m_payload;
  std::unique_ptr<C_RiffChunkList> m_subList;
};

class C_RiffChunkList : public C_CUList<C_RiffChunk, C_RiffChunk, 1> {
 public:
  // Reads chunk headers from the stream's position over byte count bytes.
  // Zero bytes in front of a header (pad bytes) are skipped. A chunk whose
  // size runs past the end of the file is cut to what the file holds, so no
  // size taken from a file ever exceeds it. Always 1: a truncated file yields
  // the chunks read so far. In a streamed file (one whose writer could not
  // go back to fill in its sizes) a "data" chunk of size 0 holds the rest of
  // the file, and nothing follows it.
  int Read(FILE* stream, uint32_t byteCount, bool streamed = false);
  // Each chunk: its header, then its payload, then a zero pad byte after an
  // odd size. 0 at the first failure.
  int Write(FILE* stream);
  // A new chunk without source or payload, appended.
  C_RiffChunk* AddChunk(const char id[4], uint32_t size);
  // What Write puts out: per chunk 8 + size, plus the pad byte of odd sizes.
  uint32_t GetTotalSize();
  // The first chunk with the id (ignoring case), null when none.
  C_RiffChunk* Find(const char* id);
};

// Payloads of the chunk-info classes (cue points, labels, sampler data),
// which read and write a chunk whole.
// `size` zero bytes; false when they cannot be held.
bool NewRiffPayload(uint32_t size, std::vector<uint8_t>* payload);
// The chunk's whole payload; false when it cannot be held or read.
bool ReadRiffPayload(I_RiffChunk* chunk, std::vector<uint8_t>* payload);
// The payload as the chunk's data; false when the chunk has another size.
bool StoreRiffPayload(I_RiffChunk* chunk, const std::vector<uint8_t>& payload);

// Stream helpers with 64-bit positions.
int64_t TnFileLength(FILE* stream);
bool TnSeek(FILE* stream, int64_t position);
int64_t TnTell(FILE* stream);
