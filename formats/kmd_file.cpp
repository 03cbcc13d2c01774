/*
 * Converts between the packed frames on disk and the byte stream the MDPCM codec works on, where a
 * control byte comes before the codes of a frame. Bit 0 of a control chooses a long frame, and a
 * zero control ends the stream. The first control sits in the header and a later one in the last
 * group of the frame before it, so frames can only be walked from the start. ReadHeader counts
 * samples that way without decoding and keeps the header bytes that LoadSamples needs.
 * EncodeAndWrite does the reverse packing.
 */
#include "formats/kmd_file.h"

#include <cstring>
#include <vector>

#include "audio/byte_reader.h"
#include "codecs/mdpcm_enc_dec.h"
#include "formats/speech_file_reader.h"
#include "formats/speech_file_writer.h"
#include "formats/speech_samples.h"
#include "formats/src_file.h"

namespace {

constexpr int kGroupWords = 5;
constexpr int kGroupBytes = 2 * kGroupWords;
constexpr int kCodesPerGroup = 15;
// A long frame is four groups, a short one a single group: 4 * 16 = 64 values are 63 codes and a
// control.
constexpr int kLongGroups = 4;
// Stream bytes a frame adds after the control byte before it: its codes
// and the next control byte.
constexpr uint32_t kLongStreamBytes = C_KmdFile::kLongFrame + 1;
constexpr uint32_t kShortStreamBytes = C_KmdFile::kShortFrame + 1;

// Bit 4 is the sign and bits 3-0 the magnitude, so 0x13 is -3. Higher bits are ignored, which lets
// UnpackGroup pass a shifted word unmasked.
int8_t FromSignMagnitude(uint32_t field) {
  const int magnitude = static_cast<int>(field & 0x0F);
  return static_cast<int8_t>((field & 0x10) ? -magnitude : magnitude);
}

// The inverse for codes from -15 to 15: -3 becomes 0x13.
uint8_t ToSignMagnitude(int8_t code) {
  const int v = code;
  return static_cast<uint8_t>(v < 0 ? ((-v) & 0x0F) | 0x10 : v & 0x0F);
}

// One group of five words: 15 codes and the group's extra value.
void UnpackGroup(const uint8_t* bytes, int8_t codes[kCodesPerGroup], uint8_t* extra) {
  uint8_t value = 0;
  for (int w = 0; w < kGroupWords; ++w) {
    const uint32_t word = GetU16(bytes + 2 * w);
    // Codes lie in bits 15-11, 10-6 and 5-1: the word 0x1C82 holds 3, -2 and 1.
    codes[3 * w] = FromSignMagnitude(word >> 11);
    codes[3 * w + 1] = FromSignMagnitude(word >> 6);
    codes[3 * w + 2] = FromSignMagnitude(word >> 1);
    // Bit 0 of the five words builds the extra value from its top bit down: 1, 0, 0, 1, 0 give
    // 0x12.
    value = static_cast<uint8_t>(value | (word & 1) << (4 - w));
  }
  *extra = value;
}

void PackGroup(const uint8_t fields[kCodesPerGroup], uint8_t extra, std::vector<uint8_t>* out) {
  for (int w = 0; w < kGroupWords; ++w) {
    const uint32_t word = static_cast<uint32_t>(fields[3 * w] & 0x1F) << 11 |
                          static_cast<uint32_t>(fields[3 * w + 1] & 0x1F) << 6 |
                          static_cast<uint32_t>(fields[3 * w + 2] & 0x1F) << 1 | ((extra >> (4 - w)) & 1);
    out->push_back(static_cast<uint8_t>(word));
    out->push_back(static_cast<uint8_t>(word >> 8));
  }
}

}  // namespace

int C_KmdFile::ReadHeader(const char* path, int withData, int*, const char* tag) {
  uint8_t header[kHeaderSize];
  uint32_t fileLength = 0;
  if (!tag || !ReadFileHeader(path, header, kHeaderSize, &fileLength, nullptr)) return 0;
  if (std::memcmp(header, tag, 4) != 0 || GetU16(header + 6) != kHeaderSize || GetU16(header + 4) != 2) return 0;
  if (GetU16(header + 8) != 1) return 0;
  // Ten bytes in the file carry 16 counted codes: a count the file cannot
  // hold would size the load's buffer from nothing.
  const uint64_t codes = GetU32(header + 18);
  // Cross-multiplied to avoid rounding: 40 bytes after the header allow up to 64 codes.
  if (codes * kGroupBytes > (uint64_t{fileLength} - kHeaderSize) * 16) return 0;
  std::memcpy(m_header, header, kHeaderSize);
  m_subFormat = 1;
  m_displayPath = path;
  if (withData) {
    m_dataOffset = kHeaderSize;
    // The sample count: walk the frames by the kind bit each one carries
    // in its last word, to the end of the file.
    C_SpeechFileReader in;
    std::vector<uint8_t> data;
    if (!in.Open(path) || in.Length() < kHeaderSize ||
        !in.ReadAt(kHeaderSize, static_cast<size_t>(in.Length() - kHeaderSize), &data)) {
      return 0;
    }
    uint64_t samples = 0;
    int isLong = header[22] & 1;
    size_t pos = 0;
    for (;;) {
      // A long frame has 40 bytes and a short one 10; the last word starts two bytes before the
      // end, and its bit 0 is the lowest bit of the next control. A long frame followed by a short
      // one gives 63 + 15 = 78 samples.
      const size_t skip = isLong ? 38 : 8;
      if (pos + skip + 2 > data.size()) break;
      samples += isLong ? kLongFrame : kShortFrame;
      isLong = data[pos + skip] & 1;
      pos += skip + 2;
    }
    if (samples * 2 > 0xFFFFFFFFu) return 0;
    uint32_t rate = GetU16(header + 14);
    if (rate == 0) rate = kDefaultRate;
    EnsureWavData();
    m_data->SetFormat(rate, static_cast<uint32_t>(samples * 2), 1, 12, 16, 0);
  }
  return 1;
}

int C_KmdFile::Open(const char* path, int createData, int* flag) {
  if (!ReadHeader(path, createData, flag, "KMDM")) return 0;
  m_typeID = 4;
  return 1;
}

int C_KmdFile::LoadSamples(int) {
  if (!m_data) return 0;
  const uint32_t rate = m_data->GetWavInfo()->GetSampleRate();
  const uint32_t codeCount = GetU32(m_header + 18);
  C_SpeechFileReader in;
  if (!in.Open(m_displayPath.c_str())) return 0;
  std::vector<uint8_t> stream;
  try {
    // The header's count covers 64 or 16 bytes a frame, the next control included; the first
    // control comes on top.
    stream.assign(size_t{codeCount} + 2, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  stream[0] = m_header[22] & 0x1F;
  size_t used = 1;
  uint64_t samples = 0;
  uint64_t at = m_dataOffset;
  uint8_t control = stream[0];
  uint8_t group[kGroupBytes * kLongGroups];
  int8_t codes[kCodesPerGroup];
  // The frames end at a zero control, not at the end of the file; a stream without one stops at
  // the buffer check or a failed read.
  while (control != 0) {
    const bool isLong = control & 1;
    const uint32_t frameBytes = isLong ? kLongStreamBytes : kShortStreamBytes;
    // Frames beyond the header's count would run past the buffer.
    if (used + frameBytes > stream.size()) return 0;
    const int groups = isLong ? kLongGroups : 1;
    if (!in.ReadAt(at, group, static_cast<size_t>(groups) * kGroupBytes)) return 0;
    at += static_cast<uint64_t>(groups) * kGroupBytes;
    uint8_t extra = 0;
    for (int g = 0; g < groups; ++g) {
      UnpackGroup(group + g * kGroupBytes, codes, &extra);
      std::memcpy(&stream[used], codes, kCodesPerGroup);
      used += kCodesPerGroup;
      // The extra value of the first three groups of a long frame is a code;
      // the last group's is the next control byte.
      stream[used++] = g + 1 < groups ? static_cast<uint8_t>(FromSignMagnitude(extra)) : extra;
    }
    control = extra;
    samples += isLong ? kLongFrame : kShortFrame;
  }
  if (samples * 2 > 0xFFFFFFFFu) return 0;
  const uint32_t length = static_cast<uint32_t>(samples * 2);
  uint8_t* block = m_data->AllocData(length);
  if (!block && length) return 0;
  if (length) {
    C_MDPCMEncDec codec(1, 16);
    codec.Decode(kLongFrame, kShortFrame, stream.data(), static_cast<uint32_t>(used),
                 reinterpret_cast<uint16_t*>(block), static_cast<uint32_t>(samples), 2047, nullptr);
  }
  // Replaces the length that ReadHeader found by walking to the end of the file with the one
  // really decoded.
  m_data->SetFormat(rate, length, 1, 12, 16, 0);
  return 1;
}

int C_KmdFile::EncodeAndWrite(const char* path, const char* tag) {
  if (!m_data || !path || !tag) return 0;
  uint32_t rate = 0;
  std::vector<uint16_t> samples;
  if (!MonoSpeechWords(m_data, true, &rate, &samples)) return 0;
  if (samples.size() > C_MDPCMEncDec::kMaxCount) return 0;
  const uint32_t count = static_cast<uint32_t>(samples.size());
  TransformSamples(samples.data(), count);

  C_MDPCMEncDec codec(1, 16);
  const uint32_t size = codec.GetEncodedSize(kLongFrame, kShortFrame, count);
  if (size == 0) return 0;
  std::vector<uint8_t> stream(size, 0);
  const uint32_t bytes = codec.Encode(kLongFrame, kShortFrame, count, samples.data(), stream.data(), size, 0, 2047,
                                      nullptr);
  if (bytes == 0 || bytes > size) return 0;

  // The frames as packed groups; the first control byte goes to the header.
  std::vector<uint8_t> packed;
  uint64_t codeCount = 0;
  uint32_t pos = 1;
  // Reads past the encoder's output give 0, so a short last frame is filled up with zero codes and
  // its control becomes 0, the end mark.
  auto next = [&]() -> uint8_t { return pos < bytes ? stream[pos++] : 0; };
  uint8_t control = stream[0];
  uint8_t fields[kCodesPerGroup];
  while (control != 0 && pos < bytes) {
    const int groups = (control & 1) ? kLongGroups : 1;
    uint8_t extra = 0;
    for (int g = 0; g < groups; ++g) {
      for (int k = 0; k < kCodesPerGroup; ++k) fields[k] = ToSignMagnitude(static_cast<int8_t>(next()));
      // The fourth group of a long frame, or the only one of a short frame, carries the control,
      // which is masked but not turned into sign and magnitude.
      extra = g + 1 < groups ? ToSignMagnitude(static_cast<int8_t>(next())) : static_cast<uint8_t>(next() & 0x1F);
      PackGroup(fields, extra, &packed);
    }
    codeCount += groups == kLongGroups ? kLongStreamBytes : kShortStreamBytes;
    control = extra;
  }
  if (codeCount > 0xFFFFFFFFu) return 0;

  uint8_t header[kHeaderSize];
  C_SrcFile::PutSpeechHeader(header, tag, 2, kHeaderSize, 1, 5, rate, static_cast<uint32_t>(codeCount));
  PutU16(header + 22, stream[0]);

  C_SpeechFileWriter out;
  if (!out.Create(path)) return 0;
  out.Bytes(header, kHeaderSize);
  out.Bytes(packed.data(), packed.size());
  return out.Commit() ? 1 : 0;
}

int C_KmdFile::Save(const char* path) { return EncodeAndWrite(path, "KMDM"); }
