#include "formats/mpm_container.h"

#include <cstring>
#include <memory>
#include <new>

#include "audio/byte_reader.h"
#include "formats/speech_file_reader.h"

namespace {

// Words of a sample section, as one block of the data.
bool ReadWords(const char* path, uint64_t offset, uint64_t words, I_WavData* data) {
  I_WavInfo* info = data ? data->GetWavInfo() : nullptr;
  if (!info || words * 2 > 0xFFFFFFFFu) return false;
  const uint32_t length = static_cast<uint32_t>(words * 2);
  C_SpeechFileReader in;
  // The words must be in the file before the block is made for them.
  if (!in.Open(path) || !in.Holds(offset, length)) return false;
  const uint32_t rate = info->GetSampleRate();
  const uint16_t channels = info->GetChannels();
  const uint16_t validBits = info->GetValidBits();
  const int isSigned = info->IsSigned();
  if (length) {
    uint8_t* block = data->AllocData(length);
    if (!block || !in.ReadAt(offset, block, length)) return false;
  } else {
    data->AllocData(0);
  }
  data->SetFormat(rate, length, channels, validBits, 16, isSigned);
  return true;
}

}  // namespace

bool C_MpmContainer::ReadHeader(const char* path, const char* mainTag, uint8_t header[kHeaderSize],
                                uint8_t commandHeader[kCommandHeaderSize]) {
  if (!path || !mainTag || std::strlen(mainTag) != 4) return false;
  C_SpeechFileReader in;
  uint8_t h[kHeaderSize];
  if (!in.Open(path) || !in.ReadAt(0, h, kHeaderSize)) return false;
  if (std::memcmp(h, mainTag, 4) != 0 || GetU16(h + kOffHeaderSize) != kHeaderSize) return false;
  const uint16_t channels = GetU16(h + kOffChannels);
  const uint16_t previewBits = GetU16(h + kOffPreviewBits);
  if (channels < 1 || channels > 2 || GetU16(h + kOffRate) == 0 || previewBits < 1 || previewBits > 16) return false;

  uint8_t c[kCommandHeaderSize];
  if (!in.ReadAt(GetU32(h + kOffCommandOffset), c, kCommandHeaderSize) || std::memcmp(c, "MCMD", 4) != 0)
    return false;
  if (!in.Holds(GetU32(c + 6), uint64_t{GetU32(c + 10)} * kCommandRecordSize)) return false;

  uint8_t f[kFrameChunkHeaderSize];
  if (!in.ReadAt(GetU32(h + kOffFrameChunkOffset), f, kFrameChunkHeaderSize) || std::memcmp(f, "MFRM", 4) != 0 ||
      !in.Holds(GetU32(f + 6), GetU32(f + 10))) {
    return false;
  }
  if (!in.Holds(GetU32(h + kOffPreviewOffset), uint64_t{GetU32(h + kOffPreviewCount)} * 2)) return false;
  const uint64_t sourceBytes = uint64_t{GetU32(h + kOffSourceCount)} * channels * 2;
  if (sourceBytes > 0xFFFFFFFFu || !in.Holds(GetU32(h + kOffSourceOffset), sourceBytes)) return false;

  std::memcpy(header, h, kHeaderSize);
  std::memcpy(commandHeader, c, kCommandHeaderSize);
  return true;
}

bool C_MpmContainer::ReadSourceSamples(const char* path, const uint8_t* header, I_WavData* data) {
  const uint64_t words = uint64_t{GetU32(header + kOffSourceCount)} * GetU16(header + kOffChannels);
  return ReadWords(path, GetU32(header + kOffSourceOffset), words, data);
}

bool C_MpmContainer::ReadPreviewSamples(const char* path, const uint8_t* header, I_WavData* data) {
  return ReadWords(path, GetU32(header + kOffPreviewOffset), GetU32(header + kOffPreviewCount), data);
}

bool C_MpmContainer::ReadCommandsAndSilences(const char* path, const uint8_t* header, I_WavData* data) {
  if (!data || !data->GetWavInfo()) return false;
  C_SpeechFileReader in;
  uint8_t c[kCommandHeaderSize];
  if (!in.Open(path) || !in.ReadAt(GetU32(header + kOffCommandOffset), c, kCommandHeaderSize)) return false;
  const uint64_t first = GetU32(c + 6);
  const uint32_t count = GetU32(c + 10);
  std::vector<uint8_t> records;
  if (!in.ReadAt(first, size_t{count} * kCommandRecordSize, &records)) return false;
  I_ActionEventMgr* manager = data->GetActionEventMgr();
  manager->Clear();
  manager->SetSampleRate(data->GetWavInfo()->GetSampleRate());
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = records.data() + size_t{i} * kCommandRecordSize;
    if (!manager->AddEventAtSample(r[4], GetU32(r), nullptr, r[5])) return false;
  }

  // The "KSIL" chunk follows the records; a file without it keeps no list.
  uint8_t s[kSilenceHeaderSize];
  const uint64_t after = first + uint64_t{count} * kCommandRecordSize;
  if (!in.ReadAt(after, s, kSilenceHeaderSize) || std::memcmp(s, "KSIL", 4) != 0) return true;
  const uint32_t segments = GetU32(s + 12);
  if (!in.ReadAt(GetU32(s + 8), size_t{segments} * kSilenceRecordSize, &records)) return false;
  C_SilenceList list;
  try {
    for (uint32_t i = 0; i < segments; ++i) {
      const uint8_t* r = records.data() + size_t{i} * kSilenceRecordSize;
      const uint32_t a = GetU32(r), b = GetU32(r + 4);
      // A stretch is its first and its last frame; the reverse is no stretch.
      if (b < a) return false;
      auto segment = std::make_unique<C_SilenceSegment>(a, b);
      list.Add(segment.get());
      segment.release();
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  data->SetSilenceList(&list);
  return data->GetSilenceList()->GetCount() == static_cast<int>(segments);
}

bool C_MpmContainer::ReadFrameData(const char* path, const uint8_t* header, std::vector<uint8_t>* out) {
  if (!out) return false;
  out->clear();
  C_SpeechFileReader in;
  uint8_t f[kFrameChunkHeaderSize];
  if (!in.Open(path) || !in.ReadAt(GetU32(header + kOffFrameChunkOffset), f, kFrameChunkHeaderSize)) return false;
  if (!in.ReadAt(GetU32(f + 6), GetU32(f + 10), out)) {
    out->clear();
    return false;
  }
  return true;
}
