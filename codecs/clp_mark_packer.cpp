/*
 * Repacks CLP frames one at a time while holding the next one in hand, because the last frame
 * takes a longer mark window and this must be known before its header is written. PackFiles checks
 * and opens the paths, then passes the streams to Pack, which turns each frame into four header
 * words, its stage words and its marks. The object keeps nothing between calls.
 */
#include "codecs/clp_mark_packer.h"

#include <sys/stat.h>

#include <algorithm>

#include "codecs/clp_vocoder_common.h"

namespace {

bool PutWord(std::FILE* out, uint16_t w) {
  const uint8_t b[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
  return std::fwrite(b, 1, 2, out) == 2;
}

// Reads a whole frame; false at the end of the input (a partial frame included).
bool ReadFrame(std::FILE* in, uint8_t* frame, size_t bytes) { return std::fread(frame, 1, bytes, in) == bytes; }

// Device and inode are compared, so two spellings of one path match. An output that does not exist
// yet makes stat fail and counts as different.
bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

C_ClpMarkPacker::~C_ClpMarkPacker() = default;

int C_ClpMarkPacker::Pack(std::FILE* in, std::FILE* out, int mode, uint32_t startPos, const S_ActionMark* marks,
                          int markCount) {
  const int frameBytes = clp::FrameBytes(mode);
  if (!in || !out || !frameBytes || markCount < 0 || (markCount > 0 && !marks)) return 0;
  const int words = frameBytes / 2;
  uint8_t current[2 * clp::kMaxFrameWords], next[2 * clp::kMaxFrameWords];
  if (!ReadFrame(in, current, static_cast<size_t>(frameBytes))) return std::ferror(in) ? 0 : 1;
  uint64_t p = startPos;
  for (;;) {
    const bool last = !ReadFrame(in, next, static_cast<size_t>(frameBytes));
    if (last && std::ferror(in)) return 0;

    // The mark window of the frame: consecutive windows meet without overlap.
    const uint64_t from = p <= 32 ? p : p - 32;
    // With p = 192 the window is 160 to 351, and the next frame's starts at 352.
    const uint64_t to = p + (last ? 191 : 159);
    uint16_t markWords[kMaxMarksPerFrame];
    int n = 0;
    // The whole list is scanned for each frame, so the marks need no sorting. Those past the
    // seventh are dropped, not carried over.
    for (int i = 0; i < markCount && n < kMaxMarksPerFrame; ++i) {
      const uint64_t pos = marks[i].samplePos;
      if (pos < from || pos > to) continue;
      // Adding 32 first keeps the unsigned difference from going below zero. At p = 192 a mark at
      // 250 gives 90 / 64 = 1; only the last frame's longer window reaches 3, which is folded into
      // 2.
      int quarter = static_cast<int>((pos + 32 - p) / 64);
      if (quarter == 3) quarter = 2;
      markWords[n++] = static_cast<uint16_t>((quarter << 14) | ((marks[i].value & 0x3F) << 8) | marks[i].type);
    }

    uint16_t w[clp::kMaxFrameWords];
    clp::ReadFrameWords(current, words, w);
    const uint16_t h0 = static_cast<uint16_t>((mode << 13) | (n << 10) | (((w[0] >> 10) & 31) << 5) | ((w[2] >> 8) & 31));
    const uint16_t h2 = static_cast<uint16_t>((((w[0] >> 1) & 0xFF) << 8) | (w[2] & 0xFF));
    const uint16_t h3 = static_cast<uint16_t>(((w[3] & 0x7FFF) << 1) | ((w[0] >> 9) & 1));
    if (!PutWord(out, h0) || !PutWord(out, w[1]) || !PutWord(out, h2) || !PutWord(out, h3)) return 0;
    for (int i = 4; i < words; ++i)
      if (!PutWord(out, w[i])) return 0;
    for (int i = 0; i < n; ++i)
      if (!PutWord(out, markWords[i])) return 0;

    if (last) return 1;
    std::copy(next, next + frameBytes, current);
    p += clp::kFrameSamples;
  }
}

int C_ClpMarkPacker::PackFiles(const char* inPath, const char* outPath, int mode, uint32_t startPos,
                               const S_ActionMark* marks, int markCount) {
  if (!inPath || !outPath) return 0;
  // The input is opened first, so that a missing input creates no output.
  std::FILE* in = std::fopen(inPath, "rb");
  if (!in) return 0;
  if (SameFile(inPath, outPath)) {  // creating the output would truncate the input
    std::fclose(in);
    return 0;
  }
  std::FILE* out = std::fopen(outPath, "wb");
  if (!out) {
    std::fclose(in);
    return 0;
  }
  const int result = Pack(in, out, mode, startPos, marks, markCount);
  std::fclose(in);
  // Buffered data may reach the disk only here, so a failed close counts as a failed write.
  const bool closed = std::fclose(out) == 0;
  return closed ? result : 0;
}
