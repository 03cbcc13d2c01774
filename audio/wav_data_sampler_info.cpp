/*
 * Reads, edits, copies and writes the contents of a sampler chunk: a fixed header, a list of loops
 * and trailing raw bytes. ReadChunk empties the object and then fills the three parts in the order
 * in which WriteChunk puts them out. The loop list is the authority on the number of loops, and
 * the count in the header is set again from it after changes. Sizes are summed in 64 bits, so that
 * large contents are noticed before a 32-bit chunk size is formed.
 */
#include "audio/wav_data_sampler_info.h"

#include <cstring>
#include <new>

#include "audio/byte_reader.h"

// The format pointer stays, so loops added later can still work out byte positions.
void C_WavDataSamplerInfo::Reset() {
  m_header = S_Header();
  m_samplerData.clear();
  RemoveAllLoops();
}

void C_WavDataSamplerInfo::RemoveAllLoops() {
  m_loops.RemoveAll();
  m_header.loopCount = 0;
}

void C_WavDataSamplerInfo::SetSamplerDataSize(uint32_t size) {
  try {
    m_samplerData.resize(size, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  // Set only after the resize has succeeded, so the header never names more bytes than are held.
  m_header.samplerDataSize = size;
}

// Returns the number of loops afterwards, not an index. If no memory is left, the number is the
// same as before.
int C_WavDataSamplerInfo::AddLoop(uint32_t cuePointID, uint32_t type, uint32_t start, uint32_t end,
                                  uint32_t fraction, uint32_t playCount) {
  auto* loop = new (std::nothrow) C_SampleLoop(m_format, cuePointID, type, start, end, fraction, playCount);
  if (loop) m_loops.Add(loop);
  m_header.loopCount = static_cast<uint32_t>(m_loops.GetCount());
  return m_loops.GetCount();
}

int C_WavDataSamplerInfo::RemoveLoop(int index) {
  // Detach takes the loop out of the list without freeing it; an index without a loop gives null.
  C_SampleLoop* loop = m_loops.Detach(index);
  if (!loop) return 0;
  // The ID goes back to the generator before the delete, because it is read from the loop itself.
  m_loops.IDGenerator().ReleaseID(static_cast<uint32_t>(loop->GetItemID()));
  delete loop;
  m_header.loopCount = static_cast<uint32_t>(m_loops.GetCount());
  return 1;
}

uint32_t C_WavDataSamplerInfo::GetChunkSize() {
  // Saturates: a chunk that no RIFF size can hold is refused by WriteChunk.
  const uint64_t size = 36 + 24 * uint64_t(m_loops.GetCount()) + m_header.samplerDataSize;
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

bool C_WavDataSamplerInfo::HasContent() {
  const S_Header& h = m_header;
  return HasLoops() || h.manufacturer || h.product || h.samplePeriod || h.midiUnityNote || h.midiPitchFraction ||
         h.smpteFormat || h.smpteOffset || h.samplerDataSize;
}

int C_WavDataSamplerInfo::ReadChunk(I_RiffChunk* chunk) {
  // Old content goes first, so a missing or short chunk leaves an empty object and still counts as
  // success.
  Reset();
  if (!chunk) return 1;
  const uint32_t size = chunk->GetSize();
  // A chunk too short for its header carries nothing that can be trusted.
  if (size < 36) return 1;
  std::vector<uint8_t> payload;
  if (!ReadRiffPayload(chunk, &payload)) return 0;
  C_ByteReader in(payload.data(), payload.size());
  S_Header h;
  h.manufacturer = in.U32();
  h.product = in.U32();
  h.samplePeriod = in.U32();
  h.midiUnityNote = in.U32();
  h.midiPitchFraction = in.U32();
  h.smpteFormat = in.U32();
  h.smpteOffset = in.U32();
  h.loopCount = in.U32();
  h.samplerDataSize = in.U32();
  m_header = h;
  uint32_t count = h.loopCount;
  // The count in the file may be larger than the payload. If it names 100 loops and 60 bytes are
  // left, 60 / 24 = 2 are read.
  if (count > in.Left() / 24) count = static_cast<uint32_t>(in.Left() / 24);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t cue = in.U32();
    const uint32_t type = in.U32();
    const uint32_t start = in.U32();
    const uint32_t end = in.U32();
    const uint32_t fraction = in.U32();
    const uint32_t playCount = in.U32();
    auto* loop = new (std::nothrow) C_SampleLoop(m_format, cue, type, start, end, fraction, playCount);
    // The loops read so far stay in the list when memory runs out.
    if (!loop) return 0;
    m_loops.Add(loop);
  }
  m_header.loopCount = static_cast<uint32_t>(m_loops.GetCount());
  // The sampler-specific bytes: as many as named and present.
  const size_t data = h.samplerDataSize < in.Left() ? h.samplerDataSize : in.Left();
  const uint8_t* bytes = in.View(data);
  try {
    m_samplerData.assign(bytes, bytes + data);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The size is corrected to what was really kept, so GetChunkSize and WriteChunk count the same
  // bytes.
  m_header.samplerDataSize = static_cast<uint32_t>(data);
  return 1;
}

int C_WavDataSamplerInfo::WriteChunk(I_RiffChunk* chunk) {
  if (!chunk) return 0;
  // GetChunkSize saturates, so its result cannot show an overflow. The sum is tested here in 64
  // bits, and the saturated value itself is refused as well.
  if (36 + 24 * uint64_t(m_loops.GetCount()) + m_header.samplerDataSize >= 0xFFFFFFFFu) return 0;
  std::vector<uint8_t> payload;
  if (!NewRiffPayload(GetChunkSize(), &payload)) return 0;
  uint8_t* p = payload.data();
  const S_Header& h = m_header;
  // The order has to match the reads in ReadChunk.
  const uint32_t fields[9] = {h.manufacturer,      h.product,     h.samplePeriod,
                              h.midiUnityNote,     h.midiPitchFraction, h.smpteFormat,
                              h.smpteOffset,       static_cast<uint32_t>(m_loops.GetCount()), h.samplerDataSize};
  for (uint32_t f : fields) {
    PutU32(p, f);
    p += 4;
  }
  for (int i = 0; i < m_loops.GetCount(); ++i) {
    C_SampleLoop* loop = m_loops.ItemAt(i);
    const uint32_t values[6] = {loop->GetCuePointID(), loop->GetType(),     loop->GetStart(),
                                loop->GetEnd(),        loop->GetFraction(), loop->GetPlayCount()};
    for (uint32_t v : values) {
      PutU32(p, v);
      p += 4;
    }
  }
  // Copies no more than the header has reserved room for, and no more than is held.
  const size_t kept = m_samplerData.size() < h.samplerDataSize ? m_samplerData.size() : h.samplerDataSize;
  if (kept) std::memcpy(p, m_samplerData.data(), kept);
  return StoreRiffPayload(chunk, payload) ? 1 : 0;
}

int C_WavDataSamplerInfo::CopyFrom(C_WavDataSamplerInfo* other) {
  // Reset would otherwise wipe the source before it is copied.
  if (other == this) return 1;
  Reset();
  if (!other) return 1;
  m_header = other->m_header;
  try {
    m_samplerData = other->m_samplerData;
  } catch (const std::bad_alloc&) {
    Reset();
    return 0;
  }
  for (int i = 0; i < other->m_loops.GetCount(); ++i) {
    C_SampleLoop* l = other->m_loops.ItemAt(i);
    // The copies are tied to this object's format and not to that of the source.
    auto* loop = new (std::nothrow) C_SampleLoop(m_format, l->GetCuePointID(), l->GetType(), l->GetStart(),
                                                 l->GetEnd(), l->GetFraction(), l->GetPlayCount());
    if (!loop) return 0;
    m_loops.Add(loop);
  }
  m_header.loopCount = static_cast<uint32_t>(m_loops.GetCount());
  return 1;
}
