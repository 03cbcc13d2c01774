/*
 * Streams codec frames from one file to another in a single pass and merges a list of marks into
 * them. Each round reads a whole frame, gathers the marks that fall in its sample range, writes
 * their group and then the frame bytes. The frame position and the mark index only move forward,
 * so the marks must come in ascending samplePos order.
 */
#include "codecs/trx_mark_packer.h"

#include <vector>

namespace {

bool ReadWord(std::FILE* in, uint16_t* w) {
  uint8_t b[2];
  // The low byte comes first whatever the machine's byte order: bytes 40 01 give 0x0140 = 320.
  if (std::fread(b, 1, 2, in) != 2) return false;
  *w = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

}  // namespace

int C_TrxMarkPacker::Pack(std::FILE* in, std::FILE* out, int reserved, uint32_t startPos, const S_ActionMark* marks,
                          int markCount) {
  if (!in || !out || markCount < 0 || (markCount > 0 && !marks)) return 0;
  uint16_t frameSize = 0, samplesPerFrame = 0;
  if (!ReadWord(in, &frameSize) || !ReadWord(in, &samplesPerFrame)) return 0;
  // A frame of fewer than 2 bytes has no first word, and S = 0 no scale.
  if (frameSize < 2 || samplesPerFrame == 0) return 0;
  // S / 256 rounded up, so that the largest offset, S - 1, still fits a byte: S = 320 gives 2, and
  // offset 319 is stored as 159.
  const uint32_t divisor = ((samplesPerFrame - 1u) >> 8) + 1u;
  std::vector<uint8_t> frame(static_cast<size_t>(frameSize) + 2);
  uint64_t a = startPos;
  int next = 0;  // the first mark not yet passed
  for (;;) {
    const size_t got = std::fread(frame.data(), 1, 2, in);
    if (got == 0) return std::ferror(in) ? 0 : 1;  // the end, at a frame boundary
    if (got < 2) return 0;
    // The first two bytes are read on their own because the frame's length depends on the first
    // one; the buffer has room for the longer form.
    const size_t rest = static_cast<size_t>(frameSize) - 2 + ((frame[0] & 0x0F) == 5 ? 2 : 0);
    if (std::fread(frame.data() + 2, 1, rest, in) != rest) return 0;

    const uint64_t end = a + samplesPerFrame - 1;
    while (next < markCount && marks[next].samplePos < a) ++next;
    if (next < markCount && marks[next].samplePos <= end) {
      int n = 0;
      uint8_t group[1 + 3 * kMaxMarksPerGroup + 1];
      for (; next < markCount && marks[next].samplePos <= end; ++next) {
        if (n == kMaxMarksPerGroup) continue;  // the rest of the frame's marks are dropped
        group[1 + 3 * n] = static_cast<uint8_t>((marks[next].samplePos - a) / divisor);
        group[2 + 3 * n] = marks[next].type;
        group[3 + 3 * n] = marks[next].value;
        ++n;
      }
      group[0] = static_cast<uint8_t>(n * 16 + 3);
      size_t length = 1 + 3 * static_cast<size_t>(n);
      // The zero keeps the group at an even length: n = 2 gives 7 + 1 = 8 bytes, n = 1 gives 4
      // without it.
      if (n % 2 == 0) group[length++] = 0;
      if (std::fwrite(group, 1, length, out) != length) return 0;
    }
    const size_t total = 2 + rest;
    if (std::fwrite(frame.data(), 1, total, out) != total) return 0;
    a += samplesPerFrame;
  }
}
