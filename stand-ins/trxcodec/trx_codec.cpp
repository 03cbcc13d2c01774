// Stand-in of the TRX codec library: ADPCM frames of 160 samples (20 ms at
// 8 kHz), 4-bit codes in mode 0 and 3-bit codes in mode 1, a key frame every
// 16 frames (stand-ins/codec_common/framed_adpcm.h has the coded file).
#include <algorithm>
#include <type_traits>
#include <vector>

#include "codecs/codec_library_procs.h"
#include "platform/export.h"
#include "stand-ins/codec_common/codec_files.h"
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
  standin::S_FramedCodec codec{};
  const bool known = CodecOf(mode, &codec);
  if (frameBytes) *frameBytes = known ? standin::FramedFrameBytes(codec) : 0;
  if (frameSamples) *frameSamples = known ? codec.frameSamples : 0;
  return known ? 1 : 0;
}

TN_EXPORT int TRX_Encode(const int16_t* samples, int count, int mode, const char* codedPath) {
  standin::Trace("TRX_Encode count=%d mode=%d", count, mode);
  standin::S_FramedCodec codec{};
  if (!CodecOf(mode, &codec) || count < 0 || (count > 0 && !samples)) return 0;
  return standin::WriteWholeFile(codedPath, standin::EncodeFramed(samples, static_cast<size_t>(count), codec)) ? 1 : 0;
}

TN_EXPORT int TRX_Decode(const char* codedPath, int mode, int16_t* samples, int capacity) {
  standin::Trace("TRX_Decode mode=%d capacity=%d", mode, capacity);
  standin::S_FramedCodec codec{};
  std::vector<uint8_t> coded;
  std::vector<int16_t> decoded;
  if (!CodecOf(mode, &codec) || capacity < 0 || !samples || !standin::ReadWholeFile(codedPath, &coded) ||
      !standin::DecodeFramed(coded.data(), coded.size(), codec, &decoded)) {
    return 0;
  }
  const size_t n = std::min(decoded.size(), static_cast<size_t>(capacity));
  for (size_t i = 0; i < n; ++i) samples[i] = decoded[i];
  return static_cast<int>(n);
}

static_assert(std::is_same_v<decltype(&TRX_GetFrameSize), TrxGetFrameSizeProc>);
static_assert(std::is_same_v<decltype(&TRX_Encode), TrxEncodeProc>);
static_assert(std::is_same_v<decltype(&TRX_Decode), TrxDecodeProc>);
