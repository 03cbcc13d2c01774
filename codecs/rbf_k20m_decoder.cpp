/*
 * Turns a stream of 16-bit words into samples, carrying a running level and a scale from word to
 * word. Walk decodes, while GetCutLength only adds up record sizes, so RecordSize must agree with
 * the bytes Walk consumes for each word. A stream that runs out before its end word fails.
 */
#include "codecs/rbf_k20m_decoder.h"

#include "audio/byte_reader.h"

namespace {

// Scale by the low four bits of a scale word; the step is scale x 8.
const int kScale[16] = {16, 32, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The silence, event and end words match this pattern too, so Walk must compare for them first.
bool IsControlWord(uint16_t w) { return ((w >> 5) & 0x1F) == 0x10; }

// Five-bit two's complement: 15 stays 15, 16 becomes -16 and 31 becomes -1.
int Code(int bits) { return bits >= 16 ? bits - 32 : bits; }

}  // namespace

uint32_t C_RbfK20MDecoder::RecordSize(uint16_t word) {
  if (word == kSilenceWord) return 4;
  if (word == kEventWord) return 6;
  return 2;
}

bool C_RbfK20MDecoder::Walk(const uint8_t* payload, uint32_t length, C_RbfSampleSink& sink) {
  C_ByteReader r(payload, length);
  // Unsigned, so a long climb wraps instead of overflowing.
  uint32_t level = 2048;
  // Until a scale word arrives every step is 0, so pair words just repeat the start level.
  int scale = 0;
  auto sample = [&]() -> uint16_t {
#if TN_RESCONV_BUILD
    return static_cast<uint16_t>(level);
#else
    return static_cast<uint16_t>(level & 0xFFF);
#endif
  };
  while (r.Has(2)) {
    const uint16_t w = r.U16();
    if (w == kEndWord) return true;
    if (w == kSilenceWord) {
      if (!r.Has(2)) return false;
      if (!sink.Fill(sample(), SilenceSamples(r.U16()))) return false;
      continue;
    }
    if (w == kEventWord) {
      if (!r.Skip(4)) return false;
      continue;
    }
    if (IsControlWord(w)) {
      if (w & 0x10) scale = kScale[w & 0x0F];
      continue;
    }
    for (const int bits : {w & 0x1F, (w >> 5) & 0x1F}) {
      // Code 3 at scale 16 adds 384: level 4000 becomes 4384, which the 12-bit mask wraps to 288.
      level += static_cast<uint32_t>(Code(bits) * scale * 8);
#if !TN_RESCONV_BUILD
      level &= 0xFFF;
#endif
      if (!sink.Put(sample())) return false;
    }
  }
  return false;
}

uint32_t C_RbfK20MDecoder::GetCutLength(const uint8_t* payload, uint32_t length, uint32_t limit) {
  if (!payload) return 0;
  uint32_t kept = 0;
  while (kept + 2 <= length) {
    const uint16_t w = GetU16(payload + kept);
    if (w == kEndWord) break;
    const uint32_t size = RecordSize(w);
    // kept stays at or below both length and limit, so neither subtraction can wrap.
    if (size > length - kept || size > limit - kept) break;
    kept += size;
    if (kept >= limit) break;
  }
  return kept;
}

void C_RbfK20MDecoder::GetEndMark(uint8_t* out) const { PutU16(out, kEndWord); }
