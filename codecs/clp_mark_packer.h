#pragma once
// Copies a raw frame file of a frame codec into a container's frame stream
// and puts the sound's action marks in with the frames they fall into.
// C_ClpMarkPacker repacks CLP vocoder frames; C_TrxMarkPacker
// (trx_mark_packer.h) copies the frames of the TRX and ZUK codec libraries.
#include <cstdint>
#include <cstdio>

// One action event of the sound as the containers hand it over, in the order
// of the event list: six bytes, no padding.
#pragma pack(push, 1)
struct S_ActionMark {
  uint32_t samplePos;
  uint8_t type;
  uint8_t value;
};
#pragma pack(pop)
static_assert(sizeof(S_ActionMark) == 6, "marks are packed records");

// Packed CLP frame (little-endian words; W0..W3 and the stage words of the
// source frame):
//   H0  bits 13-14 mode, 10-12 mark count (0..7), 5-9 W0 bits 10-14, 0-4 W2 bits 8-12
//   H1  W1
//   H2  high byte W0 bits 1-8, low byte W2 bits 0-7
//   H3  bits 1-15 W3 bits 0-14, bit 0 W0 bit 9
//   the 3 x mode stage words, then one word per mark: bits 14-15 quarter of
//   the mark window (0..2), 8-13 event value (low 6 bits), 0-7 event type.
// The frame at sample p takes the marks from p - 32 (from p when p <= 32) to
// p + 159, the last frame to p + 191; at most the first seven are written.
class C_ClpMarkPacker {
 public:
  static constexpr int kMaxMarksPerFrame = 7;

  C_ClpMarkPacker() = default;
  virtual ~C_ClpMarkPacker();
  C_ClpMarkPacker(const C_ClpMarkPacker&) = delete;
  C_ClpMarkPacker& operator=(const C_ClpMarkPacker&) = delete;

  // 1 on success, 0 on a read error, a failed write or a bad mode. The
  // output keeps what was written. An input that ends before its first whole
  // frame writes nothing and succeeds; a partial frame at the end is not copied.
  virtual int Pack(std::FILE* in, std::FILE* out, int mode, uint32_t startPos, const S_ActionMark* marks,
                   int markCount);

  // Opens the input, creates the output (binary) and runs Pack. 0 when a file
  // cannot be opened, when both paths name one file, or when the output
  // cannot be closed whole.
  int PackFiles(const char* inPath, const char* outPath, int mode, uint32_t startPos, const S_ActionMark* marks,
                int markCount);
};
