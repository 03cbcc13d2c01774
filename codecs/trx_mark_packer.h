#pragma once
#include "codecs/clp_mark_packer.h"

// Copies the frames of the TRX / ZUK codec libraries and puts a mark group
// before each frame that has marks. The input starts with two 16-bit values,
// the frame size in bytes and the samples per frame S, which are not copied;
// a frame is that size, 2 bytes more when the low nibble of its first byte
// is 5. A mark group is the byte n * 16 + 3 (n = 1..15), then per mark the
// position within the frame scaled by ((S - 1) >> 8) + 1, the event type and
// the event value, and a zero byte when n is even. Marks past the fifteenth
// of a frame are dropped.
class C_TrxMarkPacker : public C_ClpMarkPacker {
 public:
  static constexpr int kMaxMarksPerGroup = 15;

  // `reserved` is not used. 1 when the input ends at a frame boundary; 0 for
  // a missing header, a frame size below 2 or S = 0, a short frame or a
  // failed write.
  int Pack(std::FILE* in, std::FILE* out, int reserved, uint32_t startPos, const S_ActionMark* marks,
           int markCount) override;
};
