/*
 * Assembles Standard MIDI File bytes in memory and prints byte runs as hex text. Numbers go out
 * most significant byte first, and a whole file is one header followed by length-prefixed chunks
 * joined end to end. The header's fields are written as given, without being checked against what
 * follows, so a caller can also build files whose header disagrees with their content.
 */
#pragma once
// Byte builders for the MIDI tests: files are put together from the
// published layout, field by field.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace midi_test {

using Bytes = std::vector<uint8_t>;

inline void AppendBigU32(Bytes* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// The body stays six bytes whatever length says; division 96 ends it with 00 60.
inline Bytes Header(uint16_t format, uint16_t tracks, uint16_t division = 96, uint32_t length = 6) {
  Bytes b = {'M', 'T', 'h', 'd'};
  AppendBigU32(&b, length);
  for (uint16_t v : {format, tracks, division}) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  }
  return b;
}

// Exactly four characters of id are copied, so it must hold at least four.
inline Bytes Chunk(const Bytes& body, const char* id = "MTrk") {
  Bytes b(id, id + 4);
  AppendBigU32(&b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// A file of the given format with one chunk per track body.
inline Bytes File(uint16_t format, std::initializer_list<Bytes> bodies, uint16_t division = 96) {
  Bytes b = Header(format, static_cast<uint16_t>(bodies.size()), division);
  for (const Bytes& body : bodies) {
    const Bytes c = Chunk(body);
    b.insert(b.end(), c.begin(), c.end());
  }
  return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// The bytes 0x90 0x3C give "90 3C"; n of 0 gives an empty string.
inline std::string Hex(const uint8_t* p, size_t n) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}
inline std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }

}  // namespace midi_test
