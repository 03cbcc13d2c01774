/*
 * Keeps cue labels as heap records and converts them to and from the "labl" sub-chunks of an
 * "adtl" list. The element list holds bare pointers, so the methods here delete each label before
 * dropping its record. GetChunkSize and WriteChunk use the same rounding and must be changed
 * together, because the payload is sized by one and filled by the other.
 */
#include "audio/wav_data_list_info.h"

#include <cstring>
#include <new>
#include <vector>

#include "audio/byte_reader.h"

C_WavDataListInfo::~C_WavDataListInfo() { RemoveAll(); }

void C_WavDataListInfo::RemoveAll() {
  for (auto& record : m_labels.Records()) delete record.value;
  m_labels.RemoveAll();
}

int C_WavDataListInfo::RemoveAt(int index) {
  if (index < 0 || index >= m_labels.GetCount()) return 0;
  delete m_labels.Records()[static_cast<size_t>(index)].value;
  return m_labels.RemoveAt(index) ? 1 : 0;
}

uint32_t C_WavDataListInfo::GetChunkSize() {
  uint32_t size = 4;
  for (const auto& record : m_labels.Records()) {
    // Header 8, cue id 4, then text, zero and padding to an even length. Both 4 and 5 characters
    // give 4 + 14 = 18 bytes.
    size += static_cast<uint32_t>(std::strlen(record.value->text) & ~size_t{1}) + 14;
  }
  return size;
}

const char* C_WavDataListInfo::GetLabel(int index, uint32_t* cueID) {
  S_Label* label = nullptr;
  if (!m_labels.GetAt(index, &label, nullptr) || !label) return nullptr;
  if (cueID) *cueID = label->cueID;
  return label->text;
}

// Adds without looking for the cue id, so a second label for the same cue stands beside the first.
int C_WavDataListInfo::AddLabel(uint32_t cueID, const char* text) {
  auto* label = new (std::nothrow) S_Label;
  if (!label) return 0;
  label->cueID = cueID;
  std::memset(label->text, 0, sizeof(label->text));
  // One byte less than the array, so the last zero from the memset always ends the text.
  if (text) std::strncpy(label->text, text, sizeof(label->text) - 1);
  try {
    return m_labels.Add(label, nullptr);
  } catch (const std::bad_alloc&) {
    delete label;
    return 0;
  }
}

int C_WavDataListInfo::ReadChunk(I_RiffChunk* chunk) {
  if (!chunk) return 1;
  const uint32_t size = chunk->GetSize();
  if (size < 4) return 1;
  std::vector<uint8_t> payload;
  if (!ReadRiffPayload(chunk, &payload)) return 0;
  // Tested before RemoveAll, so another kind of list leaves the present labels alone.
  if (std::memcmp(payload.data(), "adtl", 4) != 0) return 1;
  RemoveAll();
  C_ByteReader in(payload.data(), payload.size());
  in.Skip(4);
  while (in.Left() > 8) {
    char id[4];
    in.Bytes(id, 4);
    // 64 bits, so that rounding a size of 0xFFFFFFFF up to even does not wrap to 0.
    uint64_t s = in.U32();
    const size_t here = in.Position();
    // A sub-chunk claiming 100 bytes with 20 left is read as 20.
    const size_t body = s < in.Left() ? static_cast<size_t>(s) : in.Left();
    if (std::memcmp(id, "labl", 4) == 0 && body >= 4) {
      C_ByteReader text(payload.data() + here, body);
      const uint32_t cue = text.U32();
      char buffer[64] = {0};
      const size_t n = text.Left() < 63 ? text.Left() : 63;
      text.Bytes(buffer, n);
      if (!AddLabel(cue, buffer)) return 0;
    }
    // Sub-chunks start at even offsets: a size of 7 is followed by a pad byte, so the next header
    // is 8 bytes on.
    s += s & 1;
    if (s >= in.Left()) break;
    in.Seek(here + static_cast<size_t>(s));
  }
  return 1;
}

int C_WavDataListInfo::WriteChunk(I_RiffChunk* chunk) {
  if (!chunk) return 0;
  std::vector<uint8_t> payload;
  if (!NewRiffPayload(GetChunkSize(), &payload)) return 0;
  uint8_t* p = payload.data();
  std::memcpy(p, "adtl", 4);
  p += 4;
  for (const auto& record : m_labels.Records()) {
    const S_Label* label = record.value;
    const size_t length = std::strlen(label->text);
    // The size field leaves out the 8-byte header: 5 characters give 4 + 6 = 10, and p moves on by
    // 18, as GetChunkSize counted.
    const uint32_t sub = static_cast<uint32_t>(length & ~size_t{1}) + 6;
    std::memcpy(p, "labl", 4);
    PutU32(p + 4, sub);
    PutU32(p + 8, label->cueID);
    std::memcpy(p + 12, label->text, length);  // the zero and pad byte are already there
    p += 8 + sub;
  }
  return StoreRiffPayload(chunk, payload) ? 1 : 0;
}

int C_WavDataListInfo::CopyFrom(I_WavDataListInfo* other) {
  if (other == this) return 1;
  RemoveAll();
  if (!other) return 1;
  for (int i = 0; i < other->GetCount(); ++i) {
    uint32_t cue = 0;
    const char* text = other->GetLabel(i, &cue);
    // Entries without a text are skipped, not treated as failures.
    if (text && !AddLabel(cue, text)) return 0;
  }
  return 1;
}
