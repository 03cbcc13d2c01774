/*
 * Moves one cursor through the block by nibble, byte or word. m_onBoundary is 1 at the start of a
 * byte and 0 once its first half is used; the second half then advances m_pos. Byte and word calls
 * leave that flag alone, so complete a nibble pair, or Seek, before using them.
 */
#include "audio/buffer.h"

int C_Buffer::GetHighNibble() {
  if (m_pos >= m_size) {
    m_failed = true;
    return 0;
  }
  // The byte 0xA5 gives 0xA, then 0x5; GetNibble gives them the other way round.
  if (m_onBoundary) {
    m_onBoundary = 0;
    return m_block[m_pos] >> 4;
  }
  m_onBoundary = 1;
  return m_block[m_pos++] & 0x0F;
}

int C_Buffer::GetNibble() {
  if (m_pos >= m_size) {
    m_failed = true;
    return 0;
  }
  if (m_onBoundary) {
    m_onBoundary = 0;
    return m_block[m_pos] & 0x0F;
  }
  m_onBoundary = 1;
  return m_block[m_pos++] >> 4;
}

void C_Buffer::PutNibble(int value) {
  if (m_pos >= m_size) {
    m_failed = true;
    return;
  }
  if (m_onBoundary) {
    m_onBoundary = 0;
    m_block[m_pos] = static_cast<uint8_t>((m_block[m_pos] & 0x0F) | (value & 0x0F) << 4);
    return;
  }
  m_onBoundary = 1;
  m_block[m_pos] = static_cast<uint8_t>((m_block[m_pos] & 0xF0) | (value & 0x0F));
  ++m_pos;
}

int C_Buffer::GetByte() {
  if (m_pos >= m_size) {
    m_failed = true;
    return 0;
  }
  return m_block[m_pos++];
}

void C_Buffer::PutByte(int value) {
  if (m_pos >= m_size) {
    m_failed = true;
    return;
  }
  m_block[m_pos++] = static_cast<uint8_t>(value);
}

int C_Buffer::GetWord() {
  // The size test comes first because m_size - 2 would wrap on a smaller block. A single byte left
  // is not read: the cursor goes to the end.
  if (m_size < 2 || m_pos > m_size - 2) {
    m_failed = true;
    m_pos = m_size;
    return 0;
  }
  const int v = m_block[m_pos] | m_block[m_pos + 1] << 8;
  m_pos += 2;
  return v;
}

void C_Buffer::PutWord(int value) {
  if (m_size < 2 || m_pos > m_size - 2) {
    m_failed = true;
    m_pos = m_size;
    return;
  }
  m_block[m_pos] = static_cast<uint8_t>(value);
  m_block[m_pos + 1] = static_cast<uint8_t>(value >> 8);
  m_pos += 2;
}

void C_Buffer::Skip(size_t bytes) {
  // Comparing with what is left avoids a sum that could wrap.
  if (bytes > Left()) {
    m_failed = true;
    m_pos = m_size;
    return;
  }
  m_pos += bytes;
}

void C_Buffer::Seek(size_t position) {
  m_onBoundary = 1;
  if (position > m_size) {
    m_failed = true;
    m_pos = m_size;
    return;
  }
  m_pos = position;
}
