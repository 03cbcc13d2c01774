// Stand-in of the ORN codec library: ADPCM frames of 128 samples (16 ms at
// 8 kHz) whose code width follows the bit rate asked for (bit rate / sample
// rate, rounded, kept to 2..5 bits). A flag of 1.0 makes the rate variable:
// a frame whose peak stays below the parameter gets 2-bit codes.
//
// Coded file: a 44-byte header ("ORNC", u16 version 1, u16 samples per
// frame, u32 sample rate, u32 sample count, u32 bit rate, the parameter and
// the flag as IEEE single, u16 code width, zeros), then the frames
// (stand-ins/codec_common/block_adpcm.h, standalone frames). The side file
// holds a version byte (1), then one u8 per frame: its length in 16-bit
// words. Results: the number of frames or of samples, -1 for a file that
// cannot be read, -2 for one that cannot be written, -3 for bad arguments.
#include <cstring>
#include <type_traits>
#include <vector>

#include "codecs/codec_library_procs.h"
#include "platform/export.h"
#include "stand-ins/codec_common/block_adpcm.h"
#include "stand-ins/codec_common/codec_files.h"

namespace {

constexpr size_t kFrameSamples = 128;
constexpr size_t kHeaderBytes = 44;

uint32_t FloatBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

TN_EXPORT int ORN_Encode(const char* wavPath, const char* codedPath, const char* sidePath, int bitRate, float parameter,
                         float flag) {
  standin::Trace("ORN_Encode bitRate=%d parameter=%.1f flag=%.1f", bitRate, parameter, flag);
  if (!codedPath || !sidePath) return -3;
  std::vector<int16_t> samples;
  uint32_t rate = 0;
  if (!standin::ReadMonoWav(wavPath, &samples, &rate) || rate == 0) return -1;
  const int bits = standin::BitsForRate(bitRate, rate);
  std::vector<uint8_t> out{'O', 'R', 'N', 'C'};
  standin::PutLe16(&out, 1);
  standin::PutLe16(&out, kFrameSamples);
  standin::PutLe32(&out, rate);
  standin::PutLe32(&out, static_cast<uint32_t>(samples.size()));
  standin::PutLe32(&out, static_cast<uint32_t>(bitRate));
  standin::PutLe32(&out, FloatBits(parameter));
  standin::PutLe32(&out, FloatBits(flag));
  standin::PutLe16(&out, static_cast<uint32_t>(bits));
  out.resize(kHeaderBytes, 0);
  const std::vector<size_t> words =
      standin::EncodeStandaloneFrames(samples, kFrameSamples, bits, flag == 1.0f ? parameter : 0, &out);
  std::vector<uint8_t> side{1};
  for (size_t n : words) side.push_back(static_cast<uint8_t>(n));
  if (!standin::WriteFileWithSide(codedPath, out, sidePath, side)) return -2;
  return static_cast<int>(words.size());
}

TN_EXPORT int ORN_Decode(const char* codedPath, const char* wavPath, int reserved) {
  standin::Trace("ORN_Decode reserved=%d", reserved);
  std::vector<uint8_t> b;
  if (!standin::ReadWholeFile(codedPath, &b)) return -1;
  if (b.size() < kHeaderBytes || std::memcmp(b.data(), "ORNC", 4) != 0 || standin::Le16(&b[6]) != kFrameSamples) {
    return -1;
  }
  return standin::DecodeStandaloneFileToWav(b, kHeaderBytes, kFrameSamples, wavPath);
}

static_assert(std::is_same_v<decltype(&ORN_Encode), OrnEncodeProc>);
static_assert(std::is_same_v<decltype(&ORN_Decode), OrnDecodeProc>);
