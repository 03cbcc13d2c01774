#pragma once
// "KADM" resources: the APM chip stream. Long blocks of 1 + 512 samples and
// short blocks of 1 + 2n carry a step index, a 12-bit first sample and 4-bit
// ADPCM codes (high nibble first); a raw sample (the chip's play command)
// is one sample; a silence word counts units of 16 samples, as the
// resource converter writes it (it writes silence only in whole units and
// the rest as data).
//
// The resource converter ends the streams of some sources with a single
// zero byte instead of two; that also ends a stream here.
#include "codecs/rbf_block_decoder.h"

class C_RbfKadmDecoder : public C_RbfBlockDecoder {
 public:
  static constexpr uint32_t kSilenceUnit = 16;

  const char* GetTag() const override { return "KADM"; }

  // One 4-bit code from the previous 12-bit sample; updates the step index.
  static uint16_t Reconstruct(uint16_t previous, uint8_t code, int* stepIndex);

 protected:
  void Reset() override {}
  bool AcceptsOneByteEnd() const override { return true; }
  uint32_t BlockSize(const uint8_t* block, uint32_t available) const override;
  bool Silence(const uint8_t* block, C_RbfSampleSink& sink) override;
  bool RawSample(const uint8_t* block, C_RbfSampleSink& sink) override;
  bool LongBlock(const uint8_t* block, uint32_t size, C_RbfSampleSink& sink) override;
  bool ShortBlock(const uint8_t* block, uint32_t size, C_RbfSampleSink& sink) override;

 private:
  // The first sample and the codes of a block.
  bool Codes(int stepIndex, uint16_t first, const uint8_t* codes, uint32_t count, C_RbfSampleSink& sink);
};
