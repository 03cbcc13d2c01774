#pragma once
// An output file written whole or not at all (tn::C_SiblingFile): the bytes
// go to a new file beside the output, which replaces the output only when
// every write and the close succeeded; on any failure, or when the object
// goes away without Commit, that file is removed and an existing output
// stays as it was. A device or FIFO at the output is written into instead.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sibling_file.h"

class C_ResOutputFile {
 public:
  C_ResOutputFile() = default;
  C_ResOutputFile(const C_ResOutputFile&) = delete;
  C_ResOutputFile& operator=(const C_ResOutputFile&) = delete;
  ~C_ResOutputFile() { Discard(); }

  // false when the working file cannot be created for the path.
  bool Create(const char* path);
  // Writes are buffered; a failure sticks, and every later call fails too.
  bool Write(const void* data, size_t length);
  bool WriteText(const char* text);
  bool WriteByte(uint8_t value) { return Write(&value, 1); }
  // Flushes, closes and moves the file into place; false on any failure
  // (the partial file is removed).
  bool Commit();
  // The same; *error (when given) gets 0, or for a failure to create,
  // write or commit the file the system's error number (ENOENT when it gave
  // none).
  bool Commit(int* error);
  void Discard();

  bool Failed() const { return m_failed; }

 private:
  bool Flush();

  tn::C_SiblingFile m_file;
  std::string m_buffer;
  bool m_failed = false;
  int m_error = 0;
};

// True when both paths name one existing file (same device and inode).
bool IsSameFile(const char* a, const char* b);
