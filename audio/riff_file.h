#pragma once
// A RIFF file: the 12-byte header and its top-level chunk list. A file opened
// for reading keeps its stream open while its chunks load their payloads.
#include <cstdio>

#include "audio/riff_chunk.h"

class C_RiffFile {
 public:
  C_RiffFile() = default;
  C_RiffFile(const C_RiffFile&) = delete;
  C_RiffFile& operator=(const C_RiffFile&) = delete;
  virtual ~C_RiffFile();

  // Reads "RIFF", the size and the form type (both ids ignoring case) and the
  // chunks; 1 on success, 0 otherwise (the stream is closed then).
  int Open(const char* path, const char* form);
  // Writes the header and every chunk. The file appears under the path only
  // when it was written whole: it is written under a new name beside the path
  // and then renamed into place, so a failure leaves what was there before.
  int Write(const char* path, const char* form);

  C_RiffChunkList& Chunks() { return m_chunks; }
  void Close();

 private:
  FILE* m_stream = nullptr;
  C_RiffChunkList m_chunks;
};
