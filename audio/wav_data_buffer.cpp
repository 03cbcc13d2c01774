/*
 * Holds one block of interleaved PCM bytes, owned or borrowed, and reads and writes single samples
 * in it. Alloc, CopyIn and AttachBlock prepare the new block first and then release the old one
 * through FreeBlock. Direct sample access and GetPeak build a fresh layout per call from the
 * block, the bound format and the depths cached by SetFormat. A cursor copies masks and step when
 * it is created but looks up the block through the buffer on each access, so it follows a new
 * block, while a new format needs a new cursor.
 */
#include "audio/wav_data_buffer.h"

#include <cstdint>
#include <cstring>
#include <new>

// ---- C_WavDataBuffer ----

C_WavDataBuffer::~C_WavDataBuffer() {
  FreeBlock();
  delete m_iterator;
}

// A borrowed block is only forgotten, an owned one is deleted. The flag goes back to owned, which
// is harmless with a null block because deleting null does nothing.
void C_WavDataBuffer::FreeBlock() {
  if (!m_borrowed) delete[] m_block;
  m_block = nullptr;
  m_blockBytes = 0;
  m_borrowed = 0;
}

// Zero bytes succeed and leave the buffer without a block.
bool C_WavDataBuffer::Alloc(size_t bytes) {
  uint8_t* block = nullptr;
  if (bytes != 0) {
    block = new (std::nothrow) uint8_t[bytes]();
    if (!block) return false;
  }
  AdoptBlock(block, bytes);
  return true;
}

bool C_WavDataBuffer::CopyIn(const void* source, size_t bytes) {
  if (bytes != 0 && !source) return false;
  uint8_t* block = nullptr;
  if (bytes != 0) {
    block = new (std::nothrow) uint8_t[bytes];
    if (!block) return false;
    // The source may be our own block: copy before the old one goes.
    std::memcpy(block, source, bytes);
  }
  AdoptBlock(block, bytes);
  return true;
}

// FreeBlock runs first, so the block passed in must not be the owned one already held here.
void C_WavDataBuffer::AdoptBlock(uint8_t* block, size_t bytes) {
  FreeBlock();
  m_block = block;
  m_blockBytes = block ? bytes : 0;
  m_borrowed = 0;
}

void C_WavDataBuffer::AttachBlock(void* block, size_t bytes) {
  FreeBlock();
  m_block = static_cast<uint8_t*>(block);
  m_blockBytes = block ? bytes : 0;
  m_borrowed = block ? 1 : 0;
}

void* C_WavDataBuffer::DetachBlock() {
  if (!m_borrowed) return nullptr;
  void* block = m_block;
  m_block = nullptr;
  m_blockBytes = 0;
  m_borrowed = 0;
  return block;
}

void C_WavDataBuffer::SetFormat(I_WavInfo* format) {
  m_format = format;
  // Without a format the depths are 0 and samples count as signed. These are copies: if the format
  // object changes its depths later, SetFormat has to run again before Layout sees them.
  m_containerBits = format ? format->GetContainerBits() : 0;
  m_validBits = format ? format->GetValidBits() : 0;
  m_signed = format ? format->IsSigned() : 1;
  // Only the sign bit and value mask are wanted here, so no block, one channel and no frames are
  // enough.
  const S_PcmLayout l = S_PcmLayout::Make(nullptr, 0, m_validBits, m_containerBits, 1, m_signed, 0);
  m_signBit = l.signBit;
  m_extMask = static_cast<int32_t>(~l.valueMask);
  m_valueMask = l.valueMask;
}

S_PcmLayout C_WavDataBuffer::Layout() const {
  const unsigned channels = m_format ? m_format->GetChannels() : 0;
  const size_t frames = m_format ? m_format->GetFrameCount() : 0;
  return S_PcmLayout::Make(m_block, m_blockBytes, m_validBits, m_containerBits, channels, m_signed, frames);
}

int32_t C_WavDataBuffer::GetSample(uint32_t frame, uint32_t channel) {
  const S_PcmLayout l = Layout();
  // Samples are interleaved: frame 3, channel 1 of stereo data is index 3 * 2 + 1 = 7. The cast
  // widens the frame number before the multiplication.
  return l.Decode(l.ReadRaw(static_cast<size_t>(frame) * l.channels + channel));
}

void C_WavDataBuffer::SetSample(uint32_t frame, int32_t value, uint32_t channel) {
  const S_PcmLayout l = Layout();
  l.WriteRaw(static_cast<size_t>(frame) * l.channels + channel, l.Encode(value));
}

// Returns the largest magnitude in the inclusive ranges, or -1 without a format or when a last
// index is out of range. A first index above its last one gives an empty range and a peak of 0.
int32_t C_WavDataBuffer::GetPeak(uint32_t firstFrame, uint32_t lastFrame, uint32_t firstChannel,
                                 uint32_t lastChannel) {
  if (!m_format) return -1;
  // Frames the block does not hold do not exist.
  const S_PcmLayout l = Layout();
  if (lastFrame >= l.frames || lastChannel >= l.channels) return -1;
  int64_t peak = 0;
  for (size_t f = firstFrame; f <= lastFrame; ++f) {
    for (unsigned c = firstChannel; c <= lastChannel; ++c) {
      // 64 bits, because negating -2^31 would overflow an int32_t.
      int64_t v = l.Get(f, c);
      if (v < 0) v = -v;
      if (v > peak) peak = v;
    }
  }
  // -2^31 of 32-bit data has no positive 32-bit magnitude.
  return peak > INT32_MAX ? INT32_MAX : static_cast<int32_t>(peak);
}

// The buffer owns its single cursor: a second call deletes the first one, so callers must neither
// keep the old pointer nor delete the new one. Null when memory runs out.
I_WavDataBufferIterator* C_WavDataBuffer::CreateIterator(uint32_t frame, uint32_t channel) {
  delete m_iterator;
  m_iterator = new (std::nothrow) C_WavDataBufferIterator(this, frame, channel);
  return m_iterator;
}

// ---- C_WavDataBufferIterator ----

C_WavDataBufferIterator::C_WavDataBufferIterator(C_WavDataBuffer* buffer, uint32_t frame, uint32_t channel)
    : m_buffer(buffer), m_channel(channel) {
  const S_PcmLayout l = buffer->Layout();
  m_channels = l.channels;
  m_containerBits = buffer->m_containerBits;
  // Bytes from one sample to the next of the same channel: 16-bit stereo gives 2 * 2 = 4.
  m_step = static_cast<int32_t>(l.bytes * l.channels);
  m_signBit = buffer->m_signBit;
  m_extMask = buffer->m_extMask;
  m_valueMask = buffer->m_valueMask;
  m_signed = buffer->m_signed;
  m_containerMask = l.bytes == 1 ? 0xFFu : l.bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  m_maxValue = l.maxValue;
  m_minValue = l.minValue;
  // Has to come last, since Seek needs the channel count and container bits set above.
  Seek(frame);
}

bool C_WavDataBufferIterator::At(uint8_t** at) const {
  const int64_t bytes = (m_containerBits + 7) / 8;
  if (m_containerBits != 8 && m_containerBits != 16 && m_containerBits != 32) return false;
  // The whole sample has to fit, not just its first byte. MovePrev can take the position below
  // zero, which is tested before the cast to unsigned.
  if (m_position < 0 || static_cast<uint64_t>(m_position + bytes) > m_buffer->m_blockBytes) return false;
  *at = m_buffer->m_block + m_position;
  return true;
}

void C_WavDataBufferIterator::Seek(uint32_t frame) {
  const int64_t bytes = (m_containerBits + 7) / 8;
  // Channel 1 of frame 10 in 16-bit stereo lies at (1 + 10 * 2) * 2 = 42.
  m_position = (static_cast<int64_t>(m_channel) + static_cast<int64_t>(frame) * m_channels) * bytes;
}

// Moves without looking at the block's end. Outside the block GetValue gives 0 and SetValue does
// nothing, so the caller has to count frames itself.
int C_WavDataBufferIterator::MoveNext() {
  m_position += m_step;
  return m_step;
}

// The returned step is positive here too, although the cursor moves back.
int C_WavDataBufferIterator::MovePrev() {
  m_position -= m_step;
  return m_step;
}

int32_t C_WavDataBufferIterator::GetValue() {
  uint8_t* p = nullptr;
  if (!At(&p)) return 0;
  uint32_t raw = p[0];
  if (m_containerBits >= 16) raw |= static_cast<uint32_t>(p[1]) << 8;
  if (m_containerBits == 32) raw |= static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  const uint32_t v = raw & m_valueMask;
  // Sign extension: with value mask 0xFFFF and sign bit 0x8000, raw 0xFFFE gains the upper 16 bits
  // and becomes -2.
  if (m_signed) return static_cast<int32_t>((v & m_signBit) ? (v | static_cast<uint32_t>(m_extMask)) : v);
  // Unsigned data is centred on the sign bit: with sign bit 0x80, raw 0x80 is 0 and raw 0 is -128.
  return static_cast<int32_t>(static_cast<int64_t>(v) - m_signBit);
}

void C_WavDataBufferIterator::SetValue(int32_t value) {
  uint8_t* p = nullptr;
  if (!At(&p)) return;
  if (value > m_maxValue) value = m_maxValue;
  if (value < m_minValue) value = m_minValue;
  const uint32_t v = static_cast<uint32_t>(value);
  // The reverse of GetValue: with sign bit 0x80, unsigned data stores -128 as 0, the addition
  // wrapping modulo 2^32.
  const uint32_t raw = (m_signed ? (v & m_valueMask) : v + m_signBit) & m_containerMask;
  p[0] = static_cast<uint8_t>(raw);
  if (m_containerBits >= 16) p[1] = static_cast<uint8_t>(raw >> 8);
  if (m_containerBits == 32) {
    p[2] = static_cast<uint8_t>(raw >> 16);
    p[3] = static_cast<uint8_t>(raw >> 24);
  }
}
