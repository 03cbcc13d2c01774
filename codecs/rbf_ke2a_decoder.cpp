/*
 * Decodes ADPCM blocks to 16-bit samples by adding a coded difference to a prediction from the
 * last two samples. Each coded block sets its step index and first sample through First, then runs
 * its codes through Reconstruct with the tables that ReadTables unpacks. The sample history lives
 * on between blocks: the second tap of a block's first code still sees the sample played before
 * that block. Silence and raw samples must therefore update it as well.
 */
#include "codecs/rbf_ke2a_decoder.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Step-index changes by code magnitude, one row per table byte A.
const int kIndexRows[4][8] = {
    {-1, -1, -1, -1, 2, 4, 6, 8},
    {-2, -2, -2, -2, 5, 7, 9, 11},
    {-1, -1, -1, -1, 4, 6, 8, 10},
    {-2, -2, -2, -2, 2, 4, 8, 10},
};

// Tap weights in sixteenths by selector.
const int kFirstWeight[8] = {8, 10, 12, 14, 16, 18, 20, 22};
const int kSecondWeight[8] = {-8, -6, -4, -2, 0, 2, 4, 6};

// x * weight / 16 as the chip forms it: x, x/2, x/4 ... for the weight's bits.
int Tap(int x, int weight) {
  // Each shifted part is rounded down by itself, so the sum can differ from a plain product: x = 7
  // with weight 10 gives 3 + 0 = 3, where 70 / 16 would give 4. Merging the shifts into one
  // multiplication would change the decoded samples.
  const int magnitude = std::abs(weight);
  int sum = 0;
  for (int k = 0; k <= 4; ++k) {
    if (magnitude & (16 >> k)) sum += x >> k;
  }
  return weight < 0 ? -sum : sum;
}

}  // namespace

// Bytes 0xFD and 0x2A give row 1, highest index 63, first selector 2 (weight 12) and second
// selector 5 (weight 2). The top two bits of b are ignored.
C_RbfKe2aDecoder::S_Tables C_RbfKe2aDecoder::ReadTables(uint8_t a, uint8_t b) {
  S_Tables t;
  t.row = a & 3;
  t.highestIndex = a >> 2;
  t.first = b & 7;
  t.second = (b >> 3) & 7;
  return t;
}

int C_RbfKe2aDecoder::Predict(const S_State& state, const S_Tables& tables) {
  const int p =
      Tap(state.s1 - 0x8000, kFirstWeight[tables.first]) + Tap(state.s2 - 0x8000, kSecondWeight[tables.second]);
  return std::clamp(p, -32768, 32767);
}

uint16_t C_RbfKe2aDecoder::Reconstruct(S_State* state, const S_Tables& tables, uint8_t code) {
  const int prediction = Predict(*state, tables);
  // The table holds steps for 12-bit samples; 16 brings them to the 16-bit range.
  const int e = RbfAdpcmStepTable()[state->stepIndex] * 16;
  const int difference = ((code & 4) ? e : 0) + ((code & 2) ? e / 2 : 0) + ((code & 1) ? e / 4 : 0) + e / 8;
  const int next = std::clamp(state->stepIndex + kIndexRows[tables.row][code & 7], 0, 63);
  // The group's cap applies after a code, so a group's first code still uses the index it was
  // handed, even one above the cap.
  state->stepIndex = std::min(next, tables.highestIndex);
  const int v = std::clamp(prediction + 0x8000 + ((code & 8) ? -difference : difference), 0, 0xFFFF);
  const uint16_t sample = static_cast<uint16_t>(v);
  state->s2 = state->s1;
  state->s1 = sample;
  return sample;
}

uint32_t C_RbfKe2aDecoder::BlockSize(const uint8_t* block, uint32_t) const {
  // A short block with count 4 has three codes in two bytes, 7 bytes in all; with count 1 it is
  // the 5 head bytes alone.
  const uint32_t count = (block[0] >> 2) + 1u;
  // Long: 3 head bytes and 34 per group; short: 5 head bytes and the codes
  // of the samples after the first, two to a byte.
  return (block[0] & 3) == 3 ? 3 + 34 * count : count / 2 + 5;
}

bool C_RbfKe2aDecoder::Silence(const uint8_t* block, C_RbfSampleSink& sink) {
  m_state.s1 = m_state.s2 = 0x8000;
  return sink.Fill(0x8000, SilenceCount(block));
}

bool C_RbfKe2aDecoder::RawSample(const uint8_t* block, C_RbfSampleSink& sink) {
  const uint16_t sample = static_cast<uint16_t>(block[2] | block[3] << 8);
  Push(sample);
  return sink.Put(sample);
}

bool C_RbfKe2aDecoder::First(const uint8_t* block, C_RbfSampleSink& sink) {
  // Byte 1 is shared: 0xC5 followed by 0x81 gives the sample 0x81C0 and step index 5.
  const uint16_t first = static_cast<uint16_t>(block[2] << 8 | (block[1] & 0xC0));
  m_state.stepIndex = block[1] & 0x3F;
  Push(first);
  return sink.Put(first);
}

bool C_RbfKe2aDecoder::LongBlock(const uint8_t* block, uint32_t, C_RbfSampleSink& sink) {
  if (!First(block, sink)) return false;
  const uint32_t groups = (block[0] >> 2) + 1u;
  for (uint32_t g = 0; g < groups; ++g) {
    const uint8_t* group = block + 3 + 34 * g;
    // Only the tables change from group to group; the step index and the history run on. Two
    // groups play 1 + 128 samples.
    const S_Tables tables = ReadTables(group[0], group[1]);
    for (uint32_t i = 0; i < 32; ++i) {
      for (const uint8_t code : {static_cast<uint8_t>(group[2 + i] >> 4), static_cast<uint8_t>(group[2 + i] & 0x0F)}) {
        if (!sink.Put(Reconstruct(&m_state, tables, code))) return false;
      }
    }
  }
  return true;
}

bool C_RbfKe2aDecoder::ShortBlock(const uint8_t* block, uint32_t, C_RbfSampleSink& sink) {
  if (!First(block, sink)) return false;
  const uint32_t codes = (block[0] >> 2);  // samples after the first
  const S_Tables tables = ReadTables(block[3], block[4]);
  for (uint32_t k = 0; k < codes; ++k) {
    const uint8_t byte = block[5 + k / 2];
    // High nibble first; with an odd number of codes the last low nibble is not played.
    const uint8_t code = (k & 1) ? byte & 0x0F : byte >> 4;
    if (!sink.Put(Reconstruct(&m_state, tables, code))) return false;
  }
  return true;
}
