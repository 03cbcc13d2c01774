/*
 * Reads and lays out a speech container, written in the order header, frame data, preview words,
 * source words, commands, silences. ReadHeader checks the tags and that the ranges of frames,
 * samples and commands lie in the file; the other readers take the header it hands back and reopen
 * the file themselves. For writing, LayoutFor computes the offsets, FillHeader stores them, and
 * the Write functions emit chunks that must land exactly there. Silent stretches are pairs of
 * first and last frame, both inclusive.
 */
#include "formats/mpm_container.h"

#include <algorithm>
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
  // Both chunk heads keep a file offset at byte 6 and a count at byte 10; here it counts records,
  // in the frame chunk bytes.
  if (!in.Holds(GetU32(c + 6), uint64_t{GetU32(c + 10)} * kCommandRecordSize)) return false;

  uint8_t f[kFrameChunkHeaderSize];
  if (!in.ReadAt(GetU32(h + kOffFrameChunkOffset), f, kFrameChunkHeaderSize) || std::memcmp(f, "MFRM", 4) != 0 ||
      !in.Holds(GetU32(f + 6), GetU32(f + 10))) {
    return false;
  }
  // The preview is counted in words; the source is counted in frames and so is multiplied by the
  // channels: 1000 stereo frames take 4000 bytes.
  if (!in.Holds(GetU32(h + kOffPreviewOffset), uint64_t{GetU32(h + kOffPreviewCount)} * 2)) return false;
  const uint64_t sourceBytes = uint64_t{GetU32(h + kOffSourceCount)} * channels * 2;
  if (sourceBytes > 0xFFFFFFFFu || !in.Holds(GetU32(h + kOffSourceOffset), sourceBytes)) return false;

  // The caller's buffers change only once the checks have passed.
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
  // The rate comes from the data's format, so the samples must be read, or the format set, before
  // the commands.
  manager->SetSampleRate(data->GetWavInfo()->GetSampleRate());
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = records.data() + size_t{i} * kCommandRecordSize;
    // A record is the sample position in four bytes, then two single bytes. Events added before a
    // failure stay in the manager.
    if (!manager->AddEventAtSample(r[4], GetU32(r), nullptr, r[5])) return false;
  }

  // The "KSIL" chunk follows the records; a file without it keeps no list.
  uint8_t s[kSilenceHeaderSize];
  // The chunk is looked for by its place after the last record, not by the header's silence
  // offset, so a writer must leave no gap.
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
      // The list owns the segment once Add returns; until then the unique_ptr frees it if Add
      // throws.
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

void C_MpmContainer::FillHeader(uint8_t header[kHeaderSize], const S_HeaderFields& fields, uint32_t frameEnd,
                                uint32_t previewCount, uint32_t commandCount, I_WriteWavParam* param) {
  // Sections follow without gaps: frame data ending at 1000, 300 preview words and 400 mono frames
  // put the source at 1600 and the commands at 2400. The sums are 32-bit, so they hold only for a
  // file whose LayoutFor end fits 32 bits.
  const uint32_t sourceOffset = frameEnd + 2 * previewCount;
  const uint32_t commandOffset = sourceOffset + 2 * fields.frames * fields.channels;
  const uint32_t commandSize = kCommandHeaderSize + kCommandRecordSize * commandCount;
  std::memset(header, 0, kHeaderSize);
  std::memcpy(header, fields.tag, 4);
  PutU16(header + kOffVersion, kVersion);
  PutU16(header + kOffHeaderSize, kHeaderSize);
  PutU16(header + kOffChannels, fields.channels);
  header[kOffCodeBits] = fields.codeBits;
  PutU16(header + kOffRate, static_cast<uint16_t>(fields.rate));
  PutU16(header + kOffBandwidth, fields.bandwidth);
  PutU32(header + kOffSilenceOffset, commandOffset + commandSize);
  PutU32(header + kOffCommandOffset, commandOffset);
  PutU32(header + kOffCommandSize, commandSize);
  PutU32(header + kOffFrameChunkOffset, kHeaderSize);
  PutU32(header + kOffFrameChunkSize, frameEnd - kHeaderSize);
  PutU16(header + kOffSourceBits, fields.sampleBits);
  PutU32(header + kOffSourceOffset, sourceOffset);
  PutU32(header + kOffSourceCount, fields.frames);
  PutU16(header + kOffPreviewBits, fields.sampleBits);
  PutU32(header + kOffPreviewOffset, frameEnd);
  PutU32(header + kOffPreviewCount, previewCount);
  if (param && param->HasSilenceParams()) {
    uint32_t minLength = 0, threshold = 0;
    param->GetSilenceParams(&minLength, &threshold);
    // The field counts samples; the parameter is read as milliseconds here.
    const uint64_t samples = uint64_t{minLength} * fields.rate / 1000;
    // 50 ms at a rate of 8000 are 400 samples; larger values stop at 65535.
    PutU16(header + kOffSilenceThreshold, static_cast<uint16_t>(std::min<uint32_t>(threshold, 0xFFFF)));
    PutU16(header + kOffSilenceMinLength, static_cast<uint16_t>(std::min<uint64_t>(samples, 0xFFFF)));
  }
  PutU16(header + kOffVariant, fields.variant);
}

C_MpmContainer::S_Layout C_MpmContainer::LayoutFor(uint64_t streamBytes, uint64_t previewWords, uint64_t sourceWords,
                                                   uint64_t commands, uint64_t stretches) {
  // The sums stay exact beyond 4 GB, so a caller can compare end, the file's total size, with the
  // 32-bit limit of the header fields. sourceWords counts words, so a stereo frame counts twice.
  S_Layout l;
  l.frameEnd = kFrameDataOffset + streamBytes;
  l.sourceOffset = l.frameEnd + 2 * previewWords;
  l.commandOffset = l.sourceOffset + 2 * sourceWords;
  l.silenceOffset = l.commandOffset + kCommandHeaderSize + uint64_t{kCommandRecordSize} * commands;
  l.end = l.silenceOffset + kSilenceHeaderSize + uint64_t{kSilenceRecordSize} * stretches;
  return l;
}

// Keeps segments as they are, even overlapping or past the sound's end, and drops reversed ones;
// SilentStretches is the one that trims. No list gives an empty result and success, a null segment
// gives failure.
bool C_MpmContainer::CollectStretches(I_WavData* data, Stretches* out) {
  out->clear();
  I_SilenceList* silence = data->GetSilenceList();
  for (int i = 0; silence && i < silence->GetCount(); ++i) {
    I_SilenceSegment* segment = silence->GetAt(i);
    if (!segment) return false;
    if (segment->GetEnd() >= segment->GetStart()) out->emplace_back(segment->GetStart(), segment->GetEnd());
  }
  return true;
}

// Yields ascending, non-overlapping stretches inside the sound, with the earlier segment winning
// an overlap: in 100 frames, 10-30, 20-50 and 90-120 become 10-30, 31-50 and 90-99. A segment that
// ends before the cursor is dropped, so the list should be in order.
bool C_MpmContainer::SilentStretches(I_WavData* data, uint32_t frames, Stretches* out) {
  out->clear();
  I_SilenceList* list = data->GetSilenceList();
  uint32_t cursor = 0;
  for (int i = 0; list && i < list->GetCount(); ++i) {
    I_SilenceSegment* segment = list->GetAt(i);
    if (!segment) return false;
    uint32_t a = segment->GetStart(), b = segment->GetEnd();
    if (b < a || a >= frames) continue;
    // With 0 frames the test above has already skipped the segment, so frames - 1 cannot wrap.
    if (b >= frames) b = frames - 1;
    if (b < cursor) continue;
    a = std::max(a, cursor);
    out->emplace_back(a, b);
    cursor = b + 1;
  }
  return true;
}

void C_MpmContainer::WriteWords(C_SpeechFileWriter& out, const std::vector<uint16_t>& values) {
  uint8_t chunk[4096];
  size_t used = 0;
  for (size_t i = 0; i < values.size() && out.Ok(); ++i) {
    PutU16(chunk + used, values[i]);
    used += 2;
    // The chunk size is even, so whole words fill it exactly; the rest goes out after the loop.
    if (used == sizeof chunk) {
      out.Bytes(chunk, used);
      used = 0;
    }
  }
  out.Bytes(chunk, used);
}

void C_MpmContainer::WriteSilenceChunk(C_SpeechFileWriter& out, uint64_t silenceOffset, const Stretches& stretches) {
  out.Bytes("KSIL", 4);
  out.U16(kSilenceHeaderSize);
  out.U16(kSilenceRecordSize);
  // Offset and count land at bytes 8 and 12 of the chunk, where ReadCommandsAndSilences looks;
  // silenceOffset must be the place the chunk is really written at.
  out.U32(static_cast<uint32_t>(silenceOffset + kSilenceHeaderSize));
  out.U32(static_cast<uint32_t>(stretches.size()));
  for (const auto& [first, last] : stretches) {
    out.U32(first);
    out.U32(last);
  }
}
