#include "formats/clp_file.h"

#include <algorithm>
#include <cstdio>

#include "codecs/clp_vocoder.h"
#include "formats/vocoder_work_files.h"

namespace {

constexpr uint32_t kClpLongestWord = 1024;

}  // namespace

C_ClpFile::C_ClpFile(int typeId, const char* tag, int mode) : C_Pc8File(typeId, tag), m_mode(mode) {
  m_subFormatValue = 4;
  m_bitsPerCode = static_cast<uint8_t>(CodingMode());
  m_fixedVariantField = 6;
  m_speechAlignment = kClpFrameSamples;
  // The level of signed silence, for the preview of a silence before speech.
  m_startLevel = 0;
}

C_ClpFile::~C_ClpFile() = default;

int C_ClpFile::EncodeAndWrite() { return C_MpmFile::EncodeAndWrite(); }

int C_ClpFile::EncodeRawWithCommands(uint32_t first, uint32_t count) { return EncodeWithCommands(first, count); }

int C_ClpFile::EncodeWithCommands(uint32_t first, uint32_t count) {
  if (count == 0) return 1;
  // The stream may stand before the segment (a sample held back for a
  // command, a gap too short for a record): those samples are coded with it.
  const uint64_t start = std::min<uint64_t>(first, m_emitted);
  const uint64_t own = uint64_t{first} + count - start;
  if (start + own > m_frames) return 0;
  if (!BeginSegment(static_cast<uint32_t>(own))) return 0;
  const uint64_t align = std::max<uint32_t>(m_speechAlignment, 1);
  const uint64_t padded = (own + align - 1) / align * align;
  // The codec libraries count in ints.
  if (padded > 0x7FFFFFFF) return 0;
  const uint32_t n = static_cast<uint32_t>(padded);

  std::vector<int16_t> samples(n, 0);
  for (uint64_t k = 0; k < own; ++k) samples[k] = static_cast<int16_t>(m_samples[start + k]);
  const int32_t last = samples[own - 1];
  const int64_t pad = static_cast<int64_t>(padded - own);
  for (int64_t k = 1; k <= pad; ++k) samples[own - 1 + k] = static_cast<int16_t>(last - k * last / pad);

  C_VocoderWorkFiles work;
  if (!work.Create()) return 0;
  const int mode = CodingMode();
  if (!EncodeSamples(samples.data(), n, mode, work)) return 0;
  std::vector<int16_t> decoded(n, 0);
  if (DecodeSamples(work, mode, decoded.data(), n) == 0) return 0;

  // The events up to the segment's last frame ride on its frames; one the
  // stream has passed already goes on the first frame.
  const uint64_t lastMarked = std::min<uint64_t>(start + padded, m_frames) - 1;
  std::vector<S_ActionMark> marks;
  for (const S_Command* c : TakeCommands(lastMarked)) {
    marks.push_back({static_cast<uint32_t>(std::max<uint64_t>(c->position, start)), c->type, c->value});
  }
  BeginFrames();
  if (!PackFrames(work, mode, static_cast<uint32_t>(start), n, marks)) return 0;
  for (int16_t v : decoded) PutPreview(static_cast<uint16_t>(v));
  m_emitted = start + padded;
  m_state[0] = static_cast<uint16_t>(decoded.back());
  return m_failed ? 0 : 1;
}

int C_ClpFile::EncodeSamples(const int16_t* samples, uint32_t count, int mode, C_VocoderWorkFiles& work) {
  return ClpEncodeToFile(samples, count, mode, work.Coded());
}

uint32_t C_ClpFile::DecodeSamples(C_VocoderWorkFiles& work, int mode, int16_t* out, uint32_t count) {
  return ClpDecodeFromFile(work.Coded(), mode, out, count) == 1 ? count : 0;
}

int C_ClpFile::PackFrames(C_VocoderWorkFiles& work, int mode, uint32_t start, uint32_t count,
                          const std::vector<S_ActionMark>& marks) {
  C_ClpMarkPacker packer;
  if (!packer.PackFiles(work.Coded(), work.Packed(), mode, start, marks.data(), static_cast<int>(marks.size()))) {
    return 0;
  }
  return AppendFile(work.Packed());
}

int C_ClpFile::AppendFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) m_stream.insert(m_stream.end(), buffer, buffer + got);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok ? 1 : 0;
}

uint32_t C_ClpFile::WriteFrameMarker(int kind, uint32_t length, const S_Command* command) {
  if (length == 0) {
    if (!command) return 0;
    length = 1;  // a command needs a run to end
  }
  uint32_t rest = length;
  while (rest > kClpLongestWord) {
    PutU16(0x8000);
    rest -= kClpLongestWord;
  }
  uint16_t word = static_cast<uint16_t>(0x8000 | (rest & 0x3FF));  // 1024 is written as 0
  if (command) word |= 0x0400;
  PutU16(word);
  if (command) PutU16(static_cast<uint16_t>((command->value & 0x3F) << 8 | command->type));
  return length;
}
