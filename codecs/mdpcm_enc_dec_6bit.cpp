#include "codecs/mdpcm_enc_dec_6bit.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "codecs/codec_progress.h"

namespace {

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
  m_table = Table6Bit();
  m_tableSize = 32;
  m_largestCode = 31;
  m_smallestCode = -31;
}

C_MDPCMEncDec6Bit::~C_MDPCMEncDec6Bit() = default;

void C_MDPCMEncDec6Bit::EncodeFrame(const uint16_t* samples, uint32_t count, uint32_t firstIndex, int length,
                                    int isLong, int tailMode) {
  int peak = 0;
  int previous = m_level;
  for (int k = 0; k < length; ++k) {
    const uint32_t index = firstIndex + static_cast<uint32_t>(k);
    const int value = index < count ? samples[index] : TailValue(previous, tailMode);
    peak = std::max(peak, std::abs(value - previous));
    previous = value;
  }
  int entry = ChooseEntry(peak);
  const int parameter = CodedParameter(entry);
  if (m_codeRemap && entry == 14) entry = 15;
  const int step = m_table[entry].step;
  PutByte(static_cast<uint8_t>((parameter << 1) | (isLong ? 1 : 0)));

  for (int k = 0; k < length; ++k) {
    const uint32_t index = firstIndex + static_cast<uint32_t>(k);
    int difference;
    if (index < count) {
      int sample = samples[index];
      if (sample > 2040 && sample < 2056) sample = 2048;
      difference = static_cast<int16_t>(sample - m_level);
    } else {
      difference = TailDifference(m_level, tailMode);
    }
    int q = std::clamp(RoundQuotient(difference, step), static_cast<int>(m_smallestCode),
                       static_cast<int>(m_largestCode));
    int level = m_level + q * step;
    while (level > 4095) {
      level -= step;
      --q;
    }
    while (level < 0) {
      level += step;
      ++q;
    }
    PutByte(static_cast<uint8_t>(static_cast<int8_t>(q)));
    if (k == 0) level = RoundFirstLevel(level);
    m_level = static_cast<uint16_t>(level);
  }
}

uint32_t C_MDPCMEncDec6Bit::Decode(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength,
                                   uint16_t* out, uint32_t outCapacity, int startLevel, I_ProgressCallback* sink) {
  if (!data) dataLength = 0;
  if (!out) outCapacity = 0;
  C_CodecProgress progress(sink, outCapacity);
  progress.Begin();
  uint32_t n = 0;
  if (ValidLengths(longLength, shortLength)) {
    int level = std::clamp(startLevel, 0, 4095);
    uint32_t pos = 0;
    while (pos < dataLength && n < outCapacity) {
      const uint8_t control = data[pos++];
      if (control == m_endCode) break;
      const int entry = EntryOfParameter(control >> 1);
      if (entry < 0) break;
      const int step = m_table[entry].step;
      const int length = (control & 1) ? longLength : shortLength;
      for (int k = 0; k < length && pos < dataLength && n < outCapacity; ++k) {
        level += static_cast<int8_t>(data[pos++]) * step;
        if (k == 0) level = RoundFirstLevel(level);
        level = std::clamp(level, 0, 4095);
        out[n++] = static_cast<uint16_t>(level);
        progress.Advance();
      }
    }
  }
  progress.Finish();
  return n;
}
