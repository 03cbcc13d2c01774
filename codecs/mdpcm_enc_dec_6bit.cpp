/*
 * Sets up the shared coder with finer steps and a wider code range, and hands its frame loops
 * RoundFirstLevel. EncodeFrame and Decode must pass the same rounding, or their levels drift apart
 * from a frame's first sample on.
 */
#include "codecs/mdpcm_enc_dec_6bit.h"

#include <array>
#include <cstddef>

namespace {

// Each threshold lies just below 31 steps: entry 0 covers peaks up to 61 in steps of 2.
std::array<S_MdpcmTableEntry, 32> MakeTable6Bit() {
  std::array<S_MdpcmTableEntry, 32> t{};
  for (int p = 0; p < 32; ++p)
    t[static_cast<size_t>(p)] = {static_cast<int16_t>(62 * (p + 1) - 1), static_cast<int16_t>(2 * (p + 1))};
  return t;
}

}  // namespace

const S_MdpcmTableEntry* C_MDPCMEncDec6Bit::Table6Bit() {
  static const std::array<S_MdpcmTableEntry, 32> table = MakeTable6Bit();
  return table.data();
}

C_MDPCMEncDec6Bit::C_MDPCMEncDec6Bit() : C_MDPCMEncDec(0, 16) {
  // Table, table size and code limits belong together, as the thresholds assume codes up to 31.
  m_table = Table6Bit();
  m_tableSize = 32;
  m_largestCode = 31;
  m_smallestCode = -31;
}

C_MDPCMEncDec6Bit::~C_MDPCMEncDec6Bit() = default;

void C_MDPCMEncDec6Bit::EncodeFrame(const uint16_t* samples, uint32_t count, uint32_t firstIndex, int length,
                                    int isLong, int tailMode) {
  EncodeFrameWith(samples, count, firstIndex, length, isLong, tailMode, RoundFirstLevel, true);
}

uint32_t C_MDPCMEncDec6Bit::Decode(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength,
                                   uint16_t* out, uint32_t outCapacity, int startLevel, I_ProgressCallback* sink) {
  return DecodeWith(longLength, shortLength, data, dataLength, out, outCapacity, startLevel, sink, RoundFirstLevel);
}
