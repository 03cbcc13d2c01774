// Stand-in of the TRX codec library: ADPCM frames of 160 samples (20 ms at
// 8 kHz), 4-bit codes in mode 0 and 3-bit codes in mode 1, a key frame every
// 16 frames (stand-ins/codec_common/framed_adpcm.h has the coded file).
#include <type_traits>

#include "codecs/codec_library_procs.h"
#include "platform/export.h"
#include "stand-ins/codec_common/framed_adpcm.h"

namespace {

constexpr uint8_t kPlainKind = 4;

bool CodecOf(int mode, standin::S_FramedCodec* codec) {
  if (mode != 0 && mode != 1) return false;
  *codec = {160, mode == 0 ? 4 : 3, kPlainKind, 16};
  return true;
}

}  // namespace

TN_EXPORT int TRX_GetFrameSize(int mode, int* frameBytes, int* frameSamples) {
  return standin::FramedGetFrameSize(CodecOf, mode, frameBytes, frameSamples);
}

TN_EXPORT int TRX_Encode(const int16_t* samples, int count, int mode, const char* codedPath) {
  return standin::FramedEncodeFile(CodecOf, "TRX", samples, count, mode, codedPath);
}

TN_EXPORT int TRX_Decode(const char* codedPath, int mode, int16_t* samples, int capacity) {
  return standin::FramedDecodeFile(CodecOf, "TRX", codedPath, mode, samples, capacity);
}

static_assert(std::is_same_v<decltype(&TRX_GetFrameSize), TrxGetFrameSizeProc>);
static_assert(std::is_same_v<decltype(&TRX_Encode), TrxEncodeProc>);
static_assert(std::is_same_v<decltype(&TRX_Decode), TrxDecodeProc>);
