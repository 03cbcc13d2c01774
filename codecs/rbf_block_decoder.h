#pragma once
// The ADPCM block streams of "KADM" and "KE2A" resources: the low two bits
// of a block's first byte give its kind (0 silence, 1 short block, 2 raw
// sample, 3 long block); a silence of two zero bytes ends the stream. The
// walk checks each block against what is left and hands it to the kind's
// handler whole.
#include "codecs/rbf_sub_format_decoder.h"

class C_RbfBlockDecoder : public C_RbfSubFormatDecoder {
 public:
  uint32_t GetEndMarkSize() const override { return 2; }
  // Whole blocks only.
  uint32_t GetCutLength(const uint8_t* payload, uint32_t length, uint32_t limit) override;
  void GetEndMark(uint8_t* out) const override;

 protected:
  bool Walk(const uint8_t* payload, uint32_t length, C_RbfSampleSink& sink) override;

  // Starts a walk.
  virtual void Reset() = 0;
  // Whether a single zero byte closing the payload also ends the stream.
  virtual bool AcceptsOneByteEnd() const { return false; }
  // Bytes of the block starting at `block` (kind 1 and 3 read their size
  // from the head), given at least `available` >= 2 bytes; 0 when the head
  // is cut. Silence and raw samples are 2 and 4.
  virtual uint32_t BlockSize(const uint8_t* block, uint32_t available) const = 0;
  // The handlers, each given the whole block.
  virtual bool Silence(const uint8_t* block, C_RbfSampleSink& sink) = 0;
  virtual bool RawSample(const uint8_t* block, C_RbfSampleSink& sink) = 0;
  virtual bool LongBlock(const uint8_t* block, uint32_t size, C_RbfSampleSink& sink) = 0;
  virtual bool ShortBlock(const uint8_t* block, uint32_t size, C_RbfSampleSink& sink) = 0;

  static bool IsEnd(const uint8_t* block) { return block[0] == 0 && block[1] == 0; }
  // The 12-bit silence count of a silence block.
  static uint32_t SilenceCount(const uint8_t* block) {
    return static_cast<uint32_t>(block[0] >> 2) | static_cast<uint32_t>(block[1] >> 2) << 6;
  }
};
