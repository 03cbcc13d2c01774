/*
 * Encodes samples as the quantized difference from a running prediction, with a step size that
 * adapts after each code, and decodes by repeating the same prediction. Encode writes an optional
 * preamble, the samples and a closing tail through PutCode; Decode fetches codes with GetCode
 * until input or output ends. Both directions pass each code through ReconstructSample, which
 * keeps m_predictor and m_stepIndex equal on the two sides. Init must precede encoding and
 * ResetState decoding, because one object holds a single coder state.
 */
#include "codecs/adpcm_enc_dec.h"

#include <algorithm>

#include "codecs/codec_progress.h"

const int16_t C_ADPCMEncDec::kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Entry i is (8 + i % 8) * 2^(i / 8) at 12 bits, so steps double every eight entries. Entry 9, for
// example, has raw = 32 + 4 = 36 and v = 18; 16-bit samples scale that to 288, and 10-bit samples
// to 4.
std::vector<int16_t> C_ADPCMEncDec::MakeStepTable(int sampleBits, int stepCount) {
  std::vector<int16_t> table(static_cast<size_t>(std::max(stepCount, 0)));
  for (int i = 0; i < stepCount; ++i) {
    const int k = i / 8;
    const int j = i % 8;
    // The table is built in 16-bit words: large indexes wrap, as the chips' tables do.
    const int64_t raw = (int64_t{1} << (k + 4)) + (int64_t{1} << (k + 1)) * j;
    int32_t v = static_cast<int16_t>(static_cast<uint16_t>(raw)) / 2;
    if (sampleBits > 12) v = v * (1 << (sampleBits - 12));
    else if (sampleBits < 12) v >>= (12 - sampleBits);
    table[static_cast<size_t>(i)] = static_cast<int16_t>(v);
  }
  return table;
}

C_ADPCMEncDec::C_ADPCMEncDec(int sampleBits, int stepCount) {
  // Keep the resolution where the shifts below stay defined.
  sampleBits = std::clamp(sampleBits, 4, 16);
  // At most 256 steps keeps each step index within the uint8_t entries of m_stepIndexRecord.
  stepCount = std::clamp(stepCount, 1, 256);
  m_sampleBits = static_cast<uint8_t>(sampleBits);
  // For 12-bit samples the middle is 2048, the unsigned top 4095 and the predictor range
  // -2048..2047.
  m_midLevel = 1 << (sampleBits - 1);
  m_maxUnsigned = (1 << sampleBits) - 1;
  m_maxSigned = m_midLevel - 1;
  m_minSigned = -m_midLevel;
  m_indexTable = kIndexTable;
  m_stepCount = stepCount;
  m_stepTable = MakeStepTable(sampleBits, stepCount);
}

C_ADPCMEncDec::~C_ADPCMEncDec() = default;

// The fixed parts are upper bounds in bytes: 1000 samples with preamble and return to zero give
// 500 + 132 + 3 = 635. Init runs even for a refused count, so calling this in the middle of a
// stream loses the coder state.
int C_ADPCMEncDec::GetEncodedSize(int count, int mode) {
  Init(count, mode);
  if (count < 0 || count > kMaxCount) return 0;
  return count / 2 + (m_returnToZero ? 132 : 4) + (m_preamble ? 3 : 0);
}

// Each byte holds two codes and each code becomes a two-byte sample, hence the factor 4.
int C_ADPCMEncDec::GetDecodedSize(int count, int mode) { return 4 * C_ADPCMEncDec::GetEncodedSize(count, mode); }

void C_ADPCMEncDec::Init(int count, int mode) {
  m_stepIndex = 0;
  m_predictor = 0;
  m_patternState = 0;
  m_bytePosition = 0;
  m_codeBits = 4;
  m_codeMask = 15;
  m_preamble = (mode & kModePreamble) ? 1 : 0;
  m_returnToZero = (mode & kModeNoReturnToZero) ? 0 : 1;
}

// Unlike Init, this leaves the mode flags and m_bytePosition as they are.
void C_ADPCMEncDec::ResetState() {
  m_stepIndex = 0;
  m_predictor = 0;
  m_patternState = 0;
  m_codeBits = 4;
  m_codeMask = 15;
}

void C_ADPCMEncDec::RecordStepIndex(int position) {
  if (position >= 0 && static_cast<size_t>(position) < m_stepIndexRecord.size())
    m_stepIndexRecord[static_cast<size_t>(position)] = static_cast<uint8_t>(m_stepIndex);
}

int C_ADPCMEncDec::Encode(int count, const uint16_t* samples, uint8_t* out, int outLength, int mode,
                          I_ProgressCallback* sink) {
  if (count < 0 || count > kMaxCount || (count > 0 && !samples) || !out || outLength <= 0) return 0;
  C_CodecProgress progress(sink, static_cast<uint64_t>(count));
  progress.Begin();
  Init(count, mode);
  // One entry per code position the buffer could hold, but no more than this
  // encode can write.
  m_stepIndexRecord.assign(std::min(2 * static_cast<size_t>(outLength),
                                    static_cast<size_t>(count) + kPreambleCodes + kMaxTailCodes + 4),
                           0);

  int position = 0;
  auto put = [&](uint8_t code) {
    // The code was computed before this call, so the index recorded is the one that follows it.
    RecordStepIndex(position);
    if (!PutCode(out, outLength, position, code)) return false;
    ++position;
    return true;
  };
  if (m_preamble) {
    for (int i = 0; i < kPreambleCodes; ++i)
      if (!put(EncodeSample(m_maxUnsigned))) return m_bytePosition;
  }
  for (int i = 0; i < count; ++i) {
    if (!put(EncodeSample(samples[i]))) return m_bytePosition;
    progress.Advance();
  }
  uint8_t tail[kMaxTailCodes];
  const int n = EncodeTail(tail, position);
  for (int i = 0; i < n; ++i) {
    // EncodeTail has already recorded the step index of each tail code; going through put would
    // overwrite those entries with the final index.
    if (!PutCode(out, outLength, position, tail[i])) return m_bytePosition;
    ++position;
  }
  progress.Finish();
  // Nothing written is no byte used.
  return position == 0 ? 0 : m_bytePosition + 1;
}

int C_ADPCMEncDec::EncodeBlock(const uint16_t* samples, int reserved, int start, int count, uint8_t* out,
                               int outLength, int mode, I_ProgressCallback* sink) {
  if (start < 0 || !samples) return 0;
  return Encode(count, samples + start, out, outLength, mode, sink);
}

// An even position overwrites the whole byte and an odd one ORs into it, so codes must be stored
// in ascending order, but the buffer need not be cleared first. Codes 4 and 10 give 0x4A.
int C_ADPCMEncDec::PutCode(uint8_t* buffer, int length, int position, uint8_t code) {
  if (!buffer || position < 0) return 0;
  const int byte = position / 2;
  m_bytePosition = byte;
  if (byte >= length) return 0;
  if (position & 1) buffer[byte] = static_cast<uint8_t>(buffer[byte] | (code & 15));
  else buffer[byte] = static_cast<uint8_t>((code & 15) << 4);
  return 1;
}

int C_ADPCMEncDec::GetCode(const uint8_t* buffer, int length, int position, uint8_t* code) {
  if (!buffer || position < 0) return 0;
  const int byte = position / 2;
  m_bytePosition = byte;
  if (byte >= length) return 0;
  *code = (position & 1) ? (buffer[byte] & 15) : (buffer[byte] >> 4);
  return 1;
}

// At 12 bits and step index 0 each 4-bit code moves the level by an odd amount, so a group of four
// starting at +1 or -1 cannot reach 0 while the index stays 0. These sequences raise the index for
// a moment to change the parity: from +1 the levels are 10, 4, 1, 0 and the index goes 2, 1, 0, 0.
const uint8_t* C_ADPCMEncDec::ClosingCodes(int predictor) const {
  static const uint8_t kFromPlusOne[4] = {4, 10, 9, 8};
  static const uint8_t kFromMinusOne[4] = {12, 2, 1, 0};
  return predictor > 0 ? kFromPlusOne : kFromMinusOne;
}

// Fills the stream up to a multiple of four codes and, for return to zero, keeps steering the
// predictor toward 0 until both level and step index are 0. The codes go to codesOut, while the
// coder state advances as if they had been written.
int C_ADPCMEncDec::EncodeTail(uint8_t* codesOut, int position) {
  if (position % 4 == 0) {
    if (!m_returnToZero) return 0;
    if (m_stepIndex == 0 && m_predictor == 0) return 0;
  }
  int n = 0;
  auto emit = [&](uint8_t code) {
    if (n >= kMaxTailCodes) return false;
    uint16_t index = m_stepIndex;
    m_predictor = ReconstructSample(m_predictor, code, &index);
    m_stepIndex = index;
    codesOut[n++] = code;
    RecordStepIndex(position);
    ++position;
    return true;
  };
  for (;;) {
    // The target is level 0, so the difference to code is the negated predictor.
    if (!emit(QuantizeDifference(-m_predictor, m_stepIndex))) return 0;
    if (position % 4 != 0) continue;
    if (!m_returnToZero) return n;
    if (m_stepIndex != 0) continue;
    if (m_predictor == 0) return n;
    if (m_predictor == 1 || m_predictor == -1) {
      const uint8_t* closing = ClosingCodes(m_predictor);
      for (int i = 0; i < 4; ++i)
        if (!emit(closing[i])) return 0;
      return n;
    }
  }
}

// Tries the step, its half, its quarter and so on, from the top magnitude bit down, and changes no
// state. With step 16 and difference -20, the sign gives 8 and 20 > 16 sets bit 2; the remaining 4
// exceeds neither 8 nor 4, so the code is 12.
uint8_t C_ADPCMEncDec::QuantizeDifference(int difference, int stepIndex) {
  const int magnitudeBits = m_codeBits - 1;
  uint8_t code = 0;
  if (difference < 0) {
    code = static_cast<uint8_t>(1 << magnitudeBits);
    difference = -difference;
  }
  int16_t s = m_stepTable[static_cast<size_t>(std::clamp(stepIndex, 0, m_stepCount - 1))];
  for (int bit = magnitudeBits - 1; bit >= 0; --bit) {
    if (difference > s) {
      code = static_cast<uint8_t>(code | (1 << bit));
      difference -= s;
    }
    s = static_cast<int16_t>(s >> 1);
  }
  return code;
}

// Adds the step fractions selected by the code and returns the clamped new level. Code 12 at step
// 16 gives -(16 + 2) = -18, and a 4-bit coder then raises the index by 2. The step is read before
// the index changes; encoder and decoder must keep this order to stay equal.
int C_ADPCMEncDec::ReconstructSample(int predictor, uint8_t code, uint16_t* stepIndex) {
  const int magnitudeBits = m_codeBits - 1;
  const int index = std::min<int>(*stepIndex, m_stepCount - 1);
  int16_t s = m_stepTable[static_cast<size_t>(index)];
  int v = 0;
  for (int bit = magnitudeBits - 1; bit >= 0; --bit) {
    if (code & (1 << bit)) v += s;
    s = static_cast<int16_t>(s >> 1);
  }
  v += s;  // the half step left below the last bit
  if (code & (1 << magnitudeBits)) v = -v;
  const int next = index + m_indexTable[code & (m_codeMask >> 1)];
  *stepIndex = static_cast<uint16_t>(std::clamp(next, 0, m_stepCount - 1));
  return std::clamp(predictor + v, m_minSigned, m_maxSigned);
}

uint8_t C_ADPCMEncDec::EncodeSample(int sample) {
  const int difference = sample - m_midLevel - m_predictor;
  uint8_t code = QuantizeDifference(difference, m_stepIndex);
  // After all-ones, zero, all-ones a zero code is never written: the chips
  // read that run as a marker.
  if (m_patternState == 3 && code == 0) code = static_cast<uint8_t>(1 << (m_codeBits - 1));
  uint16_t index = m_stepIndex;
  // The state must follow the code actually written, including a substituted one, or the decoder
  // would drift away from the encoder.
  m_predictor = ReconstructSample(m_predictor, code, &index);
  m_stepIndex = index;
  if (code == m_codeMask && (m_patternState == 0 || m_patternState == 2)) ++m_patternState;
  else if (code == 0 && m_patternState == 1) m_patternState = 2;
  else m_patternState = 0;
  return code;
}

uint16_t C_ADPCMEncDec::DecodeSample(uint8_t code) {
  uint16_t index = m_stepIndex;
  m_predictor = ReconstructSample(m_predictor, code, &index);
  m_stepIndex = index;
  return static_cast<uint16_t>(std::clamp(m_midLevel + m_predictor, 0, m_maxUnsigned));
}

// Preamble and tail codes come out as ordinary samples, since nothing in the stream marks them;
// outBytes is the only other limit. Three code bytes give at most six samples, or 12 bytes.
// Missing codes count as an empty stream.
int C_ADPCMEncDec::Decode(const uint8_t* codes, int codeLength, uint16_t* out, int outBytes,
                          I_ProgressCallback* sink) {
  if (!codes || codeLength < 0) codeLength = 0;
  const int maxSamples = (out && outBytes > 0) ? outBytes / 2 : 0;
  C_CodecProgress progress(sink, static_cast<uint64_t>(maxSamples));
  progress.Begin();
  ResetState();
  int n = 0;
  while (n < maxSamples) {
    uint8_t code = 0;
    if (!GetCode(codes, codeLength, n, &code)) break;
    out[n] = DecodeSample(code);
    ++n;
    progress.Advance();
  }
  progress.Finish();
  return 2 * n;
}
