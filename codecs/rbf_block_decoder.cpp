/*
 * Steps through a payload of variable-sized blocks whose kind is the low two bits of their first
 * byte. Walk hands each block to its handler and succeeds only on reaching an end, while
 * GetCutLength uses the same sizes to find how many whole blocks fit a limit.
 */
#include "codecs/rbf_block_decoder.h"

#include "audio/byte_reader.h"

namespace {

enum : int { kSilence = 0, kShort = 1, kRaw = 2, kLong = 3 };

}  // namespace

bool C_RbfBlockDecoder::Walk(const uint8_t* payload, uint32_t length, C_RbfSampleSink& sink) {
  if (!payload) return false;
  Reset();
  uint32_t pos = 0;
  while (pos < length) {
    const uint8_t* block = payload + pos;
    const uint32_t left = length - pos;
    if (left < 2) return AcceptsOneByteEnd() && block[0] == 0;
    const int kind = block[0] & 3;
    const uint32_t size = kind == kSilence ? 2 : kind == kRaw ? 4 : BlockSize(block, left);
    // Refuses a block that would not advance pos or that runs past the payload, before a handler
    // sees it.
    if (size == 0 || size > left) return false;
    bool ok = true;
    switch (kind) {
      case kSilence:
        if (IsEnd(block)) return true;
        ok = Silence(block, sink);
        break;
      case kRaw: ok = RawSample(block, sink); break;
      case kLong: ok = LongBlock(block, size, sink); break;
      default: ok = ShortBlock(block, size, sink); break;
    }
    if (!ok) return false;
    pos += size;
  }
  return false;
}

uint32_t C_RbfBlockDecoder::GetCutLength(const uint8_t* payload, uint32_t length, uint32_t limit) {
  if (!payload) return 0;
  uint32_t kept = 0;
  while (length - kept >= 2) {
    const uint8_t* block = payload + kept;
    const int kind = block[0] & 3;
    if (kind == kSilence && IsEnd(block)) break;
    const uint32_t size = kind == kSilence ? 2 : kind == kRaw ? 4 : BlockSize(block, length - kept);
    // kept never exceeds length or limit, so the subtractions cannot wrap. Blocks of 2, 4 and 4
    // bytes under a limit of 8 give 6.
    if (size == 0 || size > length - kept || size > limit - kept) break;
    kept += size;
  }
  return kept;
}

void C_RbfBlockDecoder::GetEndMark(uint8_t* out) const { PutU16(out, 0); }
