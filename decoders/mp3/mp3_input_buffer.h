#pragma once
// The 16 KB window onto an MP3 file through which the converter and the
// ID3v2 reader consume the stream.
#include <cstddef>
#include <cstdint>
#include <cstdio>

class C_Mp3InputBuffer {
 public:
  static constexpr size_t kSize = 16384;

  void Reset(std::FILE* file);
  // Moves the unconsumed bytes to the start and tops the buffer up from the
  // file; a read of no byte sets the end-of-file flag. False once at the end.
  bool Refill();
  void Consume(size_t count) {
    if (count > m_available) count = m_available;
    m_read += count;
    m_available -= count;
  }
  void ConsumeAll() { Consume(m_available); }

  const uint8_t* Data() const { return m_buffer + m_read; }
  size_t Available() const { return m_available; }
  bool AtEndOfFile() const { return m_endOfFile; }
  // The decoder advances the read position itself: these take its result.
  void SetPosition(const uint8_t* read, size_t available) {
    m_read = static_cast<size_t>(read - m_buffer);
    m_available = available;
  }
  std::FILE* File() const { return m_file; }

 private:
  std::FILE* m_file = nullptr;
  uint8_t m_buffer[kSize] = {};
  size_t m_read = 0;
  size_t m_available = 0;
  bool m_endOfFile = false;
};
