// Stand-in of the ZUK codec library: ADPCM frames of 256 samples (32 ms at
// 8 kHz), 3-bit codes in mode 0 and 2-bit codes in mode 1, a key frame every
// 8 frames (stand-ins/codec_common/framed_adpcm.h has the coded file).
#include <type_traits>

#include "codecs/codec_library_procs.h"
#include "platform/export.h"
#include "stand-ins/codec_common/framed_adpcm.h"

namespace {

constexpr uint8_t kPlainKind = 6;

bool CodecOf(int mode, standin::S_FramedCodec* codec) {
  if (mode != 0 && mode != 1) return false;
  *codec = {256, mode == 0 ? 3 : 2, kPlainKind, 8};
  return true;
}

}  // namespace

TN_EXPORT int ZUK_GetFrameSize(int mode, int* frameBytes, int* frameSamples) {
  return standin::FramedGetFrameSize(CodecOf, mode, frameBytes, frameSamples);
}

TN_EXPORT int ZUK_Encode(const int16_t* samples, int count, int mode, const char* codedPath) {
  return standin::FramedEncodeFile(CodecOf, "ZUK", samples, count, mode, codedPath);
}

TN_EXPORT int ZUK_Decode(const char* codedPath, int mode, int16_t* samples, int capacity) {
  return standin::FramedDecodeFile(CodecOf, "ZUK", codedPath, mode, samples, capacity);
}

static_assert(std::is_same_v<decltype(&ZUK_GetFrameSize), TrxGetFrameSizeProc>);
static_assert(std::is_same_v<decltype(&ZUK_Encode), TrxEncodeProc>);
static_assert(std::is_same_v<decltype(&ZUK_Decode), TrxDecodeProc>);
