#pragma once
#include <cstdint>

#include "codecs/mdpcm_enc_dec.h"

class I_ProgressCallback;

// MDPCM without control bytes: every sample is a byte pair (table entry
// 0..15, signed code), in frames of up to 64 samples that each pick their
// entry from their largest sample-to-sample change. The number of pairs is the
// number of samples. Samples are unsigned 12-bit values (silence 2048).
//
// With fade-out the last frame is faded to silence and the stream closes on
// the level 2048 (WriteTail); the resource converter's build closes the
// frame itself with a shorter ramp instead.
class C_MdpcmCodecFreeFrameSize {
 public:
  static constexpr int kMaxFrameLength = 64;
  static constexpr uint32_t kMaxCount = 1u << 28;
  // Bounds each closing loop; a reachable level needs far fewer steps.
  static constexpr int kMaxTailSteps = 32;

  C_MdpcmCodecFreeFrameSize();
  virtual ~C_MdpcmCodecFreeFrameSize();
  C_MdpcmCodecFreeFrameSize(const C_MdpcmCodecFreeFrameSize&) = delete;
  C_MdpcmCodecFreeFrameSize& operator=(const C_MdpcmCodecFreeFrameSize&) = delete;

  // Codes `count` samples; returns the bytes written, or 0 when `outCapacity`
  // is below GetEncodedBufferSize(count).
  virtual uint32_t Encode(uint32_t count, const uint16_t* samples, uint8_t* out, uint32_t outCapacity, int startLevel,
                          int fadeOut, I_ProgressCallback* sink);
  // Decodes pairs until `byteLength` is used up, `out` is full or a pair names
  // no table entry; returns the samples written.
  uint32_t Decode(const uint8_t* data, uint32_t byteLength, uint16_t* out, uint32_t outCapacity, int startLevel,
                  I_ProgressCallback* sink);

  int ChooseFrameLength(uint32_t remaining) const;
  int QuantizeDifference(int value, int level, int step) const;
  // Writes the closing pairs that take `level` to 2048 into `out`; returns the
  // pairs written (0 when they do not fit).
  uint32_t WriteTail(uint8_t* out, uint32_t outCapacity, int level);

  // Bytes to reserve for coding n samples, and for decoding n bytes of pairs.
  static uint32_t GetEncodedBufferSize(uint32_t n) { return (n & 1) ? 2 * n + 66 : 2 * n + 64; }
  static uint32_t GetDecodedBufferSize(uint32_t n) { return (n & 1) ? n + 33 : n + 32; }

  const S_MdpcmTableEntry* GetTable() const { return m_table; }
  // 16 entries and the pair (2048, 0) that follows them and is never addressed.
  static const S_MdpcmTableEntry kTable[17];

 protected:
  // Appends pairs to the caller's buffer; fails (and stops writing) when full.
  class C_PairWriter {
   public:
    C_PairWriter(uint8_t* out, uint32_t capacity) : m_out(out), m_capacity(capacity) {}
    void Put(int entry, int code);
    uint32_t Pairs() const { return m_pairs; }
    bool Failed() const { return m_failed; }

   private:
    uint8_t* m_out;
    uint32_t m_capacity;
    uint32_t m_pairs = 0;
    bool m_failed = false;
  };

  // Codes one frame of `length` values (the last one 2048 when `padLast`);
  // returns the frame's last value.
  int EncodeFrame(const uint16_t* samples, C_PairWriter& out, int length, int* level, bool padLast, bool fade);
  uint32_t WriteTail(C_PairWriter& out, int level);
  static int Mod16(int v) { return ((v % 16) + 16) % 16; }

  uint16_t m_tableSize = 16;
  const S_MdpcmTableEntry* m_table;
  int32_t m_largestCode = 15;
  int32_t m_smallestCode = -15;
};
