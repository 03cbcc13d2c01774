// Stand-in of the LPC codec library "Lintcodec": ADPCM frames of 200
// samples (25 ms at 8 kHz) in two sizes, so that quiet stretches cost less.
//
// Coded file: byte 0 'L'; u16 long-frame bytes; u16 short-frame bytes;
// u16 samples per frame (200); then frames:
//   byte 0    4 (a frame; the containers keep low nibbles 1 and 3 for their
//             own records)
//   byte 1    step index at the frame's start (0..88)
//   bytes 2-3 predictor at the frame's start (s16), so each frame stands alone
//   byte 4    bits 0-2 the code width, bit 3 set for a short frame
//   then the 200 packed codes
// Long frames have mode + 1 bits per code (mode 1..3), short frames 2. A
// frame whose peak stays below 1024 is short, unless bit 0 of the option
// byte asks for a fixed rate (long frames only). A last partial frame is
// coded padded with zeros.
#include <algorithm>
#include <type_traits>
#include <vector>

#include "codecs/codec_library_procs.h"
#include "platform/export.h"
#include "stand-ins/codec_common/block_adpcm.h"
#include "stand-ins/codec_common/codec_files.h"

namespace {

constexpr int kFrameSamples = 200;
constexpr int kHeaderBytes = 7;
constexpr int kFrameHeaderBytes = 5;
constexpr int kShortBits = 2;
constexpr int32_t kQuietPeak = 1024;
constexpr uint8_t kShortFlag = 0x08;

bool LongBits(int mode, int* bits) {
  if (mode < 1 || mode > 3) return false;
  *bits = mode + 1;
  return true;
}

int FrameBytes(int bits) { return kFrameHeaderBytes + static_cast<int>(standin::PackedCodeBytes(kFrameSamples, bits)); }

}  // namespace

TN_EXPORT int GetFrameSize(int reserved, int* longFrameBytes, int* shortFrameBytes, int* frameSamples) {
  (void)reserved;
  if (longFrameBytes) *longFrameBytes = FrameBytes(4);
  if (shortFrameBytes) *shortFrameBytes = FrameBytes(kShortBits);
  if (frameSamples) *frameSamples = kFrameSamples;
  return 1;
}

TN_EXPORT int Encode(const int16_t* samples, int count, int mode, const char* codedPath, uint8_t option) {
  standin::Trace("Lintcodec Encode count=%d mode=%d option=%u", count, mode, option);
  int longBits = 0;
  if (!LongBits(mode, &longBits) || count < 0 || (count > 0 && !samples)) return 0;
  const bool fixedRate = option & 1;
  std::vector<uint8_t> out;
  out.push_back('L');
  standin::PutLe16(&out, static_cast<uint32_t>(FrameBytes(longBits)));
  standin::PutLe16(&out, static_cast<uint32_t>(FrameBytes(kShortBits)));
  standin::PutLe16(&out, kFrameSamples);
  std::vector<int16_t> frame(kFrameSamples);
  standin::S_AdpcmState state;
  for (int first = 0; first < count; first += kFrameSamples) {
    for (int k = 0; k < kFrameSamples; ++k) frame[k] = first + k < count ? samples[first + k] : 0;
    const bool isShort = !fixedRate && standin::PeakOf(frame.data(), frame.size()) < kQuietPeak;
    const int bits = isShort ? kShortBits : longBits;
    out.push_back(4);
    out.push_back(static_cast<uint8_t>(state.index));
    standin::PutLe16(&out, static_cast<uint16_t>(state.predictor));
    out.push_back(static_cast<uint8_t>(bits | (isShort ? kShortFlag : 0)));
    standin::AdpcmEncode(frame.data(), frame.size(), bits, &state, &out);
  }
  return standin::WriteWholeFile(codedPath, out) ? 1 : 0;
}

TN_EXPORT int Decode(const char* codedPath, int mode, int16_t* samples, int capacity) {
  standin::Trace("Lintcodec Decode mode=%d capacity=%d", mode, capacity);
  int longBits = 0;
  std::vector<uint8_t> b;
  if (!LongBits(mode, &longBits) || capacity < 0 || !samples || !standin::ReadWholeFile(codedPath, &b)) return 0;
  if (b.size() < kHeaderBytes || b[0] != 'L' || standin::Le16(&b[1]) != FrameBytes(longBits) ||
      standin::Le16(&b[3]) != FrameBytes(kShortBits) || standin::Le16(&b[5]) != kFrameSamples) {
    return 0;
  }
  std::vector<int16_t> frame(kFrameSamples);
  size_t pos = kHeaderBytes, written = 0;
  while (pos < b.size()) {
    if (b.size() - pos < kFrameHeaderBytes || b[pos] != 4 || b[pos + 1] > standin::kMaxStepIndex) return 0;
    const bool isShort = b[pos + 4] & kShortFlag;
    const int bits = isShort ? kShortBits : longBits;
    const size_t bytes = static_cast<size_t>(FrameBytes(bits));
    if ((b[pos + 4] & 7) != bits || b.size() - pos < bytes) return 0;
    standin::S_AdpcmState state{static_cast<int16_t>(standin::Le16(&b[pos + 2])), b[pos + 1]};
    standin::AdpcmDecode(&b[pos + kFrameHeaderBytes], kFrameSamples, bits, &state, frame.data());
    for (int k = 0; k < kFrameSamples && written < static_cast<size_t>(capacity); ++k) samples[written++] = frame[k];
    pos += bytes;
  }
  return static_cast<int>(written);
}

static_assert(std::is_same_v<decltype(&GetFrameSize), LintGetFrameSizeProc>);
static_assert(std::is_same_v<decltype(&Encode), LintEncodeProc>);
static_assert(std::is_same_v<decltype(&Decode), LintDecodeProc>);
