/*
 * Stores chunks as a 4-byte id and a private copy of their bytes, without interpreting them. Both
 * ways of adding copy the payload before they create the chunk, so the caller keeps its own
 * buffer. Ids need not be unique, and lookup and removal act on the first match in list order.
 */
#include "audio/wav_data_extra_chunk_info.h"

#include <cstring>
#include <new>

C_WavDataExtraChunk::C_WavDataExtraChunk(const char* id, std::unique_ptr<uint8_t[]> payload, uint32_t size)
    : m_payload(std::move(payload)), m_size(size) {
  // The id must have 4 readable bytes. It gets no terminating zero, so it must not be used as a C
  // string.
  std::memcpy(m_id, id, 4);
}

// The pointer handed out still belongs to the chunk and is null for an empty payload.
uint32_t C_WavDataExtraChunk::GetData(const uint8_t** payload) {
  if (payload) *payload = m_payload.get();
  return m_size;
}

int C_WavDataExtraChunkInfo::AddChunkFromBytes(const char* id, const void* payload, uint32_t size) {
  // A null payload is accepted only with size 0.
  if (!id || (size && !payload)) return 0;
  std::unique_ptr<uint8_t[]> copy;
  if (size) {
    copy.reset(new (std::nothrow) uint8_t[size]);
    if (!copy) return 0;
    std::memcpy(copy.get(), payload, size);
  }
  auto* chunk = new (std::nothrow) C_WavDataExtraChunk(id, std::move(copy), size);
  if (!chunk) return 0;
  return Add(chunk);
}

int C_WavDataExtraChunkInfo::RemoveChunk(const char* id) {
  if (!id) return 0;
  for (int i = 0; i < GetCount(); ++i) {
    if (std::memcmp(ItemAt(i)->GetChunkID(), id, 4) == 0) {
      // Detach takes the chunk out of the list, which leaves the delete to this method.
      C_WavDataExtraChunk* chunk = Detach(i);
      delete chunk;
      return 1;
    }
  }
  return 0;
}

int C_WavDataExtraChunkInfo::AddChunkFromRiff(const char* id, I_RiffChunk* chunk) {
  if (!id || !chunk) return 0;
  const uint32_t size = chunk->GetSize();
  std::unique_ptr<uint8_t[]> copy;
  if (size) {
    copy.reset(new (std::nothrow) uint8_t[size]);
    // On a failed read the unique_ptr frees the copy and the list is unchanged.
    if (!copy || !chunk->ReadData(copy.get(), size, 0)) return 0;
  }
  auto* extra = new (std::nothrow) C_WavDataExtraChunk(id, std::move(copy), size);
  if (!extra) return 0;
  return Add(extra);
}

I_WavDataExtraChunk* C_WavDataExtraChunkInfo::FindChunk(const char* id) {
  if (!id) return nullptr;
  for (int i = 0; i < GetCount(); ++i) {
    if (std::memcmp(ItemAt(i)->GetChunkID(), id, 4) == 0) return ItemAt(i);
  }
  return nullptr;
}

int C_WavDataExtraChunkInfo::CopyFrom(I_WavDataExtraChunkInfo* other) {
  // Copying from itself must stop here, before RemoveAll drops the source.
  if (other == this) return 1;
  RemoveAll();
  if (!other) return 1;
  for (int i = 0; i < other->GetCount(); ++i) {
    I_WavDataExtraChunk* chunk = other->GetAt(i);
    const uint8_t* payload = nullptr;
    const uint32_t size = chunk->GetData(&payload);
    if (!AddChunkFromBytes(chunk->GetChunkID(), payload, size)) return 0;
  }
  return 1;
}
