/*
 * Codes 12-bit samples as pairs of table entry and signed step count, and decodes them again.
 * Encode cuts the input into frames; EncodeFrame picks one entry per frame and quantizes each
 * value against the level the decoder will have reached, so rounding errors do not add up. That
 * level passes from frame to frame, and a decoder has to start from the same one. Pairs go through
 * C_PairWriter, whose failure flag is checked once, after the last pair.
 */
#include "codecs/mdpcm_codec_free_frame_size.h"

#include <algorithm>
#include <cstdlib>

#include "codecs/codec_progress.h"

// Each threshold is 15 * step + step / 2 - 1, the largest difference that still rounds to code 15:
// with step 16, (247 + 8) / 16 is 15, while 248 would give 16.
const S_MdpcmTableEntry C_MdpcmCodecFreeFrameSize::kTable[17] = {
    {247, 16},   {371, 24},   {495, 32},   {619, 40},   {743, 48},   {867, 56},   {991, 64},   {1115, 72},
    {1239, 80},  {1363, 88},  {1487, 96},  {1611, 104}, {1735, 112}, {1859, 120}, {1983, 128}, {3967, 256},
    {2048, 0},
};

C_MdpcmCodecFreeFrameSize::C_MdpcmCodecFreeFrameSize() : m_table(kTable) {}

C_MdpcmCodecFreeFrameSize::~C_MdpcmCodecFreeFrameSize() = default;

void C_MdpcmCodecFreeFrameSize::C_PairWriter::Put(int entry, int code) {
  // Comparing pair counts keeps 2 * m_pairs from overflowing. A failure sticks, so no later pair
  // can follow a gap.
  if (m_failed || !m_out || m_capacity / 2 <= m_pairs) {
    m_failed = true;
    return;
  }
  m_out[2 * m_pairs] = static_cast<uint8_t>(entry);
  m_out[2 * m_pairs + 1] = static_cast<uint8_t>(static_cast<int8_t>(code));
  ++m_pairs;
}

// Rounds an odd remainder up to an even length: 5 samples left give a frame of 6, whose last value
// has to be padding.
int C_MdpcmCodecFreeFrameSize::ChooseFrameLength(uint32_t remaining) const {
  if (remaining >= kMaxFrameLength) return kMaxFrameLength;
  return static_cast<int>(remaining + (remaining & 1));
}

// Rounds to the nearest step, halves away from zero. Division truncates toward zero, so the half
// step takes the sign of d: with step 16, 24 gives 2 and -24 gives -2.
int C_MdpcmCodecFreeFrameSize::QuantizeDifference(int value, int level, int step) const {
  const int d = value - level;
  const int q = d > 0 ? (d + step / 2) / step : (d - step / 2) / step;
  return std::clamp(q, m_smallestCode, m_largestCode);
}

int C_MdpcmCodecFreeFrameSize::EncodeFrame(const uint16_t* samples, C_PairWriter& out, int length, int* level,
                                           bool padLast, bool fade) {
  int values[kMaxFrameLength];
  double f = 1.0;
  const double fall = length > 1 ? 1.0 / (length - 1) : 1.0;
  for (int k = 0; k < length; ++k) {
    int v = (padLast && k == length - 1) ? 2048 : samples[k];
    if (fade) {
      // f falls linearly from 1 to about 0 and the cast truncates toward zero, so the last value
      // lands on 2048 despite floating-point residue.
      v = static_cast<int>((v - 2048) * f) + 2048;
      f -= fall;
    }
    values[k] = v;
  }
  int peak = 0;
  int previous = *level;
  for (int k = 0; k < length; ++k) {
    peak = std::max(peak, std::abs(values[k] - previous));
    previous = values[k];
  }
  int entry = 15;
  for (int p = 0; p < 16; ++p) {
    if (peak <= m_table[p].threshold) {
      entry = p;
      break;
    }
  }
  const int step = m_table[entry].step;
  int current = *level;
  for (int k = 0; k < length; ++k) {
    int q = QuantizeDifference(values[k], current, step);
    current += q * step;
    // Rounding can overshoot the 12-bit range: from 4080 to 4095 in steps of 16 gives 4096, so one
    // step is taken back and the code becomes 0.
    while (current > 4095) {
      current -= step;
      --q;
    }
    while (current < 0) {
      current += step;
      ++q;
    }
    out.Put(entry, q);
  }
  const int lastValue = length > 0 ? values[length - 1] : current;
#if TN_RESCONV_BUILD
  // This build closes a faded frame on 2048 inside the frame: steps of 24
  // (entry 1) to a multiple of 16, then steps of 16 (entry 0), each run
  // padded to an even pair count.
  if (fade && lastValue == 2048 && current != 2048) {
    // From 2040 this writes (1, 1) to reach 2064, a padding (1, 0), then (0, -1) to reach 2048 and
    // a padding (0, 0).
    uint32_t pairs = static_cast<uint32_t>(length);
    int visited[kMaxTailSteps];
    int nVisited = 0;
    for (int i = 0; Mod16(current) != 0 && i < kMaxTailSteps; ++i) {
      const int target = current < 2049 ? 2064 : 2032;
      int q = QuantizeDifference(target, current, 24);
      // Two levels can send each other back and forth (2024 and 2072); a
      // single step of 24 from either ends on a multiple of 16.
      if (std::find(visited, visited + nVisited, current + 24 * q) != visited + nVisited) q = target > current ? 1 : -1;
      visited[nVisited++] = current;
      out.Put(1, q);
      current += 24 * q;
      ++pairs;
    }
    if (pairs & 1) {
      out.Put(1, 0);
      ++pairs;
    }
    for (int i = 0; current != 2048 && i < kMaxTailSteps; ++i) {
      const int q = QuantizeDifference(2048, current, 16);
      if (q == 0) break;
      out.Put(0, q);
      current += 16 * q;
      ++pairs;
    }
    if (pairs & 1) out.Put(0, 0);
    current = 2048;
  }
#endif
  *level = current;
  return lastValue;
}

uint32_t C_MdpcmCodecFreeFrameSize::WriteTail(C_PairWriter& out, int level) {
  uint32_t pairs = 0;
  // A level the steps cannot bring closer ends a run early instead of looping.
  for (int i = 0; Mod16(level) != 0 && i < kMaxTailSteps; ++i) {
    // From 2056 or 2040 the distance of 8 to 2048 rounds to no step of 24, so the far side is the
    // target: 2056 goes to 2032, a multiple of 16.
    const int target = level == 2056 ? 2032 : level == 2040 ? 2064 : 2048;
    const int q = QuantizeDifference(target, level, 24);
    if (q == 0) break;
    out.Put(1, q);
    level += 24 * q;
    ++pairs;
  }
  if (pairs & 1) {
    out.Put(1, 0);
    ++pairs;
  }
  for (int i = 0; level != 2048 && i < kMaxTailSteps; ++i) {
    const int q = QuantizeDifference(2048, level, 16);
    if (q == 0) break;
    out.Put(0, q);
    level += 16 * q;
    ++pairs;
  }
  // Level 2056 gives (1, -1), (1, 0), (0, 1) and this filler (0, 0), then four more silent pairs:
  // 8 in all.
  while (pairs % 4) {
    out.Put(0, 0);
    ++pairs;
  }
  for (int i = 0; i < 4; ++i) out.Put(0, 0);
  return pairs + 4;
}

uint32_t C_MdpcmCodecFreeFrameSize::WriteTail(uint8_t* out, uint32_t outCapacity, int level) {
  C_PairWriter writer(out, outCapacity);
  const uint32_t pairs = WriteTail(writer, level);
  return writer.Failed() ? 0 : pairs;
}

uint32_t C_MdpcmCodecFreeFrameSize::Encode(uint32_t count, const uint16_t* samples, uint8_t* out, uint32_t outCapacity,
                                           int startLevel, int fadeOut, I_ProgressCallback* sink) {
  if (!out || (count > 0 && !samples) || count > kMaxCount || outCapacity < GetEncodedBufferSize(count)) return 0;
  C_PairWriter writer(out, outCapacity);
  C_CodecProgress progress(sink, count);
  progress.Begin();
  int level = std::clamp(startLevel, 0, 4095);
  uint32_t consumed = 0;
  while (consumed < count) {
    const uint32_t remaining = count - consumed;
    const int length = ChooseFrameLength(remaining);
    const uint32_t real = std::min<uint32_t>(static_cast<uint32_t>(length), remaining);
    const bool fade = fadeOut && consumed + real == count;
    const int lastValue = EncodeFrame(samples + consumed, writer, length, &level, length > static_cast<int>(real), fade);
#if !TN_RESCONV_BUILD
    // The faded input ends on 2048, but quantization may have left the decoded level beside it;
    // the tail closes that gap.
    if (fade && lastValue == 2048 && level != 2048) {
      WriteTail(writer, level);
      level = 2048;
    }
#else
    (void)lastValue;
#endif
    consumed += real;
    progress.ReportDone(consumed);
  }
  if (writer.Failed()) return 0;
  progress.Finish();
  return 2 * writer.Pairs();
}

uint32_t C_MdpcmCodecFreeFrameSize::Decode(const uint8_t* data, uint32_t byteLength, uint16_t* out,
                                           uint32_t outCapacity, int startLevel, I_ProgressCallback* sink) {
  if (!data) byteLength = 0;
  if (!out) outCapacity = 0;
  const uint32_t pairs = byteLength / 2;
  C_CodecProgress progress(sink, pairs);
  progress.Begin();
  uint16_t level = static_cast<uint16_t>(startLevel);
  uint32_t n = 0;
  for (uint32_t i = 0; i < pairs && n < outCapacity; ++i) {
    const uint8_t entry = data[2 * i];
    if (entry >= m_tableSize) break;
    // Nothing is clamped here: the encoder keeps its levels within 0..4095, so its streams stay in
    // range when decoding starts from the same level.
    level = static_cast<uint16_t>(level + static_cast<int8_t>(data[2 * i + 1]) * m_table[entry].step);
    out[n++] = level;
    progress.Advance();
  }
  progress.Finish();
  return n;
}
