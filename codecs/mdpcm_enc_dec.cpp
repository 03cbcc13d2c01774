/*
 * Codes and decodes frames of 12-bit deltas with one step size per frame. Encode has
 * GetEncodedSize lay out the frames, which leaves the frame counts in members; EncodeFrames then
 * runs them through the virtual EncodeFrame, and the end code closes the stream. Encoder and
 * decoder track the same level, so both must use the same start level, table, frame lengths and
 * first-level rounding. Output position and level also live in members, so one object can run only
 * one encoding at a time.
 */
#include "codecs/mdpcm_enc_dec.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "codecs/codec_progress.h"

namespace {

// The threshold is 15 steps plus just under half a step, the largest peak code 15 can reach: entry
// 0 has step 8, and (123 + 4) / 8 is 15.
std::array<S_MdpcmTableEntry, 16> MakeStandardTable() {
  std::array<S_MdpcmTableEntry, 16> t{};
  for (int p = 0; p < 16; ++p)
    t[static_cast<size_t>(p)] = {static_cast<int16_t>(124 * (p + 1) - 1), static_cast<int16_t>(8 * (p + 1))};
  return t;
}

}  // namespace

const S_MdpcmTableEntry* C_MDPCMEncDec::StandardTable() {
  static const std::array<S_MdpcmTableEntry, 16> table = MakeStandardTable();
  return table.data();
}

C_MDPCMEncDec::C_MDPCMEncDec(int codeRemap, int resolutionBits)
    : m_table(StandardTable()), m_codeRemap(codeRemap), m_resolutionBits(static_cast<uint16_t>(resolutionBits)) {}

C_MDPCMEncDec::~C_MDPCMEncDec() = default;

// The 16-bit ceiling also makes the padding, which is at most one short frame, fit m_padding.
bool C_MDPCMEncDec::ValidLengths(int longLength, int shortLength) {
  return longLength >= 1 && shortLength >= 1 && longLength <= 0xFFFF && shortLength <= 0xFFFF;
}

void C_MDPCMEncDec::LayoutFrames(uint32_t count, int, int longLength, int shortLength, int) {
  m_longFrames = m_shortFrames = 0;
  m_padding = 0;
  if (!ValidLengths(longLength, shortLength)) return;
  const uint32_t L = static_cast<uint32_t>(longLength);
  const uint32_t S = static_cast<uint32_t>(shortLength);
  // A count of 0 still yields one short frame, made up wholly of padding.
  if (count <= S) {
    m_shortFrames = 1;
    m_padding = static_cast<uint16_t>(S - count);
    return;
  }
  // Starts with as many long frames as fit, then trades them one at a time for short ones, keeping
  // the split with the smallest leftover. With L = 128, S = 48 and 272 samples, two long frames
  // leave 16, while one long and three short leave 0.
  uint32_t q1 = count / L;
  uint32_t r1 = count % L;
  uint32_t q2 = r1 / S;
  uint32_t r = r1 % S;
  uint32_t bestQ1 = q1, bestQ2 = q2, bestR = r;
  // Fewer long frames may fill the rest with short frames more tightly.
  while (q1 > 0 && bestR > 0 && q1 > q2) {
    --q1;
    r1 += L;
    q2 = r1 / S;
    r = r1 % S;
    if (r < bestR) {
      bestQ1 = q1;
      bestQ2 = q2;
      bestR = r;
    }
  }
  m_longFrames = bestQ1;
  // A leftover takes one more short frame, padded by S - bestR.
  m_shortFrames = bestQ2 + (bestR ? 1 : 0);
  m_padding = static_cast<uint16_t>(m_longFrames * L + m_shortFrames * S - count);
}

uint32_t C_MDPCMEncDec::GetEncodedSize(int longLength, int shortLength, uint32_t count, int, int) {
  if (count > kMaxCount || !ValidLengths(longLength, shortLength)) return 0;
  LayoutFrames(count, 0, longLength, shortLength, 0);
  // An upper bound; the stream itself takes count, padding, one control byte per frame and the end
  // code. Four frames holding 272 samples without padding take 277 bytes and reserve 382.
  return count + 2 * (m_padding + m_longFrames + m_shortFrames) + 102;
}

// Moves one padding step and holds once close enough. Mode 0 settles within 2040..2047, as in
// 2070, 2054, 2046; mode 1 settles within 0..7, as in 40, 24, 8, 0.
int C_MDPCMEncDec::TailValue(int v, int tailMode) {
  if (tailMode == 0) {
    if (v > 2055) return v - 16;
    if (v < 2032) return v + 16;
    if (v > 2047) return v - 8;
    if (v < 2040) return v + 8;
    return v;
  }
  if (tailMode == 1) {
    if (v > 16) return v - 16;
    if (v > 7) return v - 8;
    return v;
  }
  return v;
}

int C_MDPCMEncDec::TailDifference(int level, int tailMode) { return TailValue(level, tailMode) - level; }

int C_MDPCMEncDec::ChooseEntry(int peak) const {
  for (int p = 0; p < m_tableSize; ++p)
    if (peak <= m_table[p].threshold) return p;
  return m_tableSize - 1;
}

int C_MDPCMEncDec::CodedParameter(int entry) const {
  if (m_codeRemap) {
    if (entry == 14) return 15;
    if (entry == 0) return 14;
  }
  return entry;
}

int C_MDPCMEncDec::EntryOfParameter(int parameter) const {
  if (m_codeRemap && parameter == 14) return 0;
  return parameter < m_tableSize ? parameter : -1;
}

int C_MDPCMEncDec::RoundQuotient(int difference, int step) {
  return difference > 0 ? (difference + step / 2) / step : (difference - step / 2) / step;
}

// Counts bytes even when they do not fit, so Encode can tell from m_outPosition that the output
// overran.
void C_MDPCMEncDec::PutByte(uint8_t value) {
  if (m_out && m_outPosition < m_outCapacity) m_out[m_outPosition] = value;
  ++m_outPosition;
}

int C_MDPCMEncDec::RoundToResolution(int level, int resolutionBits) {
  if (resolutionBits >= 12) return level;
  const int s = 12 - resolutionBits;
  // The right shift rounds toward minus infinity: at 8 bits, 2060 becomes 2048 and 2040 becomes
  // 2032.
  return ((static_cast<int16_t>(level - 2048) >> s) << s) + 2048;
}

void C_MDPCMEncDec::EncodeFrame(const uint16_t* samples, uint32_t count, uint32_t firstIndex, int length, int isLong,
                                int tailMode) {
  EncodeFrameWith(samples, count, firstIndex, length, isLong, tailMode, RoundToResolution, false);
}

// Works in two passes: the first finds the peak between input values to choose the step, the
// second quantizes against the decoded m_level, which carries over into the next frame.
void C_MDPCMEncDec::EncodeFrameWith(const uint16_t* samples, uint32_t count, uint32_t firstIndex, int length,
                                    int isLong, int tailMode, FirstLevelRounding roundFirst, bool squelchNearMid) {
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
  // Entry 14 is written as 15, so the frame must step by 128 instead of 120, or the decoder would
  // drift.
  if (m_codeRemap && entry == 14) entry = 15;
  const int step = m_table[entry].step;
  PutByte(static_cast<uint8_t>((parameter << 1) | (isLong ? 1 : 0)));

  for (int k = 0; k < length; ++k) {
    const uint32_t index = firstIndex + static_cast<uint32_t>(k);
    int difference;
    if (index < count) {
      int sample = samples[index];
      if (squelchNearMid && sample > 2040 && sample < 2056) sample = 2048;
      difference = static_cast<int16_t>(sample - m_level);
    } else {
      difference = TailDifference(m_level, tailMode);
    }
    int q = std::clamp(RoundQuotient(difference, step), static_cast<int>(m_smallestCode),
                       static_cast<int>(m_largestCode));
    int level = m_level + q * step;
    // Rounding may leave the 12-bit range: from 4088 to 4095 with step 8 gives 4096, so the step
    // is taken back.
    while (level > 4095) {
      level -= step;
      --q;
    }
    while (level < 0) {
      level += step;
      ++q;
    }
    PutByte(static_cast<uint8_t>(static_cast<int8_t>(q)));
    // The byte already holds the step count; the decoder rounds after adding it, so the same
    // rounding here keeps both levels equal.
    if (k == 0) level = roundFirst(level, m_resolutionBits);
    m_level = static_cast<uint16_t>(level);
  }
}

void C_MDPCMEncDec::EncodeFrames(int longLength, int shortLength, uint32_t count, const uint16_t* samples,
                                 uint8_t* out, uint32_t outCapacity, int tailMode, int startLevel,
                                 C_CodecProgress& progress) {
  m_out = out;
  m_outCapacity = outCapacity;
  m_outPosition = 0;
  m_level = static_cast<uint16_t>(std::clamp(startLevel, 0, 4095));
  uint32_t first = 0;
  auto frame = [&](int length, int isLong) {
    EncodeFrame(samples, count, first, length, isLong, tailMode);
    for (int k = 0; k < length; ++k)
      if (first + static_cast<uint32_t>(k) < count) progress.Advance();
    first += static_cast<uint32_t>(length);
  };
  for (uint32_t i = 0; i < m_longFrames; ++i) frame(longLength, 1);
  for (uint32_t i = 0; i < m_shortFrames; ++i) frame(shortLength, 0);
}

uint32_t C_MDPCMEncDec::Encode(int longLength, int shortLength, uint32_t count, const uint16_t* samples, uint8_t* out,
                               uint32_t outCapacity, int tailMode, int startLevel, I_ProgressCallback* sink) {
  if (!out || (count > 0 && !samples) || !ValidLengths(longLength, shortLength)) return 0;
  const uint32_t needed = GetEncodedSize(longLength, shortLength, count);
  if (needed == 0 || outCapacity < needed) return 0;
  C_CodecProgress progress(sink, count);
  progress.Begin();
  EncodeFrames(longLength, shortLength, count, samples, out, outCapacity, tailMode, startLevel, progress);
  PutByte(m_endCode);
  m_out = nullptr;
  if (m_outPosition > outCapacity) return 0;  // cannot happen with the size checked above
  progress.Finish();
  return m_outPosition;
}

uint32_t C_MDPCMEncDec::Decode(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength,
                               uint16_t* out, uint32_t outCapacity, int startLevel, I_ProgressCallback* sink) {
  return DecodeWith(longLength, shortLength, data, dataLength, out, outCapacity, startLevel, sink, RoundToResolution);
}

// Padding is decoded like real samples because the stream does not mark it; a caller who knows the
// count can cut it off through outCapacity.
uint32_t C_MDPCMEncDec::DecodeWith(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength,
                                   uint16_t* out, uint32_t outCapacity, int startLevel, I_ProgressCallback* sink,
                                   FirstLevelRounding roundFirst) {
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
      // Compared only where a control byte is due, since code bytes may take the same value.
      if (control == m_endCode) break;
      const int entry = EntryOfParameter(control >> 1);
      if (entry < 0) break;
      const int step = m_table[entry].step;
      const int length = (control & 1) ? longLength : shortLength;
      for (int k = 0; k < length && pos < dataLength && n < outCapacity; ++k) {
        level += static_cast<int8_t>(data[pos++]) * step;
        if (k == 0) level = roundFirst(level, m_resolutionBits);
        // Levels from a matching encoder are in range already; the clamp bounds damaged streams or
        // a different start level.
        level = std::clamp(level, 0, 4095);
        out[n++] = static_cast<uint16_t>(level);
        progress.Advance();
      }
    }
  }
  progress.Finish();
  return n;
}

bool C_MDPCMEncDec::ScanToEndCode(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength,
                                  uint32_t* samples, uint32_t* bytes) {
  return ScanFrames(longLength, shortLength, data, dataLength, 0, samples, bytes);
}

// Checks no parameter against the table, so it steps over frames at which DecodeWith stops. For a
// cut-off last frame the sample count includes the whole frame, while the byte count stops at
// dataLength.
bool C_MDPCMEncDec::ScanFrames(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength,
                               uint32_t extraBytes, uint32_t* samples, uint32_t* bytes) const {
  uint64_t count = 0;
  // 64 bits, so that adding a frame length near the end of the data cannot wrap.
  uint64_t pos = 0;
  bool found = false;
  if (data && ValidLengths(longLength, shortLength)) {
    while (pos < dataLength) {
      const uint8_t control = data[pos];
      if (control == m_endCode) {
        ++pos;
        found = true;
        break;
      }
      const uint32_t length = static_cast<uint32_t>((control & 1) ? longLength : shortLength);
      count += length;
      pos += 1 + length + extraBytes;
    }
  }
  if (samples) *samples = static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
  if (bytes) *bytes = static_cast<uint32_t>(std::min<uint64_t>(pos, dataLength));
  return found;
}
