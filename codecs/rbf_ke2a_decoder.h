#pragma once
// "KE2A" resources: the ".AD4" block stream of 16-bit samples. A block
// carries a 16-bit first sample (bits 15-6), a step index and per group of
// 64 codes two table bytes: the index-table row and the highest step index
// (A), and the two predictor selectors (B). Each code adds a scaled ADPCM
// difference to a two-tap prediction from the last two samples. Silence
// counts samples of 0x8000 and clears the prediction history.
#include "codecs/rbf_block_decoder.h"

class C_RbfKe2aDecoder : public C_RbfBlockDecoder {
 public:
  const char* GetTag() const override { return "KE2A"; }

  // The prediction history: the last two samples.
  struct S_State {
    uint16_t s1 = 0x8000;
    uint16_t s2 = 0x8000;
    int stepIndex = 0;
  };
  // The table bytes of a group.
  struct S_Tables {
    int row = 0;
    int highestIndex = 63;
    int first = 0;
    int second = 0;
  };
  static S_Tables ReadTables(uint8_t a, uint8_t b);
  // The two-tap prediction around 0x8000, each tap formed by halving shifts.
  static int Predict(const S_State& state, const S_Tables& tables);
  // One 4-bit code; updates the state.
  static uint16_t Reconstruct(S_State* state, const S_Tables& tables, uint8_t code);

 protected:
  uint16_t GetValidBits() const override { return 16; }
  void Reset() override { m_state = S_State(); }
  uint32_t BlockSize(const uint8_t* block, uint32_t available) const override;
  bool Silence(const uint8_t* block, C_RbfSampleSink& sink) override;
  bool RawSample(const uint8_t* block, C_RbfSampleSink& sink) override;
  bool LongBlock(const uint8_t* block, uint32_t size, C_RbfSampleSink& sink) override;
  bool ShortBlock(const uint8_t* block, uint32_t size, C_RbfSampleSink& sink) override;

 private:
  bool First(const uint8_t* block, C_RbfSampleSink& sink);
  void Push(uint16_t sample) {
    m_state.s2 = m_state.s1;
    m_state.s1 = sample;
  }

  S_State m_state;
};
