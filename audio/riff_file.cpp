#include "audio/riff_file.h"

#include <cstring>

#include "audio/byte_reader.h"
#include "foundation/cu_string.h"
#include "platform/input_file.h"
#include "platform/sibling_file.h"

C_RiffFile::~C_RiffFile() { Close(); }

void C_RiffFile::Close() {
  // The chunks refer to the stream: they go first.
  m_chunks.RemoveAll();
  if (m_stream) fclose(m_stream);
  m_stream = nullptr;
}

int C_RiffFile::Open(const char* path, const char* form) {
  Close();
  if (!path || !form) return 0;
  m_stream = tn::OpenInputStream(path);
  if (!m_stream) return 0;
  uint8_t header[12];
  char riff[5] = {0}, type[5] = {0};
  if (fread(header, 1, 12, m_stream) != 12) {
    Close();
    return 0;
  }
  std::memcpy(riff, header, 4);
  std::memcpy(type, header + 8, 4);
  if (!EqualsNoCase(riff, "RIFF") || !EqualsNoCase(type, form)) {
    Close();
    return 0;
  }
  uint32_t size = GetU32(header + 4);
  // Streaming writers leave the size 0 or all ones: the chunks run to the end.
  const bool streamed = size == 0 || size == 0xFFFFFFFFu;
  if (streamed) size = 0xFFFFFFFFu;
  m_chunks.Read(m_stream, size < 4 ? 0 : size - 4, streamed);
  return 1;
}

int C_RiffFile::Write(const char* path, const char* form) {
  // A stream still open stays: chunks read from it may still load payloads.
  if (!path || !form) return 0;
  const uint64_t total = uint64_t{m_chunks.GetTotalSize()} + 4;
  if (total > 0xFFFFFFFFu) return 0;
  tn::C_SiblingFile out;
  if (!out.Create(path)) return 0;
  uint8_t header[12];
  std::memcpy(header, "RIFF", 4);
  PutU32(header + 4, static_cast<uint32_t>(total));
  std::memcpy(header + 8, form, 4);
  if (fwrite(header, 1, 12, out.Stream()) != 12 || !m_chunks.Write(out.Stream())) return 0;
  return out.Commit() ? 1 : 0;
}
