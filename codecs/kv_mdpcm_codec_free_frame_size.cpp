/*
 * Codes 12-bit samples as byte pairs of table entry and signed code, leaving the choice of both to
 * a frame encoder that works on values 16 times as large. Encode submits one frame at a time, and
 * a call may hand back a frame without taking the new input. Submitting is therefore a loop, and
 * what the encoder still holds is drained before the closing tail is written.
 */
#include "codecs/kv_mdpcm_codec_free_frame_size.h"

#if !TN_RESCONV_BUILD

#include <algorithm>

#include "codecs/codec_progress.h"
#include "codecs/shaped_frame_encoder.h"

namespace {

constexpr int kEncoderResolution = 16;
constexpr int kEncoderMode = 0;  // every sample as a code

int16_t ToShapedDomain(int sample) { return static_cast<int16_t>(std::clamp((sample - 2048) * 16, -32768, 32767)); }

// Bit 4 is the sign and bits 0 to 3 the magnitude: 0x13 gives -3, 0x10 gives 0.
int SignedCode(int16_t code) { return (code & 16) ? -(code & 15) : (code & 15); }

}  // namespace

C_KVMdpcmCodecFreeFrameSize::C_KVMdpcmCodecFreeFrameSize() {
  for (int p = 0; p < 16; ++p) {
    // Going through uint16_t keeps the low 16 bits of a larger product, so 63472 is stored as
    // -2064.
    m_scaledThresholds[p] = static_cast<int16_t>(static_cast<uint16_t>(m_table[p].threshold * 16));
    m_scaledSteps[p] = static_cast<int16_t>(static_cast<uint16_t>(m_table[p].step * 16));
  }
}

C_KVMdpcmCodecFreeFrameSize::~C_KVMdpcmCodecFreeFrameSize() = default;

uint32_t C_KVMdpcmCodecFreeFrameSize::Encode(uint32_t count, const uint16_t* samples, uint8_t* out,
                                             uint32_t outCapacity, int startLevel, int fadeOut,
                                             I_ProgressCallback* sink) {
  // The count limit is tested before the size call, whose 2 * n + 66 could wrap for huge counts.
  if (!out || (count > 0 && !samples) || count > kMaxCount || outCapacity < GetEncodedBufferSize(count)) return 0;
  startLevel = std::clamp(startLevel, 0, 4095);
  int32_t level = (startLevel - 2048) * 16;
  // The encoder's reconstruction starts where the decoder's level does.
  m_shaped.Reset(static_cast<int16_t>(level));
  C_PairWriter writer(out, outCapacity);
  C_CodecProgress progress(sink, count);
  progress.Begin();

  // Keeps `level` at the sum of the codes written, which only the tail needs.
  auto writeFrame = [&](int entry, int length, const int16_t* codes) {
    for (int k = 0; k < length; ++k) {
      const int q = SignedCode(codes[k]);
      writer.Put(entry, q);
      level += q * m_scaledSteps[entry];
    }
  };
  bool stuck = false;
  uint32_t consumed = 0;
  while (consumed < count && !stuck) {
    const uint32_t remaining = count - consumed;
    const int length = ChooseFrameLength(remaining);
    const uint32_t real = std::min<uint32_t>(static_cast<uint32_t>(length), remaining);
    int16_t input[kMaxFrameLength];
    for (int k = 0; k < length; ++k) {
      // A padded odd frame repeats its last sample: no step to silence inside speech.
      const uint32_t index = consumed + std::min<uint32_t>(static_cast<uint32_t>(k), real - 1);
      input[k] = ToShapedDomain(samples[index]);
    }
    for (;;) {
      int entry = 0, frameLength = 0, mode = kEncoderMode, auxiliary = 0;
      int16_t codes[kShapedFrameMaxLength];
      const int flags = m_shaped.Encode(&entry, &frameLength, codes, length, input, &mode, &auxiliary,
                                        m_scaledThresholds, m_scaledSteps, kEncoderResolution);
      if (flags & kShapedFrameReturned) writeFrame(entry, frameLength, codes);
      if (flags & kShapedInputTaken) break;
      // With nothing taken and nothing returned, another try would loop forever.
      if (!(flags & kShapedFrameReturned)) {
        stuck = true;
        break;
      }
    }
    consumed += real;
    progress.ReportDone(consumed);
  }
  for (;;) {
    int entry = 0, frameLength = 0, mode = 0, auxiliary = 0;
    int16_t codes[kShapedFrameMaxLength];
    const int flags = m_shaped.Encode(&entry, &frameLength, codes, 0, nullptr, &mode, &auxiliary,
                                      m_scaledThresholds, m_scaledSteps, kEncoderResolution);
    if (!(flags & kShapedFrameReturned)) break;
    writeFrame(entry, frameLength, codes);
  }
  // Runs after the drain because drained frames still move `level`. It starts at and moves by
  // multiples of 16, so the division is exact: 384 becomes 2072.
  if (fadeOut && level != 0) WriteTail(writer, level / 16 + 2048);
  if (stuck || writer.Failed()) return 0;
  progress.Finish();
  return 2 * writer.Pairs();
}

#endif
