#pragma once
// Reading a speech file by ranges. The file's length is taken once on open;
// every read names its range and is refused, before anything is allocated,
// when the range does not lie inside the file.
#include <cstdint>
#include <cstdio>
#include <vector>

class C_SpeechFileReader {
 public:
  C_SpeechFileReader() = default;
  C_SpeechFileReader(const C_SpeechFileReader&) = delete;
  C_SpeechFileReader& operator=(const C_SpeechFileReader&) = delete;
  ~C_SpeechFileReader() { Close(); }

  bool Open(const char* path);
  void Close();
  uint64_t Length() const { return m_length; }
  // True when [offset, offset + count) lies inside the file.
  bool Holds(uint64_t offset, uint64_t count) const { return offset <= m_length && count <= m_length - offset; }
  // Reads exactly count bytes at offset; false for a range outside the file
  // or a short read.
  bool ReadAt(uint64_t offset, void* out, size_t count);
  bool ReadAt(uint64_t offset, size_t count, std::vector<uint8_t>* out);

 private:
  FILE* m_stream = nullptr;
  uint64_t m_length = 0;
};
