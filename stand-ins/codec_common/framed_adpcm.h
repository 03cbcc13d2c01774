#pragma once
// The coded file of the TRX and ZUK codec stand-ins: fixed-size ADPCM
// frames behind a four-byte header, the layout the containers copy frame by
// frame.
//
//   u16 frame bytes B (a plain frame), u16 samples per frame S
//   frames, each of S samples:
//     byte 0   high nibble the code width, low nibble the kind: the codec's
//              plain kind, or 5 for a key frame, which is 2 bytes longer
//     byte 1   step index at the frame's start (0..88)
//     bytes 2-3  key frames only: the predictor at the frame's start (s16)
//     then the S packed codes
//
// The first frame and every keyEvery-th after it are key frames, so a
// player can start at any of them; a plain frame goes on from the state the
// frame before it left. A last partial frame is coded padded with zeros.
// Low nibbles 1 and 3 stay free: the containers use them for silence and
// mark records.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

constexpr uint8_t kKeyFrameKind = 5;

struct S_FramedCodec {
  uint16_t frameSamples;
  int bits;           // 2..5
  uint8_t plainKind;  // low nibble of a plain frame: not 1, 3, 5 or 15
  int keyEvery;       // >= 1
};

// Bytes of a plain frame (the header's B).
uint16_t FramedFrameBytes(const S_FramedCodec& codec);

std::vector<uint8_t> EncodeFramed(const int16_t* samples, size_t count, const S_FramedCodec& codec);

// The samples of every frame; false for a header that is not the codec's,
// a first frame that is no key frame, an unknown kind, a bad step index or
// a partial frame.
bool DecodeFramed(const uint8_t* data, size_t size, const S_FramedCodec& codec, std::vector<int16_t>* out);

// The three procedures of a framed codec library (TRX, ZUK) over the
// codec of each mode; `name` is the library's procedure prefix in the trace.
using FramedCodecOfMode = bool (*)(int mode, S_FramedCodec* codec);
int FramedGetFrameSize(FramedCodecOfMode codecOf, int mode, int* frameBytes, int* frameSamples);
int FramedEncodeFile(FramedCodecOfMode codecOf, const char* name, const int16_t* samples, int count, int mode,
                     const char* codedPath);
int FramedDecodeFile(FramedCodecOfMode codecOf, const char* name, const char* codedPath, int mode, int16_t* samples,
                     int capacity);

}  // namespace standin
