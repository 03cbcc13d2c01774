#pragma once
// The CLP vocoder: a code-excited linear-prediction coder of 16-bit speech.
// A frame holds 192 samples (three subframes of 64) and 8 + 6 x mode bytes:
// a tenth-order envelope as three LSF codebook indices, per subframe a
// fractional pitch lag and a pitch gain, and `mode` (1..3) stages of four
// signed pulses with a gain. Frames are little-endian 16-bit words:
//   word 0        bit 0 coded frame, bits 1-2 subframe 0 lag fraction
//                 (0, 1 = +1/3, 3 = -1/3), bits 3-9 subframe 0 lag - 16,
//                 bits 10-14 subframe 1 lag difference code
//   word 1        LSF indices 1 (low byte) and 2 (high byte)
//   word 2        bits 0-7 LSF index 3, bits 8-12 subframe 2 lag difference code
//   word 3        pitch gain indices of subframes 0, 1, 2 (5 bits each)
//   word 4+3k+s   stage k of subframe s: bits 0-5 pulse position set,
//                 bits 6-11 pulse gain, bits 12-15 pulse signs (1 = negative)
// The decoder skips a frame whose bit 0 is clear and repeats the samples of
// the frame before it.
//
// Every call below codes with a fresh state of its own, so calls on several
// threads at once never meet.
//
// The raw frame file of a vocoder container is what ClpEncodeToFile writes:
// frames back to back, nothing else. The in-memory forms code the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kClpFrameSamples = 192;

// Bytes of a frame of `mode`; 0 when the mode is not 1..3.
int ClpFrameBytes(int mode);

// Codes floor(count / 192) frames (a final partial frame is dropped) into a
// new or truncated file, each written as soon as it is complete. 1 on
// success, also with fewer than 192 samples (the file stays empty); 0 for a
// bad mode or an output that cannot be created (nothing coded), or when a
// write fails (coding stops and the file is deleted).
int ClpEncodeToFile(const int16_t* samples, uint32_t count, int mode, const char* path);

// Decodes the frames of the file into `out`, 192 samples per whole frame
// (a partial frame at the end is not decoded). 1 on success; 0 for a bad
// mode, a file that cannot be opened, or when `out` could not take every
// frame (it then holds what fitted).
int ClpDecodeFromFile(const char* path, int mode, int16_t* out, uint32_t capacity);

// The same codings in memory. `frames` is replaced by the coded frames.
int ClpEncodeFrames(const int16_t* samples, size_t count, int mode, std::vector<uint8_t>* frames);
// `decoded` (when given) gets the samples written.
int ClpDecodeFrames(const uint8_t* frames, size_t size, int mode, int16_t* out, size_t capacity, size_t* decoded);
