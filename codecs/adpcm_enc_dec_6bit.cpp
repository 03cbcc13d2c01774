/*
 * Adapts the ADPCM coder to 6-bit codes by replacing its tables, code width, byte packing and
 * closing codes. The inherited encode, decode and tail loops reach these parts through virtual
 * calls and the shared members.
 */
#include "codecs/adpcm_enc_dec_6bit.h"

#include <cstddef>

// Indexed by the code without its sign bit, so it needs 32 entries.
const int16_t C_ADPCMEncDec6Bit::kIndexTable6Bit[32] = {
    -2, -2, -2, -2,                          // 0-3
    -1, -1, -1, -1, -1, -1, -1, -1,          // 4-11
    2,  2,  2,  2,  4,  4,  4,  4,           // 12-19
    6,  6,  6,  6,  8,  8,  8,  8,           // 20-27
    10, 10, 10, 10,                          // 28-31
};

// Entry 0 is 16, entry 9 is 2 * 9 + 8 = 26 and entry 63 is 128 * 15 + 8 = 1928.
std::vector<int16_t> C_ADPCMEncDec6Bit::MakeStepTable6Bit() {
  std::vector<int16_t> table(64);
  for (int i = 0; i < 64; ++i) table[static_cast<size_t>(i)] = static_cast<int16_t>((1 << (i / 8)) * (i % 8 + 8) + 8);
  return table;
}

C_ADPCMEncDec6Bit::C_ADPCMEncDec6Bit() : C_ADPCMEncDec(12, 64) {
  // Replaces the table built by the base constructor; its length must match the 64 steps passed
  // there, which bound every lookup.
  m_stepTable = MakeStepTable6Bit();
  m_indexTable = kIndexTable6Bit;
  m_codeBits = 6;
}

C_ADPCMEncDec6Bit::~C_ADPCMEncDec6Bit() = default;

int C_ADPCMEncDec6Bit::GetEncodedSize(int count, int mode) {
  Init(count, mode);
  if (count < 0 || count > kMaxCount) return 0;
  // One byte per code: 1000 samples with preamble and return to zero give 1000 + 264 + 6 = 1270.
  return count + (m_returnToZero ? 264 : 8) + (m_preamble ? 6 : 0);
}

int C_ADPCMEncDec6Bit::GetDecodedSize(int count, int mode) { return 2 * C_ADPCMEncDec6Bit::GetEncodedSize(count, mode); }

void C_ADPCMEncDec6Bit::Init(int count, int mode) {
  C_ADPCMEncDec::Init(count, mode);
  // The base Init sets the 4-bit width and mask, so these lines must come after it.
  m_codeBits = 6;
  m_codeMask = 63;
}

void C_ADPCMEncDec6Bit::ResetState() {
  C_ADPCMEncDec::ResetState();
  m_codeBits = 6;
  m_codeMask = 63;
}

// Each code owns its byte, so the top two bits are written as zero and the order of writing does
// not matter.
int C_ADPCMEncDec6Bit::PutCode(uint8_t* buffer, int length, int position, uint8_t code) {
  if (!buffer || position < 0) return 0;
  m_bytePosition = position;
  if (position >= length) return 0;
  buffer[position] = static_cast<uint8_t>(code & 63);
  return 1;
}

int C_ADPCMEncDec6Bit::GetCode(const uint8_t* buffer, int length, int position, uint8_t* code) {
  if (!buffer || position < 0) return 0;
  m_bytePosition = position;
  if (position >= length) return 0;
  *code = static_cast<uint8_t>(buffer[position] & 63);
  return 1;
}

const uint8_t* C_ADPCMEncDec6Bit::ClosingCodes(int predictor) const {
  // With 6-bit codes a lone code of magnitude 1 cancels the last unit at step
  // index 0, and zero codes then change nothing; the 4-bit sequence would
  // leave the decoder at +32 or -32.
  static const uint8_t kFromPlusOne[4] = {33, 0, 0, 0};
  static const uint8_t kFromMinusOne[4] = {1, 0, 0, 0};
  return predictor > 0 ? kFromPlusOne : kFromMinusOne;
}
