/*
 * Appends bytes to a new file while tracking the position and remembering the first failure. The
 * other write calls build on Bytes, PatchU32 excepted, and Commit turns the remembered state into
 * one result.
 */
#include "formats/speech_file_writer.h"

#include <cstring>

#include "audio/byte_reader.h"
#include "audio/riff_chunk.h"

bool C_SpeechFileWriter::Create(const char* path) {
  m_position = 0;
  m_failed = !path || !*path || !m_file.Create(path);
  return !m_failed;
}

void C_SpeechFileWriter::Bytes(const void* data, size_t count) {
  if (m_failed || !m_file.Stream()) {
    m_failed = true;
    return;
  }
  if (count == 0) return;
  if (!data || fwrite(data, 1, count, m_file.Stream()) != count) {
    m_failed = true;
    return;
  }
  m_position += count;
}

void C_SpeechFileWriter::Zeros(size_t count) {
  static const uint8_t kZeros[256] = {};
  // Writes in pieces of at most 256 bytes, so 600 zeros go out as 256, 256 and 88.
  while (count > 0 && !m_failed) {
    const size_t n = count < sizeof(kZeros) ? count : sizeof(kZeros);
    Bytes(kZeros, n);
    count -= n;
  }
}

void C_SpeechFileWriter::U16(uint16_t v) {
  uint8_t b[2];
  PutU16(b, v);
  Bytes(b, 2);
}

void C_SpeechFileWriter::U32(uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  Bytes(b, 4);
}

void C_SpeechFileWriter::PatchU32(uint64_t offset, uint32_t v) {
  // The four bytes must lie wholly inside what has been written; a patch cannot extend the file.
  if (m_failed || !m_file.Stream() || offset + 4 > m_position) {
    m_failed = true;
    return;
  }
  uint8_t b[4];
  PutU32(b, v);
  FILE* f = m_file.Stream();
  // The second seek returns to the end, or the next Bytes call would overwrite data after the
  // patch.
  if (!TnSeek(f, static_cast<int64_t>(offset)) || fwrite(b, 1, 4, f) != 4 ||
      !TnSeek(f, static_cast<int64_t>(m_position))) {
    m_failed = true;
  }
}

bool C_SpeechFileWriter::Commit() {
  if (m_failed || !m_file.Stream()) {
    m_file.Discard();
    return false;
  }
  return m_file.Commit();
}
