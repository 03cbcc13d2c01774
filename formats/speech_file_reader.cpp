#include "formats/speech_file_reader.h"

#include <cstdint>
#include <new>

#include "audio/riff_chunk.h"
#include "platform/input_file.h"

bool C_SpeechFileReader::Open(const char* path) {
  Close();
  if (!path) return false;
  m_stream = tn::OpenInputStream(path);
  if (!m_stream) return false;
  const int64_t length = TnFileLength(m_stream);
  if (length < 0) {
    Close();
    return false;
  }
  m_length = static_cast<uint64_t>(length);
  return true;
}

void C_SpeechFileReader::Close() {
  if (m_stream) fclose(m_stream);
  m_stream = nullptr;
  m_length = 0;
}

bool C_SpeechFileReader::ReadAt(uint64_t offset, void* out, size_t count) {
  if (!m_stream || !Holds(offset, count) || (count && !out)) return false;
  if (count == 0) return true;
  if (offset > static_cast<uint64_t>(INT64_MAX) || !TnSeek(m_stream, static_cast<int64_t>(offset))) return false;
  return fread(out, 1, count, m_stream) == count;
}

bool C_SpeechFileReader::ReadAt(uint64_t offset, size_t count, std::vector<uint8_t>* out) {
  if (!out || !Holds(offset, count)) return false;
  try {
    out->resize(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The vector already has its new size here, so after a failed read its contents must not be
  // used.
  return ReadAt(offset, out->data(), count);
}
