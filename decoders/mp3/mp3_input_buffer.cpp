/*
 * Slides a fixed window along a file that it never closes; a refill moves the bytes, so pointers
 * taken from Data() go stale.
 */
#include "decoders/mp3/mp3_input_buffer.h"

#include <cstring>

void C_Mp3InputBuffer::Reset(std::FILE* file) {
  m_file = file;
  m_read = 0;
  m_available = 0;
  m_endOfFile = false;
}

bool C_Mp3InputBuffer::Refill() {
  if (m_endOfFile || !m_file) return false;
  if (m_available) std::memmove(m_buffer, m_buffer + m_read, m_available);
  m_read = 0;
  const size_t want = kSize - m_available;
  const size_t got = want ? std::fread(m_buffer + m_available, 1, want, m_file) : 0;
  if (got < want) std::memset(m_buffer + m_available + got, 0, want - got);
  m_available += got;
  // A full window asks for nothing, which must not count as the end.
  if (want && got == 0) m_endOfFile = true;
  return got > 0;
}
