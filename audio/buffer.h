#pragma once
// A cursor over a memory block for the ADPCM block decoders: bytes, 16-bit
// little-endian words and nibbles. Every access is bounded by the block; one
// past the end reads 0, writes nothing, and marks the cursor failed for good.
#include <cstddef>
#include <cstdint>

class C_Buffer {
 public:
  C_Buffer(void* block, size_t size) : m_block(static_cast<uint8_t*>(block)), m_size(block ? size : 0) {}
  C_Buffer(const void* block, size_t size) : C_Buffer(const_cast<void*>(block), size) {}
  virtual ~C_Buffer() = default;

  // High half of the current byte first, then its low half, then the next byte.
  int GetHighNibble();
  // Low half first.
  int GetNibble();
  // High half first.
  void PutNibble(int value);
  int GetByte();
  void PutByte(int value);
  int GetWord();  // unsigned 16-bit
  void PutWord(int value);
  void Skip(size_t bytes);
  // Also returns to a byte boundary.
  void Seek(size_t position);

  size_t Position() const { return m_pos; }
  size_t Size() const { return m_size; }
  size_t Left() const { return m_pos < m_size ? m_size - m_pos : 0; }
  bool AtByteBoundary() const { return m_onBoundary != 0; }
  bool Failed() const { return m_failed; }

 private:
  uint8_t* m_block;
  size_t m_size;
  size_t m_pos = 0;
  int m_onBoundary = 1;
  bool m_failed = false;
};
