// Stand-in of the Halcodec library: ADPCM frames of 1024 samples whose code
// width follows the bit rate asked for (bit rate / sample rate, rounded, kept
// to 2..5 bits). With the flag set the rate is variable: a frame whose peak
// stays below 1024 gets 2-bit codes.
//
// Coded file: a 20-byte header ("HALC", u16 complexity as given, u16 flag,
// u32 sample rate, u32 sample count, u32 bit rate), then the frames
// (stand-ins/codec_common/block_adpcm.h, standalone frames). Their lengths
// in 16-bit words go, one u16 each, to the coded path + ".fpt". Results:
// the number of frames or the number of samples, -1 for a file that cannot
// be read, -2 for one that cannot be written, -3 for bad arguments.
#include <string>
#include <type_traits>
#include <vector>

#include "codecs/codec_library_procs.h"
#include "platform/export.h"
#include "stand-ins/codec_common/block_adpcm.h"
#include "stand-ins/codec_common/codec_files.h"

namespace {

constexpr size_t kFrameSamples = 1024;
constexpr size_t kHeaderBytes = 20;
constexpr int32_t kQuietPeak = 1024;

}  // namespace

TN_EXPORT int EncodeByBitRate(const char* wavPath, const char* codedPath, int bitRate, int complexity, int flag) {
  standin::Trace("Halcodec EncodeByBitRate bitRate=%d complexity=%d flag=%d", bitRate, complexity, flag);
  if (!codedPath) return -3;
  std::vector<int16_t> samples;
  uint32_t rate = 0;
  if (!standin::ReadMonoWav(wavPath, &samples, &rate) || rate == 0) return -1;
  const int bits = standin::BitsForRate(bitRate, rate);
  std::vector<uint8_t> out{'H', 'A', 'L', 'C'};
  standin::PutLe16(&out, static_cast<uint16_t>(complexity));
  standin::PutLe16(&out, static_cast<uint16_t>(flag));
  standin::PutLe32(&out, rate);
  standin::PutLe32(&out, static_cast<uint32_t>(samples.size()));
  standin::PutLe32(&out, static_cast<uint32_t>(bitRate));
  const std::vector<size_t> words =
      standin::EncodeStandaloneFrames(samples, kFrameSamples, bits, flag ? kQuietPeak : 0, &out);
  std::vector<uint8_t> lengths;
  for (size_t n : words) standin::PutLe16(&lengths, static_cast<uint32_t>(n));
  const std::string side = std::string(codedPath) + ".fpt";
  if (!standin::WriteFileWithSide(codedPath, out, side.c_str(), lengths)) return -2;
  return static_cast<int>(words.size());
}

TN_EXPORT int Decode(const char* codedPath, const char* wavPath, int reserved) {
  standin::Trace("Halcodec Decode reserved=%d", reserved);
  std::vector<uint8_t> b;
  if (!standin::ReadWholeFile(codedPath, &b)) return -1;
  if (b.size() < kHeaderBytes || b[0] != 'H' || b[1] != 'A' || b[2] != 'L' || b[3] != 'C') return -1;
  return standin::DecodeStandaloneFileToWav(b, kHeaderBytes, kFrameSamples, wavPath);
}

static_assert(std::is_same_v<decltype(&EncodeByBitRate), HalEncodeProc>);
static_assert(std::is_same_v<decltype(&Decode), HalDecodeProc>);
