#pragma once
// Helpers of the WMA tests: signals, files made and decoded by ffmpeg, our
// own decoding, spectra, and byte patching of ASF files.
#include <cstdint>
#include <string>
#include <vector>

namespace wma_test {

// A stereo or mono test signal: a rising chirp plus tones, each channel its own.
std::vector<int16_t> MakeSignal(int rate, int channels, double seconds, double amplitude = 0.25);

// Material below top_hz only: a chirp from 80 Hz to top_hz and two tones per
// channel.
std::vector<int16_t> MakeBandSignal(int rate, int channels, double seconds, double top_hz, double amplitude = 0.25);

// Encodes a generated signal with ffmpeg's encoder (wmav1 or wmav2); false on failure.
bool EncodeWma(const std::string& dir, const std::string& name, const std::string& codec, int rate, int channels,
               const std::string& bitrate, double seconds = 1.0, double amplitude = 0.25);
// The same for given samples, with further ffmpeg output arguments.
bool EncodeWmaSamples(const std::string& dir, const std::string& name, const std::string& codec, int rate,
                      int channels, const std::string& bitrate, const std::vector<int16_t>& samples,
                      const std::string& extra = "");

// ffmpeg's float decoding, scaled to 16-bit units, interleaved.
std::vector<double> FfmpegDecode(const std::string& wma, const std::string& scratch);
// ffmpeg's float decoding resampled to rate by sox's very high quality
// converter, in 16-bit units.
std::vector<double> FfmpegSoxDecode(const std::string& wma, int rate, const std::string& scratch);

// A decoding through the file decoder interface with init's options.
struct S_ReaderRun {
  int init = -1;  // WmaReaderInit's result
  int end = -1;  // the result that ended decoding (6 at the end of the stream)
  uint32_t rate = 0, channels = 0, bits = 0, bytes = 0;  // the output format reported
  std::vector<uint8_t> pcm;  // as delivered
  std::vector<double> samples;  // interleaved, in 16-bit units
  size_t frames() const { return channels ? samples.size() / channels : 0; }
};
// mask: the channel-mask argument, the stream's own unless given.
S_ReaderRun DecodeThroughReader(const std::string& wma, uint16_t flags, uint16_t drc_setting = 0,
                                uint32_t output_rate = 0, uint32_t bits = 0, int64_t mask = -1);

struct S_Pcm {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t frames() const { return channels ? samples.size() / channels : 0; }
};
// Reads a 16-bit PCM WAV file as our writer writes it.
bool ReadWav(const std::string& path, S_Pcm* pcm);

// Signal-to-noise ratio of ours against the reference over ours' length.
double SnrDb(const std::vector<int16_t>& ours, const std::vector<double>& ref);

// Energy per critical band (dB) of one channel, over Hann-windowed frames;
// bands below floor_db relative to the strongest band come back as NaN.
std::vector<double> BandEnergyDb(const std::vector<double>& interleaved, int channels, int channel, int rate);
std::vector<double> BandEnergyDb(const std::vector<int16_t>& interleaved, int channels, int channel, int rate);
extern const int kCriticalEdges[26];

// ASF byte helpers.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at);
uint64_t Get64(const std::vector<uint8_t>& b, size_t at);
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v);
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v);
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v);
// Offset of the first header object with this identifier, or 0.
size_t FindObject(const std::vector<uint8_t>& file, const uint8_t* guid);
// Replaces the header object at `at` with `object` and fixes the header's size.
void ReplaceObject(std::vector<uint8_t>& file, size_t at, const std::vector<uint8_t>& object);
// Appends an object at the header's end and fixes its size and object count.
void InsertObject(std::vector<uint8_t>& file, const std::vector<uint8_t>& object);
// An object: identifier, 64-bit size, data.
std::vector<uint8_t> MakeObject(const uint8_t* guid, const std::vector<uint8_t>& data);
// UTF-16LE of an ASCII text, with a terminating zero when asked.
std::vector<uint8_t> Utf16(const std::string& text, bool terminate);

}  // namespace wma_test
