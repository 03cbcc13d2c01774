/*
 * Decodes blocks of 4-bit ADPCM codes to 12-bit samples around 2048. Each coded block brings its
 * own step index and first sample, which Codes carries through Reconstruct from code to code.
 * Nothing survives from one block to the next, which is why Reset has nothing to do.
 */
#include "codecs/rbf_kadm_decoder.h"

#include <algorithm>

#include "codecs/adpcm_enc_dec.h"

uint16_t C_RbfKadmDecoder::Reconstruct(uint16_t previous, uint8_t code, int* stepIndex) {
  const int s = RbfAdpcmStepTable()[*stepIndex];
  // With s = 16, code 5 gives 16 + 4 + 2 = 22, so 2048 becomes 2070; code 13 has the sign bit and
  // gives 2026. The step index moves only after its step was read.
  const int difference = ((code & 4) ? s : 0) + ((code & 2) ? s / 2 : 0) + ((code & 1) ? s / 4 : 0) + s / 8;
  *stepIndex = std::clamp(*stepIndex + C_ADPCMEncDec::kIndexTable[code & 7], 0, 63);
  const int v = previous - 2048 + ((code & 8) ? -difference : difference);
  if (v >= 2048) return 4095;
  if (v < -2048) return 0;
  return static_cast<uint16_t>(v + 2048);
}

uint32_t C_RbfKadmDecoder::BlockSize(const uint8_t* block, uint32_t) const {
  // A long block is 3 head bytes and 256 code bytes; a short one has 4 head bytes and its code
  // count in byte 1.
  return (block[0] & 3) == 3 ? 259 : block[1] + 4u;
}

bool C_RbfKadmDecoder::Silence(const uint8_t* block, C_RbfSampleSink& sink) {
  return sink.Fill(2048, uint64_t{SilenceCount(block)} * kSilenceUnit);
}

bool C_RbfKadmDecoder::RawSample(const uint8_t* block, C_RbfSampleSink& sink) {
  return sink.Put(static_cast<uint16_t>(block[2] >> 4 | block[3] << 4));
}

bool C_RbfKadmDecoder::LongBlock(const uint8_t* block, uint32_t, C_RbfSampleSink& sink) {
  // The sample's low four bits come first: bytes 0x50, 0x83 give 0x835. The six-bit step index
  // cannot leave the 64-step table.
  return Codes(block[0] >> 2, static_cast<uint16_t>(block[1] >> 4 | block[2] << 4), block + 3, 256, sink);
}

bool C_RbfKadmDecoder::ShortBlock(const uint8_t* block, uint32_t, C_RbfSampleSink& sink) {
  return Codes(block[0] >> 2, static_cast<uint16_t>(block[2] >> 4 | block[3] << 4), block + 4, block[1], sink);
}

bool C_RbfKadmDecoder::Codes(int stepIndex, uint16_t first, const uint8_t* codes, uint32_t count,
                             C_RbfSampleSink& sink) {
  if (!sink.Put(first)) return false;
  uint16_t sample = first;
  for (uint32_t i = 0; i < count; ++i) {
    for (const uint8_t code : {static_cast<uint8_t>(codes[i] >> 4), static_cast<uint8_t>(codes[i] & 0x0F)}) {
      sample = Reconstruct(sample, code, &stepIndex);
      if (!sink.Put(sample)) return false;
    }
  }
  return true;
}
