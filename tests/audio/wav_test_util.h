#pragma once
// Builds RIFF WAVE bytes by hand, field by field, so the tests do not lean on
// the writer under test; and a few helpers around the file objects.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "tests/support/test_support.h"

namespace wav_test {

using Bytes = std::vector<uint8_t>;

inline void U16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Id(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}
inline void Append(Bytes& b, const Bytes& more) {
  b.reserve(b.size() + more.size());
  for (uint8_t x : more) b.push_back(x);
}

// One chunk; pad adds the zero byte after an odd size.
inline Bytes Chunk(const char* id, const Bytes& payload, bool pad = true, int64_t declared = -1) {
  Bytes b;
  Id(b, id);
  U32(b, declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(payload.size()));
  Append(b, payload);
  if (pad && (payload.size() & 1)) b.push_back(0);
  return b;
}

inline Bytes Riff(const Bytes& chunks, const char* riff = "RIFF", const char* form = "WAVE", int64_t declared = -1) {
  Bytes b;
  Id(b, riff);
  U32(b, declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(chunks.size() + 4));
  Id(b, form);
  Append(b, chunks);
  return b;
}

inline Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits) {
  Bytes b;
  U16(b, tag);
  U16(b, channels);
  U32(b, rate);
  U32(b, rate * blockAlign);
  U16(b, blockAlign);
  U16(b, bits);
  return b;
}

inline Bytes Pcm16(const std::vector<int16_t>& samples) {
  Bytes b;
  for (int16_t s : samples) U16(b, static_cast<uint16_t>(s));
  return b;
}

inline Bytes SimpleWav16(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate) {
  Bytes chunks = Chunk("fmt ", Fmt(1, channels, rate, 2 * channels, 16));
  Append(chunks, Chunk("data", Pcm16(samples)));
  return Riff(chunks);
}

// A file object opened and loaded from the path; null when that fails.
inline C_WavFile* Load(const std::string& path) {
  auto* file = new C_WavFile;
  if (!file->OpenAndLoad(path.c_str(), 0)) {
    file->Release();
    return nullptr;
  }
  return file;
}

inline std::vector<int32_t> Values(I_WavData* data) {
  std::vector<int32_t> out;
  C_WavData* d = static_cast<C_WavData*>(data);
  const S_PcmLayout l = d->Layout();
  for (size_t i = 0; i < l.SampleCount(); ++i) out.push_back(l.Decode(l.ReadRaw(i)));
  return out;
}

// Reads a raw 16-bit little-endian file.
inline std::vector<int32_t> ReadRaw16(const std::string& path) {
  const Bytes b = tn_test::ReadFileBytes(path);
  std::vector<int32_t> out;
  for (size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
  return out;
}

}  // namespace wav_test
