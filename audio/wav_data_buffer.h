#pragma once
// The sample block of a C_WavData and the reading and writing of one sample
// in any supported container, with a cursor that walks one channel.
#include <cstddef>
#include <cstdint>

#include "audio/pcm_layout.h"
#include "audio/wav_info.h"

class I_WavDataBufferIterator {
 public:
  virtual void Seek(uint32_t frame) = 0;         // 0
  virtual int MoveNext() = 0;                    // 1
  virtual int MovePrev() = 0;                    // 2
  virtual int32_t GetValue() = 0;                // 3
  virtual void SetValue(int32_t value) = 0;      // 4
  virtual ~I_WavDataBufferIterator() = default;  // 5
};

class I_WavDataBuffer {
 public:
  virtual int32_t GetSample(uint32_t frame, uint32_t channel) = 0;                          // 0
  virtual void SetSample(uint32_t frame, int32_t value, uint32_t channel) = 0;              // 1
  virtual int32_t GetPeak(uint32_t firstFrame, uint32_t lastFrame, uint32_t firstChannel,
                          uint32_t lastChannel) = 0;                                        // 2
  virtual I_WavDataBufferIterator* CreateIterator(uint32_t frame, uint32_t channel) = 0;    // 3
  virtual ~I_WavDataBuffer() = default;                                                     // 4
};

class C_WavDataBuffer;

class C_WavDataBufferIterator : public I_WavDataBufferIterator {
 public:
  C_WavDataBufferIterator(C_WavDataBuffer* buffer, uint32_t frame, uint32_t channel);

  void Seek(uint32_t frame) override;
  int MoveNext() override;
  int MovePrev() override;
  int32_t GetValue() override;
  // Clamps to the valid range, unlike SetSample.
  void SetValue(int32_t value) override;
  ~C_WavDataBufferIterator() override = default;

 private:
  // The bytes of the current sample, false when they lie outside the block.
  bool At(uint8_t** at) const;

  C_WavDataBuffer* m_buffer;
  // A byte offset into the block rather than an address, so that a block
  // replaced under the cursor is never touched through a stale pointer.
  int64_t m_position = 0;
  uint32_t m_channels = 0;
  uint32_t m_channel = 0;
  uint16_t m_containerBits = 0;
  int32_t m_step = 0;
  uint32_t m_signBit = 0;
  int32_t m_extMask = 0;
  uint32_t m_valueMask = 0;
  int32_t m_signed = 1;
  uint32_t m_containerMask = 0;
  int32_t m_maxValue = 0;
  int32_t m_minValue = 0;
};

class C_WavDataBuffer : public I_WavDataBuffer {
 public:
  C_WavDataBuffer() = default;
  C_WavDataBuffer(const C_WavDataBuffer&) = delete;
  C_WavDataBuffer& operator=(const C_WavDataBuffer&) = delete;

  int32_t GetSample(uint32_t frame, uint32_t channel) override;
  void SetSample(uint32_t frame, int32_t value, uint32_t channel) override;
  int32_t GetPeak(uint32_t firstFrame, uint32_t lastFrame, uint32_t firstChannel, uint32_t lastChannel) override;
  I_WavDataBufferIterator* CreateIterator(uint32_t frame, uint32_t channel) override;
  ~C_WavDataBuffer() override;

  // A new owned, zero-filled block; false (nothing changed) when memory runs out.
  bool Alloc(size_t bytes);
  // A new owned copy of the bytes; false (nothing changed) when memory runs out.
  bool CopyIn(const void* source, size_t bytes);
  // Takes over an owned block (allocated with new[]).
  void AdoptBlock(uint8_t* block, size_t bytes);
  // Borrows a block of someone else; it is never freed here.
  void AttachBlock(void* block, size_t bytes);
  // Gives back a borrowed block; null (nothing changed) when the block is owned.
  void* DetachBlock();
  // Binds the format again: recomputes the cached container bits, sign and masks.
  void SetFormat(I_WavInfo* format);

  uint8_t* Block() const { return m_block; }
  size_t BlockBytes() const { return m_blockBytes; }
  bool IsBorrowed() const { return m_borrowed != 0; }
  I_WavInfo* Format() const { return m_format; }
  // The layout as bound, limited to what the block holds.
  S_PcmLayout Layout() const;

 private:
  friend class C_WavDataBufferIterator;
  void FreeBlock();

  uint32_t m_signBit = 0;
  int32_t m_extMask = 0;
  uint32_t m_valueMask = 0;
  uint8_t* m_block = nullptr;
  int32_t m_borrowed = 0;
  I_WavInfo* m_format = nullptr;
  uint16_t m_containerBits = 0;
  int32_t m_signed = 1;
  C_WavDataBufferIterator* m_iterator = nullptr;
  size_t m_blockBytes = 0;
  uint16_t m_validBits = 0;
};
