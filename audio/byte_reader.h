#pragma once
// The one bounded reader for bytes that came from a file. Every read checks
// what is left; a read past the end yields zeros and marks the reader failed
// for good, so a parser checks Ok() once per section instead of per field.
#include <cstddef>
#include <cstdint>
#include <cstring>

class C_ByteReader {
 public:
  C_ByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}

  bool Ok() const { return !m_failed; }
  size_t Position() const { return m_pos; }
  size_t Left() const { return m_size - m_pos; }
  bool Has(size_t count) const { return !m_failed && count <= Left(); }

  uint8_t U8() {
    if (!Take(1)) return 0;
    return m_data[m_pos - 1];
  }
  uint16_t U16() {
    if (!Take(2)) return 0;
    const uint8_t* p = m_data + m_pos - 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() {
    if (!Take(4)) return 0;
    const uint8_t* p = m_data + m_pos - 4;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
  // Copies count bytes; zero-fills the destination when they are not there.
  bool Bytes(void* out, size_t count) {
    if (!Take(count)) {
      if (out && count) std::memset(out, 0, count);
      return false;
    }
    if (count) std::memcpy(out, m_data + m_pos - count, count);
    return true;
  }
  // A view of the next count bytes, or null (and failed) when they are not there.
  const uint8_t* View(size_t count) {
    if (!Take(count)) return nullptr;
    return m_data + m_pos - count;
  }
  bool Skip(size_t count) { return Take(count); }
  // Moves to an absolute position inside the bytes.
  bool Seek(size_t position) {
    if (m_failed || position > m_size) {
      m_failed = true;
      return false;
    }
    m_pos = position;
    return true;
  }

 private:
  bool Take(size_t count) {
    if (m_failed || count > Left()) {
      m_failed = true;
      return false;
    }
    m_pos += count;
    return true;
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  bool m_failed = false;
};

// Little-endian stores into a byte block the caller has sized.
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
