/*
 * Codes samples into frames that each restart from an absolute first value, with entries and codes
 * chosen by a shared-state frame encoder. Encode fixes the layout and lets the inherited frame
 * loop feed EncodeFrame, which writes whatever frames come back through WriteFrame. Drain then
 * empties the encoder before the end code is put. Decode rebuilds each frame from its own first
 * value and so needs no start level.
 */
#include "codecs/kv_mdpcm_enc_dec.h"

#if !TN_RESCONV_BUILD

#include <algorithm>

#include "codecs/codec_progress.h"
#include "codecs/shaped_frame_encoder.h"

namespace {

constexpr int kEncoderResolution = 9;

// Maps 0 to -32768, 2048 to 0 and 4095 to 32752; the clamp catches samples above 12 bits.
int16_t ToShapedDomain(int sample) { return static_cast<int16_t>(std::clamp((sample - 2048) * 16, -32768, 32767)); }

int SignedCode(int16_t code) { return (code & 16) ? -(code & 15) : (code & 15); }

}  // namespace

// The remap flag is 0 because WriteFrame stores the entry number unmapped, and Decode has to get
// the same entry back from EntryOfParameter.
C_KVMDPCMEncDec::C_KVMDPCMEncDec(int resolutionBits) : C_MDPCMEncDec(0, resolutionBits) {
  for (int p = 0; p < 16; ++p) {
    m_scaledThresholds[p] = static_cast<int16_t>(static_cast<uint16_t>(m_table[p].threshold * 16));
    m_scaledSteps[p] = static_cast<int16_t>(static_cast<uint16_t>(m_table[p].step * 16));
  }
}

C_KVMDPCMEncDec::~C_KVMDPCMEncDec() = default;

uint32_t C_KVMDPCMEncDec::GetEncodedSize(int longLength, int shortLength, uint32_t count, int, int) {
  if (count > kMaxCount || !ValidLengths(longLength, shortLength)) return 0;
  LayoutFrames(count, 0, longLength, shortLength, 0);
  // A frame takes its length plus 2 bytes. One unpadded frame of 32 samples gives 35 here: 34 for
  // the frame and 1 for the end code.
  return count + 3 * (m_padding + m_longFrames + m_shortFrames);
}

// Tells long from short by the returned length, since the frame may come from an earlier
// submission than the current one. Equal lengths count as long. Entry 5 gives control byte 11 when
// long and 10 when short.
void C_KVMDPCMEncDec::WriteFrame(int entry, int length, const int16_t* codes) {
  uint8_t control = 0xFF;
  if (length == m_longLength) control = static_cast<uint8_t>((entry << 1) | 1);
  else if (length == m_shortLength) control = static_cast<uint8_t>(entry << 1);
  PutByte(control);
  // The first code is a full 16-bit value, not sign and magnitude, so it bypasses SignedCode.
  const uint16_t first = static_cast<uint16_t>(codes[0]);
  PutByte(static_cast<uint8_t>(first & 0xFF));
  PutByte(static_cast<uint8_t>(first >> 8));
  // Stored in two's complement, so -3 becomes 0xFD and Decode reads it back through int8_t.
  for (int k = 1; k < length; ++k) PutByte(static_cast<uint8_t>(static_cast<int8_t>(SignedCode(codes[k]))));
}

void C_KVMDPCMEncDec::EncodeFrame(const uint16_t* samples, uint32_t count, uint32_t firstIndex, int length, int,
                                  int) {
  // One failure makes the remaining frames of this encoding no-ops; Encode then returns 0.
  if (m_failed) return;
  if (length < 1 || length > kShapedFrameMaxLength) {
    m_failed = true;  // the frame encoder cannot hold it
    return;
  }
  int16_t input[kShapedFrameMaxLength];
  for (int k = 0; k < length; ++k) {
    const uint32_t index = firstIndex + static_cast<uint32_t>(k);
    // Padding past `count` is the mid level (0 in this domain), whatever the tail mode.
    input[k] = index < count ? ToShapedDomain(samples[index]) : 0;
  }
  // The same input is offered again until it is taken; each round before that must return a frame,
  // or the loop gives up.
  for (;;) {
    int entry = 0, frameLength = 0, mode = kShapedFrameModeFirstValue, auxiliary = 0;
    int16_t codes[kShapedFrameMaxLength];
    const int flags = m_shaped.Encode(&entry, &frameLength, codes, length, input, &mode, &auxiliary,
                                      m_scaledThresholds, m_scaledSteps, kEncoderResolution);
    if (flags & kShapedFrameReturned) WriteFrame(entry, frameLength, codes);
    if (flags & kShapedInputTaken) return;
    if (!(flags & kShapedFrameReturned)) {
      m_failed = true;  // the frame can never fit
      return;
    }
  }
}

// An empty input asks for held frames only; the first call that returns none ends the loop.
bool C_KVMDPCMEncDec::Drain() {
  for (;;) {
    int entry = 0, frameLength = 0, mode = 0, auxiliary = 0;
    int16_t codes[kShapedFrameMaxLength];
    const int flags = m_shaped.Encode(&entry, &frameLength, codes, 0, nullptr, &mode, &auxiliary,
                                      m_scaledThresholds, m_scaledSteps, kEncoderResolution);
    if (!(flags & kShapedFrameReturned)) return true;
    WriteFrame(entry, frameLength, codes);
  }
}

uint32_t C_KVMDPCMEncDec::Encode(int longLength, int shortLength, uint32_t count, const uint16_t* samples,
                                 uint8_t* out, uint32_t outCapacity, int tailMode, int startLevel,
                                 I_ProgressCallback* sink) {
  if (!out || (count > 0 && !samples) || !ValidLengths(longLength, shortLength) ||
      longLength > kShapedFrameMaxLength || shortLength > kShapedFrameMaxLength)
    return 0;
  m_shaped.Reset();
  // WriteFrame compares against these, so they must be set before any frame is coded.
  m_longLength = static_cast<uint16_t>(longLength);
  m_shortLength = static_cast<uint16_t>(shortLength);
  // A result of 0 also stands for a count above kMaxCount.
  const uint32_t needed = GetEncodedSize(longLength, shortLength, count);
  if (needed == 0 || outCapacity < needed) return 0;
  C_CodecProgress progress(sink, count);
  progress.Begin();
  m_failed = false;
  EncodeFrames(longLength, shortLength, count, samples, out, outCapacity, tailMode, startLevel, progress);
  // Held frames must be written ahead of the end code, where Decode stops.
  Drain();
  PutByte(m_endCode);
  // Drops the pointer to the caller's buffer, which is not used after this call.
  m_out = nullptr;
  if (m_failed || m_outPosition > outCapacity) return 0;
  progress.Finish();
  return m_outPosition;
}

uint32_t C_KVMDPCMEncDec::Decode(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength,
                                 uint16_t* out, uint32_t outCapacity, int, I_ProgressCallback* sink) {
  if (!data) dataLength = 0;
  if (!out) outCapacity = 0;
  C_CodecProgress progress(sink, outCapacity);
  progress.Begin();
  uint32_t n = 0;
  if (ValidLengths(longLength, shortLength)) {
    uint32_t pos = 0;
    while (pos < dataLength && n < outCapacity) {
      const uint8_t control = data[pos++];
      if (control == m_endCode) break;
      const int entry = EntryOfParameter(control >> 1);
      // A frame cut off within its first value yields no samples.
      if (entry < 0 || dataLength - pos < 2) break;
      const int step = m_table[entry].step;
      const int16_t first = static_cast<int16_t>(data[pos] | (data[pos + 1] << 8));
      pos += 2;
      // The division truncates toward zero: 4096 gives 2304, -24 gives 2047.
      int level = std::clamp(first / 16 + 2048, 0, 4095);
      out[n++] = static_cast<uint16_t>(level);
      progress.Advance();
      const int length = (control & 1) ? longLength : shortLength;
      for (int k = 1; k < length && pos < dataLength && n < outCapacity; ++k) {
        // At step 8 the byte 0xFD lowers the level by 24, stopping at 0. Running out of data or
        // room ends the frame early and keeps the samples so far.
        level = std::clamp(level + static_cast<int8_t>(data[pos++]) * step, 0, 4095);
        out[n++] = static_cast<uint16_t>(level);
        progress.Advance();
      }
    }
  }
  progress.Finish();
  return n;
}

// For 32 samples the walk steps 1 + 1 + 32 = 34 bytes, the size WriteFrame produces.
bool C_KVMDPCMEncDec::ScanToEndCode(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength,
                                    uint32_t* samples, uint32_t* bytes) {
  // The first sample takes two bytes in place of one code byte.
  return ScanFrames(longLength, shortLength, data, dataLength, 1, samples, bytes);
}

#endif
