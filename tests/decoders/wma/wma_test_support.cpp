/*
 * Makes test streams with ffmpeg, decodes them through the reader and through outside tools, and
 * measures how far the two results differ. A typical path synthesises 16-bit samples, encodes them
 * by way of a temporary WAV file, then brings both decodings to interleaved samples in 16-bit
 * units, where full scale is 32768, so that they can be compared by index or by band energy. The
 * remaining functions patch a file image in memory, keeping the ASF header's size and object count
 * in step with its contents. State passes through files named by the caller, and the intermediate
 * ones are deleted after use.
 */
#include "tests/decoders/wma/wma_test_support.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>

#include <memory>

#include "decoders/wma/wma_reader.h"
#include "tests/support/test_support.h"

namespace wma_test {

using tn_test::Quote;

// Band edges in Hz: 26 edges bound 25 bands, each including its lower edge and excluding its upper
// one.
const int kCriticalEdges[26] = {0,    100,  200,  300,  400,  510,  630,  770,  920,  1080, 1270,  1480,  1720,
                                2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 24500};

namespace {

// A chirp from 80 Hz (plus 40 Hz per channel) to top_hz, and tones at
// 440 Hz and high_hz (each moved up per channel).
std::vector<int16_t> ChirpAndTones(int rate, int channels, double seconds, double top_hz, double high_hz,
                                   double amplitude) {
  size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> s(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    for (int c = 0; c < channels; ++c) {
      double f0 = 80.0 + 40.0 * c;
      // The phase is the integral of a frequency rising linearly from f0 to top_hz, hence the
      // division by 2 * seconds: its slope is f0 at t = 0 and top_hz at t = seconds.
      double chirp = std::sin(2 * M_PI * (f0 * t + (top_hz - f0) * t * t / (2 * seconds)));
      double tone = std::sin(2 * M_PI * (440.0 + 170.0 * c) * t) + 0.5 * std::sin(2 * M_PI * (high_hz + 37.0 * c) * t);
      // The parts can add up to 0.6 + 0.4 * 1.5 = 1.2 times amplitude, so an amplitude up to about
      // 0.83 is sure to fit 16 bits.
      double v = amplitude * (0.6 * chirp + 0.4 * tone);
      s[i * channels + c] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
  }
  return s;
}

}  // namespace

std::vector<int16_t> MakeSignal(int rate, int channels, double seconds, double amplitude) {
  // Over nearly the whole band.
  return ChirpAndTones(rate, channels, seconds, 0.42 * rate, 0.23 * rate, amplitude);
}

// The upper tone sits at 0.6 of top_hz, so it moves down with the limit and stays inside the band
// the caller asked for.
std::vector<int16_t> MakeBandSignal(int rate, int channels, double seconds, double top_hz, double amplitude) {
  return ChirpAndTones(rate, channels, seconds, top_hz, 0.6 * top_hz, amplitude);
}

// Both codec and bitrate, like extra, enter the command line unquoted. That lets extra carry
// several options at once, and its place after the input makes them apply to the output file.
bool EncodeWmaSamples(const std::string& dir, const std::string& name, const std::string& codec, int rate,
                      int channels, const std::string& bitrate, const std::vector<int16_t>& samples,
                      const std::string& extra) {
  std::string wav = dir + "/" + name + ".src.wav";
  if (!tn_test::WriteWav16(wav, samples, channels, rate)) return false;
  std::string cmd = "ffmpeg -nostdin -v error -y -i " + Quote(wav) + " -c:a " + codec + " -b:a " + bitrate + " " +
                    extra + " " + Quote(dir + "/" + name + ".wma");
  bool ok = tn_test::Run(cmd) == 0;
  // Removed whether or not the encoding succeeded.
  std::remove(wav.c_str());
  return ok;
}

bool EncodeWma(const std::string& dir, const std::string& name, const std::string& codec, int rate, int channels,
               const std::string& bitrate, double seconds, double amplitude) {
  return EncodeWmaSamples(dir, name, codec, rate, channels, bitrate, MakeSignal(rate, channels, seconds, amplitude));
}

namespace {

// Scales full scale 1.0 to 32768 without rounding or clipping, and deletes the file once read, so
// a scratch path can be used again for the next decoding.
std::vector<double> ReadFloats(const std::string& path) {
  std::vector<uint8_t> b = tn_test::ReadFileBytes(path);
  std::vector<double> out(b.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    float f;
    std::memcpy(&f, b.data() + 4 * i, 4);
    out[i] = static_cast<double>(f) * 32768.0;
  }
  std::remove(path.c_str());
  return out;
}

}  // namespace

// An empty result means that ffmpeg failed or produced no samples; callers have to check for it.
std::vector<double> FfmpegDecode(const std::string& wma, const std::string& scratch) {
  if (tn_test::Run("ffmpeg -nostdin -v error -y -i " + Quote(wma) + " -f f32le " + Quote(scratch)) != 0) return {};
  return ReadFloats(scratch);
}

// The WAV file between the two tools holds floats, so no 16-bit rounding enters the reference
// before resampling. If ffmpeg fails, sox is not run and the result is empty.
std::vector<double> FfmpegSoxDecode(const std::string& wma, int rate, const std::string& scratch) {
  const std::string wav = scratch + ".wav";
  bool ok = tn_test::Run("ffmpeg -nostdin -v error -y -i " + Quote(wma) + " -c:a pcm_f32le " + Quote(wav)) == 0 &&
            tn_test::Run("sox " + Quote(wav) + " -t raw -e floating-point -b 32 " + Quote(scratch) + " rate -v " +
                         std::to_string(rate)) == 0;
  std::remove(wav.c_str());
  return ok ? ReadFloats(scratch) : std::vector<double>{};
}

S_ReaderRun DecodeThroughReader(const std::string& wma, uint16_t flags, uint16_t drc_setting, uint32_t output_rate,
                                uint32_t bits, int64_t mask) {
  S_ReaderRun run;
  std::FILE* file = std::fopen(wma.c_str(), "rb");
  if (!file) return run;
  auto input = std::make_unique<tn_wma::S_WmaInputSource>();
  tn_wma::S_WmaDecoderContext* ctx = nullptr;
  tn_wma::S_WmaOutputFormat out;
  if (tn_wma::InitWmaFileSource(input.get(), file) && tn_wma::WmaReaderCreate(&ctx, input.get()) == 0 &&
      tn_wma::WmaReaderCheckHeader(ctx) == 0 && tn_wma::WmaReaderSetPcmBits(ctx, bits) == 0) {
    // A negative mask asks for the stream's own channel mask, which is read here after the header
    // check; 0 and above are passed on as given.
    const uint32_t mask_argument = mask < 0 ? ctx->channel_mask : static_cast<uint32_t>(mask);
    run.init = tn_wma::WmaReaderInit(ctx, flags, drc_setting, 0, mask_argument, output_rate, &out, 1);
  }
  if (run.init == 0) {
    run.rate = out.sample_rate;
    run.channels = out.channels;
    run.bits = out.bits_per_sample;
    run.bytes = out.bytes_per_sample;
    std::vector<uint8_t> buffer(8192);
    const uint32_t frame = run.channels * run.bytes;
    // Each decode call announces a number of frames, which must be drained before the next call.
    // The code that ends the loop stays in run.end, so a caller can tell the regular end of the
    // stream from an error.
    for (;;) {
      uint32_t frames = 0;
      run.end = tn_wma::WmaReaderDecode(ctx, &frames);
      if (run.end != 0) break;
      while (frames > 0) {
        // The request is limited to whole frames that fit the buffer: stereo 24-bit has 6 bytes a
        // frame, so at most 1365 frames or 8190 bytes.
        uint32_t got = tn_wma::WmaReaderGetPcm(ctx, buffer.data(), nullptr, static_cast<uint32_t>(buffer.size()),
                                               std::min<uint32_t>(frames, 8192 / frame), nullptr);
        // Without this a call that delivers nothing would repeat forever.
        if (got == 0) break;
        run.pcm.insert(run.pcm.end(), buffer.begin(), buffer.begin() + got * frame);
        frames -= std::min(frames, got);
      }
    }
    // A little-endian container, its valid bits at the top, to 16-bit units.
    const int width = static_cast<int>(8 * run.bytes);
    for (size_t i = 0; i + run.bytes <= run.pcm.size(); i += run.bytes) {
      uint32_t top = 0;
      // The bytes go to the top of the 32-bit word so that the shift back down extends the sign.
      // For 24 bits, 00 00 80 becomes 0x80000000, then -8388608, and scaling by 2^-8 gives -32768.
      for (uint32_t k = 0; k < run.bytes; ++k) top |= static_cast<uint32_t>(run.pcm[i + k]) << (32 - width + 8 * k);
      const int32_t value = static_cast<int32_t>(top) >> (32 - width);
      run.samples.push_back(std::ldexp(static_cast<double>(value), 16 - width));
    }
  }
  // The reader works on the input and its file, so it is destroyed before the file is closed.
  tn_wma::WmaReaderDestroy(&ctx);
  std::fclose(file);
  return run;
}

// Walks the chunks from offset 12 and returns at the data chunk, which succeeds only if the
// channel count is already known, so the format chunk has to come first. Samples are taken as
// 16-bit without checking the width.
bool ReadWav(const std::string& path, S_Pcm* pcm) {
  std::vector<uint8_t> b = tn_test::ReadFileBytes(path);
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    uint32_t size = Get32(b, pos + 4);
    if (std::memcmp(b.data() + pos, "fmt ", 4) == 0) {
      pcm->channels = b[pos + 10] | (b[pos + 11] << 8);
      pcm->rate = static_cast<int>(Get32(b, pos + 12));
    } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
      if (pos + 8 + size > b.size()) return false;
      pcm->samples.resize(size / 2);
      std::memcpy(pcm->samples.data(), b.data() + pos + 8, pcm->samples.size() * 2);
      return pcm->channels > 0;
    }
    pos += 8 + size;
  }
  return false;
}

// Only the common length is compared, so callers check the lengths themselves. Identical samples
// would divide by zero and report 200 dB instead.
double SnrDb(const std::vector<int16_t>& ours, const std::vector<double>& ref) {
  double s = 0, e = 0;
  size_t n = std::min(ours.size(), ref.size());
  for (size_t i = 0; i < n; ++i) {
    double d = ref[i] - ours[i];
    s += ref[i] * ref[i];
    e += d * d;
  }
  return e > 0 ? 10 * std::log10(s / e) : 200.0;
}

namespace {

// In-place forward transform without scaling; the size must be a power of two.
void Fft(std::vector<std::complex<double>>& a) {
  size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    // Counts j upwards with its bits reversed: for n = 8, i = 1, 2, 3 give j = 4, 2, 6. Swapping
    // only when i < j keeps a pair from being swapped back.
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w(std::cos(2 * M_PI / len), -std::sin(2 * M_PI / len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> x(1);
      for (size_t k = 0; k < len / 2; ++k) {
        auto u = a[i + k], v = a[i + k + len / 2] * x;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        x *= w;
      }
    }
  }
}

// Sums the power of half-overlapping Hann windows over the whole signal. The sums are not divided
// by the window count, so levels compare only between signals of equal length. Fewer than 1024
// frames give no window, and every band then reads -400 dB.
template <typename T>
std::vector<double> Bands(const std::vector<T>& x, int channels, int channel, int rate) {
  const size_t w = 1024;
  std::vector<double> power(w / 2 + 1, 0.0);
  size_t frames = x.size() / channels;
  for (size_t start = 0; start + w <= frames; start += w / 2) {
    std::vector<std::complex<double>> a(w);
    for (size_t i = 0; i < w; ++i) {
      double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (w - 1));
      a[i] = hann * static_cast<double>(x[(start + i) * channels + channel]);
    }
    Fft(a);
    for (size_t k = 0; k <= w / 2; ++k) power[k] += std::norm(a[k]);
  }
  std::vector<double> bands(25, 0.0);
  for (size_t k = 0; k <= w / 2; ++k) {
    // Bins are rate / 1024 Hz apart: at 44100 Hz about 43 Hz, so the first band holds bins 0, 1
    // and 2.
    double f = static_cast<double>(k) * rate / w;
    for (int j = 0; j < 25; ++j)
      if (f >= kCriticalEdges[j] && f < kCriticalEdges[j + 1]) bands[j] += power[k];
  }
  for (double& v : bands) v = v > 0 ? 10 * std::log10(v) : -400.0;
  return bands;
}

}  // namespace

std::vector<double> BandEnergyDb(const std::vector<double>& x, int channels, int channel, int rate) {
  return Bands(x, channels, channel, rate);
}
std::vector<double> BandEnergyDb(const std::vector<int16_t>& x, int channels, int channel, int rate) {
  return Bands(x, channels, channel, rate);
}

// Little-endian, with no bounds check: four bytes must exist from at onwards.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint64_t Get64(const std::vector<uint8_t>& b, size_t at) {
  return Get32(b, at) | (static_cast<uint64_t>(Get32(b, at + 4)) << 32);
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  Put32(b, at, static_cast<uint32_t>(v));
  Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// Looks through the header's objects, which start after its 30 fixed bytes, and returns the offset
// of the first match. 0 can mean "not found" because no object begins there.
size_t FindObject(const std::vector<uint8_t>& file, const uint8_t* guid) {
  uint64_t end = Get64(file, 16);
  size_t pos = 30;
  while (pos + 24 <= end && pos + 24 <= file.size()) {
    if (std::memcmp(file.data() + pos, guid, 16) == 0) return pos;
    uint64_t size = Get64(file, pos + 16);
    // An object is at least its 24 bytes of GUID and size; a smaller size could leave the walk
    // standing still.
    if (size < 24) return 0;
    pos += size;
  }
  return 0;
}

// One object takes the place of another, so the object count stays and only the header size
// changes: 5000 bytes with 100 replaced by 140 become 5040. The old size must be read before the
// erase.
void ReplaceObject(std::vector<uint8_t>& file, size_t at, const std::vector<uint8_t>& object) {
  uint64_t old = Get64(file, at + 16);
  uint64_t header = Get64(file, 16);
  file.erase(file.begin() + at, file.begin() + at + old);
  file.insert(file.begin() + at, object.begin(), object.end());
  Put64(file, 16, header - old + object.size());
}

void InsertObject(std::vector<uint8_t>& file, const std::vector<uint8_t>& object) {
  uint64_t header = Get64(file, 16);
  // The header starts at offset 0, so its size is also the offset just past its last object.
  file.insert(file.begin() + header, object.begin(), object.end());
  Put64(file, 16, header + object.size());
  Put32(file, 24, Get32(file, 24) + 1);
}

// The stored size counts the 24 bytes before the data, so 10 bytes of data give 34.
std::vector<uint8_t> MakeObject(const uint8_t* guid, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> o(guid, guid + 16);
  o.resize(24);
  Put64(o, 16, 24 + data.size());
  o.insert(o.end(), data.begin(), data.end());
  return o;
}

// Gives each char a zero high byte, which is correct for ASCII text only.
std::vector<uint8_t> Utf16(const std::string& text, bool terminate) {
  std::vector<uint8_t> u;
  for (char c : text) {
    u.push_back(static_cast<uint8_t>(c));
    u.push_back(0);
  }
  if (terminate) u.insert(u.end(), {0, 0});
  return u;
}

}  // namespace wma_test
