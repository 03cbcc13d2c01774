/*
 * Keeps cue points in an ordered list together with an index by cue id, and converts them to and
 * from the payload of a RIFF chunk. ReadChunk and CopyFrom empty the object and then feed each
 * record through AddCuePoint, which keeps ids unique. List and index must change together, so
 * additions undo a half-finished insert and removals go through RemoveAt. The methods returning
 * int give 1 for success and 0 for failure.
 */
#include "audio/wav_data_cue_info.h"

#include <cstring>
#include <new>
#include <vector>

#include "audio/byte_reader.h"

C_WavDataCueInfo::C_CuePoint::C_CuePoint(I_WavInfo* format, uint32_t cueID, uint32_t position, const char* chunkID,
                                         uint32_t chunkStart, uint32_t blockStart, uint32_t sampleOffset)
    : m_cueID(cueID), m_format(format) {
  Set(position, chunkID, chunkStart, blockStart, sampleOffset);
}

void C_WavDataCueInfo::C_CuePoint::Set(uint32_t position, const char* chunkID, uint32_t chunkStart,
                                       uint32_t blockStart, uint32_t sampleOffset) {
  m_position = position;
  std::memset(m_chunkID, 0, 4);
  if (chunkID) {
    // Copies at most 4 characters and stops at a zero; shorter ids stay padded with zeros, and a
    // null id becomes an empty one.
    for (int i = 0; i < 4 && chunkID[i]; ++i) m_chunkID[i] = chunkID[i];
  }
  std::memcpy(m_chunkIDText, m_chunkID, 4);
  m_chunkIDText[4] = 0;
  m_chunkStart = chunkStart;
  m_blockStart = blockStart;
  m_sampleOffset = sampleOffset;
}

I_WavDataCuePoint* C_WavDataCueInfo::FindByCueID(uint32_t cueID) {
  const auto found = m_byID.find(cueID);
  return found == m_byID.end() ? nullptr : found->second;
}

// A known cue id is overwritten in place: the point keeps its list position and its address, and
// the count stays the same.
int C_WavDataCueInfo::AddCuePoint(uint32_t cueID, uint32_t position, const char* chunkID, uint32_t chunkStart,
                                  uint32_t blockStart, uint32_t sampleOffset) {
  if (auto* existing = static_cast<C_CuePoint*>(FindByCueID(cueID))) {
    existing->Set(position, chunkID, chunkStart, blockStart, sampleOffset);
    return 1;
  }
  auto* point = new (std::nothrow) C_CuePoint(m_format, cueID, position, chunkID, chunkStart, blockStart, sampleOffset);
  if (!point) return 0;
  try {
    // The index comes first so that a failed list insert can be undone by erasing one key.
    m_byID.emplace(cueID, point);
  } catch (const std::bad_alloc&) {
    delete point;
    return 0;
  }
  try {
    return m_points.Add(point);
  } catch (const std::bad_alloc&) {
    m_byID.erase(cueID);
    delete point;
    return 0;
  }
}

int C_WavDataCueInfo::RemoveAt(int index) {
  C_CuePoint* point = m_points.Detach(index);
  if (!point) return 0;
  // The index entry and the item id are both read from the point, so they have to go before the
  // delete.
  m_byID.erase(point->GetID());
  m_points.IDGenerator().ReleaseID(static_cast<uint32_t>(point->GetItemID()));
  delete point;
  return 1;
}

int C_WavDataCueInfo::RemoveByCueID(uint32_t cueID) {
  I_WavDataCuePoint* point = FindByCueID(cueID);
  if (!point) return 0;
  // Cue points removed by id are mostly the last ones added.
  for (int i = m_points.GetCount() - 1; i >= 0; --i) {
    if (m_points.ItemAt(i) == point) return RemoveAt(i);
  }
  return 0;
}

// A 4-byte count, then six 4-byte fields per point: 3 points take 4 + 24 * 3 = 76 bytes.
uint32_t C_WavDataCueInfo::GetChunkSize() { return 4 + 24 * static_cast<uint32_t>(m_points.GetCount()); }

int C_WavDataCueInfo::ReadChunk(I_RiffChunk* chunk) {
  RemoveAll();
  if (!chunk) return 1;
  const uint32_t size = chunk->GetSize();
  // A missing chunk or one too short for the count is not an error; it leaves the list empty.
  if (size < 4) return 1;
  std::vector<uint8_t> payload;
  if (!ReadRiffPayload(chunk, &payload)) return 0;
  C_ByteReader in(payload.data(), payload.size());
  uint32_t count = in.U32();
  // With a 100-byte payload 96 bytes follow the count, so at most 4 records are read even if the
  // count claims 1000.
  if (count > in.Left() / 24) count = static_cast<uint32_t>(in.Left() / 24);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = in.U32();
    const uint32_t position = in.U32();
    char chunkID[5] = {0};
    in.Bytes(chunkID, 4);
    const uint32_t chunkStart = in.U32();
    const uint32_t blockStart = in.U32();
    const uint32_t sampleOffset = in.U32();
    // A repeated id replaces the earlier record, so the list may end up shorter than the count. On
    // failure the points added so far stay.
    if (!AddCuePoint(id, position, chunkID, chunkStart, blockStart, sampleOffset)) return 0;
  }
  return 1;
}

int C_WavDataCueInfo::WriteChunk(I_RiffChunk* chunk) {
  if (!chunk) return 0;
  std::vector<uint8_t> payload;
  if (!NewRiffPayload(GetChunkSize(), &payload)) return 0;
  uint8_t* p = payload.data();
  PutU32(p, static_cast<uint32_t>(m_points.GetCount()));
  p += 4;
  for (int i = 0; i < m_points.GetCount(); ++i) {
    C_CuePoint* cue = m_points.ItemAt(i);
    PutU32(p, cue->GetID());
    PutU32(p + 4, cue->GetPosition());
    // The id text has at most 4 characters, so the copy cannot run into the field at offset 12.
    std::memcpy(p + 8, cue->GetChunkID(), std::strlen(cue->GetChunkID()));
    PutU32(p + 12, cue->GetChunkStart());
    PutU32(p + 16, cue->GetBlockStart());
    PutU32(p + 20, cue->GetSampleOffset());
    p += 24;
  }
  return StoreRiffPayload(chunk, payload) ? 1 : 0;
}

int C_WavDataCueInfo::CopyFrom(I_WavDataCueInfo* other) {
  // Without this test RemoveAll would empty the source before it is read.
  if (other == this) return 1;
  RemoveAll();
  if (!other) return 1;
  for (int i = 0; i < other->GetCount(); ++i) {
    I_WavDataCuePoint* p = other->GetAt(i);
    // The new points are bound to this object's format, not to the other's.
    if (!AddCuePoint(p->GetID(), p->GetPosition(), p->GetChunkID(), p->GetChunkStart(), p->GetBlockStart(),
                     p->GetSampleOffset()))
      return 0;
  }
  return 1;
}
