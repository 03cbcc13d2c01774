#pragma once
// Helpers of the MP3 tests: encoding generated signals with lame, decoding
// with the reference tools and with our converter, comparing PCM.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace mp3_test {

// Interleaved 16-bit test signals.
enum class Signal { kTone, kNoise, kMusic, kClicks, kClipped };
std::vector<int16_t> MakeSignal(Signal kind, int rate, int channels, double seconds);

// Writes the signal as WAV and encodes it with lame; false when lame fails.
bool EncodeWithLame(const std::string& wavPath, const std::string& mp3Path, const std::vector<int16_t>& pcm,
                    int rate, int channels, const std::string& lameOptions);

// Samples of a 16-bit PCM WAV file (the first "data" chunk); format out.
struct S_Wav {
  bool ok = false;
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;
};
S_Wav ReadWav(const std::string& path);

// Decodes with C_Mp3WavConverter.
S_Wav Decode(const std::string& mp3Path, const std::string& wavPath);

std::vector<int16_t> ReadS16(const std::string& path);
std::vector<float> ReadF32(const std::string& path);

// Error of ours against a float reference scaled to 16 bits, skipping
// samples where the reference is beyond 16-bit full scale.
struct S_Error {
  double rms = 0;
  double max = 0;
  size_t compared = 0;
};
S_Error Compare(const std::vector<int16_t>& ours, size_t offset, const std::vector<float>& ref);

// 32-bit float decodings by the reference tools: mpg123 without gapless
// trimming, ffmpeg with its own skipping off. Empty when the tool fails.
std::vector<float> DecodeWithMpg123(const std::string& mp3Path, const std::string& f32Path);
std::vector<float> DecodeWithFfmpeg(const std::string& mp3Path, const std::string& f32Path);

// Our error against each reference over the frames (frameValues values
// each) where the two references agree to within 1 LSB.
struct S_AgreedError {
  S_Error mpg123;
  S_Error ffmpeg;
  size_t frames = 0;
  size_t agreedFrames = 0;
};
S_AgreedError CompareWhereReferencesAgree(const std::vector<int16_t>& ours, const std::vector<float>& mpg123,
                                          const std::vector<float>& ffmpeg, size_t frameValues);

// A file of a Debian package, fetched once with `apt-get download` into the
// build's download folder; empty when it cannot be had (no apt, no network).
std::string DebianPackageFile(const std::string& package, const std::string& pathInPackage);

// Bytes of a file, and a file made of bytes.
using Bytes = std::vector<uint8_t>;
Bytes Read(const std::string& path);
void Write(const std::string& path, const Bytes& bytes);

// Splits a layer III stream into frames (start offsets), following the
// frame lengths from the first sync; free format is not handled.
std::vector<size_t> FrameOffsets(const Bytes& mp3);

}  // namespace mp3_test
