#pragma once
// Writing a speech file whole or not at all. The bytes go to a new file
// beside the target (tn::C_SiblingFile); Commit renames it over the target
// only when every write, the flush and the close succeeded. A writer that is
// not committed removes its file again, so a failed save leaves nothing.
// Failures are sticky: a save writes its parts and checks once at the end.
#include <cstdint>
#include <cstdio>

#include "platform/sibling_file.h"

class C_SpeechFileWriter {
 public:
  bool Create(const char* path);
  bool Ok() const { return !m_failed && m_file.Stream(); }
  uint64_t Position() const { return m_position; }

  void Bytes(const void* data, size_t count);
  void Zeros(size_t count);
  void U8(uint8_t v) { Bytes(&v, 1); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  // Overwrites four bytes already written, then goes back to the end.
  void PatchU32(uint64_t offset, uint32_t v);

  bool Commit();
  void Discard() { m_file.Discard(); }

 private:
  tn::C_SiblingFile m_file;
  uint64_t m_position = 0;
  bool m_failed = false;
};
