/*
 * Chunks read from a stream at first keep just id, size and payload offset; the bytes are fetched
 * by Load on first use and then cached. Chunks made by AddChunk have no stream and get their
 * content from SetData or a sub-list. The stream must stay open while a chunk may still load, and
 * loading moves its position.
 */
#include "audio/riff_chunk.h"

#include <cstring>
#include <new>

#include "audio/byte_reader.h"
#include "foundation/cu_string.h"

// Puts the position back where it was, so Read can measure the file and go on at the first header.
int64_t TnFileLength(FILE* stream) {
  if (!stream) return -1;
  const off_t here = ftello(stream);
  if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(stream);
  if (fseeko(stream, here, SEEK_SET) != 0) return -1;
  return end;
}

bool TnSeek(FILE* stream, int64_t position) {
  return stream && position >= 0 && fseeko(stream, static_cast<off_t>(position), SEEK_SET) == 0;
}

int64_t TnTell(FILE* stream) { return stream ? static_cast<int64_t>(ftello(stream)) : -1; }

C_RiffChunk::C_RiffChunk(const char id[4], uint32_t size, FILE* source) : m_size(size), m_source(source) {
  std::memcpy(m_id, id, 4);
}

C_RiffChunk::~C_RiffChunk() = default;

bool C_RiffChunk::HasID(const char* id) const {
  char a[5];
  std::memcpy(a, m_id, 4);
  a[4] = 0;
  return EqualsNoCase(a, id);
}

// The block becomes m_payload only after a complete read, so a failed load leaves the chunk
// unloaded and a later call tries again.
bool C_RiffChunk::Load() {
  if (m_payload) return true;
  if (m_size == 0 || !m_source) return false;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[m_size]);
  if (!block) return false;
  if (!TnSeek(m_source, m_payloadOffset)) return false;
  if (fread(block.get(), 1, m_size, m_source) != m_size) return false;
  m_payload = std::move(block);
  return true;
}

const uint8_t* C_RiffChunk::Payload() { return Load() ? m_payload.get() : nullptr; }

int C_RiffChunk::ReadData(void* destination, uint32_t count, uint32_t position) {
  if (m_size == 0) return 0;
  if (!Load()) return 0;
  // Written as a subtraction because position + count can wrap: 8 + 0xFFFFFFFC is 4 in 32 bits and
  // would pass a plain comparison.
  if (position > m_size || count > m_size - position) return 0;
  if (count) std::memcpy(destination, m_payload.get() + position, count);
  return 1;
}

// Nothing is reported back: an empty chunk, a null source or a failed allocation leaves the
// payload as it was.
void C_RiffChunk::SetData(const void* source) {
  if (m_size == 0 || !source) return;
  if (!m_payload) {
    m_payload.reset(new (std::nothrow) uint8_t[m_size]);
    if (!m_payload) return;
  }
  std::memcpy(m_payload.get(), source, m_size);
}

C_RiffChunkList* C_RiffChunk::SubList() {
  if (!m_subList) m_subList.reset(new C_RiffChunkList);
  return m_subList.get();
}

int C_RiffChunk::Write(FILE* stream) {
  if (m_size == 0) return 1;
  // The list has already written m_size into the header, so a sub-list's total size must equal it.
  if (!m_payload && m_subList) return m_subList->Write(stream);
  if (!Load()) return 0;
  return fwrite(m_payload.get(), 1, m_size, stream) == m_size ? 1 : 0;
}

int C_RiffChunkList::Read(FILE* stream, uint32_t byteCount, bool streamed) {
  const int64_t fileLength = TnFileLength(stream);
  if (fileLength < 0) return 1;
  int64_t n = byteCount;
  while (n > 0) {
    // Each zero byte skipped uses up one of n. The first nonzero byte belongs to an id, so the
    // stream steps back by one before the header is read.
    int c;
    while ((c = fgetc(stream)) == 0) --n;
    if (c == EOF || n <= 0) return 1;
    if (fseeko(stream, -1, SEEK_CUR) != 0) return 1;
    uint8_t header[8];
    if (fread(header, 1, 8, stream) != 8) return 1;
    const int64_t payload = TnTell(stream);
    // Offsets are kept in 32 bits, so reading ends at a payload that starts beyond them.
    if (payload < 0 || payload > 0xFFFFFFFFLL) return 1;
    uint32_t size = GetU32(header + 4);
    // A size that runs past the end of the file is cut to what is there.
    if (static_cast<int64_t>(size) > fileLength - payload) size = static_cast<uint32_t>(fileLength - payload);
    auto* chunk = new C_RiffChunk(reinterpret_cast<const char*>(header), size, stream);
    // A size of all ones was already cut to the rest of the file above, so only 0 needs this case.
    // With the payload at 44 in a file of 1044 bytes, the chunk gets 1000.
    const bool toEnd = streamed && size == 0 && chunk->HasID("data") && fileLength - payload <= 0xFFFFFFFFLL;
    if (toEnd) chunk->m_size = static_cast<uint32_t>(fileLength - payload);
    chunk->m_payloadOffset = static_cast<uint32_t>(payload);
    Add(chunk);
    if (toEnd) return 1;
    if (!TnSeek(stream, payload + size)) return 1;
    // The pad byte is not counted here. A chunk of size 5 lowers n by 13, and the zero skip of the
    // next round takes the pad byte and one more from n.
    if (n <= static_cast<int64_t>(size) + 8) return 1;
    n -= static_cast<int64_t>(size) + 8;
  }
  return 1;
}

int C_RiffChunkList::Write(FILE* stream) {
  static const uint8_t kPad = 0;
  for (C_RiffChunk* chunk : m_items) {
    uint8_t header[8];
    std::memcpy(header, chunk->m_id, 4);
    PutU32(header + 4, chunk->m_size);
    if (fwrite(header, 1, 8, stream) != 8) return 0;
    const int64_t at = TnTell(stream);
    if (at < 0) return 0;
    chunk->m_payloadOffset = static_cast<uint32_t>(at);
    if (!chunk->Write(stream)) return 0;
    if ((chunk->m_size & 1) && fwrite(&kPad, 1, 1, stream) != 1) return 0;
  }
  return 1;
}

C_RiffChunk* C_RiffChunkList::AddChunk(const char id[4], uint32_t size) {
  auto* chunk = new C_RiffChunk(id, size, nullptr);
  Add(chunk);
  return chunk;
}

// Summed in 64 bits and clamped, so an oversized list gives the largest value instead of a small
// wrapped one. A chunk of size 5 adds 14.
uint32_t C_RiffChunkList::GetTotalSize() {
  uint64_t total = 0;
  for (C_RiffChunk* chunk : m_items) total += uint64_t{chunk->m_size} + 8 + (chunk->m_size & 1);
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

C_RiffChunk* C_RiffChunkList::Find(const char* id) {
  for (C_RiffChunk* chunk : m_items) {
    if (chunk->HasID(id)) return chunk;
  }
  return nullptr;
}

bool NewRiffPayload(uint32_t size, std::vector<uint8_t>* payload) {
  try {
    payload->assign(size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// An empty chunk gives false too, since ReadData refuses a size of 0.
bool ReadRiffPayload(I_RiffChunk* chunk, std::vector<uint8_t>* payload) {
  const uint32_t size = chunk->GetSize();
  return NewRiffPayload(size, payload) && chunk->ReadData(payload->data(), size, 0);
}

bool StoreRiffPayload(I_RiffChunk* chunk, const std::vector<uint8_t>& payload) {
  // SetData is not told the vector's length and copies GetSize() bytes, so a shorter vector would
  // be read past its end.
  if (chunk->GetSize() != payload.size()) return false;
  chunk->SetData(payload.data());
  return true;
}
