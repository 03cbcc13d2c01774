#pragma once
// Signals for the codec tests and benchmarks: speech from espeak-ng (resampled
// with sox), tones with silence gaps, noise, conversion to the codecs' sample
// domains, a small RIFF WAVE reader and SNR. No gtest here: the benchmarks
// use it too.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace codec_test {

inline std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline bool ToolAvailable(const char* name) {
  return std::system(("command -v " + ShellQuote(name) + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads the first channel of a 16-bit PCM RIFF WAVE file.
inline bool ReadWav16(const std::string& path, std::vector<int16_t>* samples, int* rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return false;
  int channels = 0, bits = 0;
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const uint32_t size = Le32(&b[pos + 4]);
    const size_t body = pos + 8;
    if (size > b.size() - body) {
      // espeak-ng streams to a pipe-friendly header: take what is there.
      if (std::memcmp(&b[pos], "data", 4) != 0) return false;
    }
    const size_t avail = std::min<size_t>(size, b.size() - body);
    if (std::memcmp(&b[pos], "fmt ", 4) == 0 && avail >= 16) {
      if (Le16(&b[body]) != 1 && Le16(&b[body]) != 0xFFFE) return false;
      channels = Le16(&b[body + 2]);
      *rate = static_cast<int>(Le32(&b[body + 4]));
      bits = Le16(&b[body + 14]);
    } else if (std::memcmp(&b[pos], "data", 4) == 0) {
      if (bits != 16 || channels < 1) return false;
      const size_t frames = avail / (2 * static_cast<size_t>(channels));
      samples->resize(frames);
      for (size_t i = 0; i < frames; ++i)
        (*samples)[i] = static_cast<int16_t>(Le16(&b[body + i * 2 * static_cast<size_t>(channels)]));
      return true;
    }
    pos = body + avail + (avail & 1);
  }
  return false;
}

inline bool WriteWav16(const std::string& path, const std::vector<int16_t>& s, int rate) {
  std::vector<uint8_t> b;
  auto p16 = [&](uint32_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); };
  auto p32 = [&](uint32_t v) { p16(v & 0xFFFF); p16(v >> 16); };
  const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  p32(36 + bytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  p32(16); p16(1); p16(1); p32(static_cast<uint32_t>(rate)); p32(static_cast<uint32_t>(rate) * 2); p16(2); p16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  p32(bytes);
  for (int16_t v : s) p16(static_cast<uint16_t>(v));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

inline const char* SpeechText() {
  return "Please insert two coins. The game begins when the green light flashes. "
         "Turn left at the next corner, then press the red button twice.";
}

// Speaks `text` with espeak-ng into `dir` and resamples it with sox to `rate`
// (without dither, so that every run codes the same samples).
inline bool MakeSpeech(const std::string& dir, int rate, const std::string& text, std::vector<int16_t>* out) {
  const std::string raw = dir + "/speech_raw.wav";
  const std::string res = dir + "/speech_" + std::to_string(rate) + ".wav";
  if (!RunQuiet("espeak-ng -w " + ShellQuote(raw) + " " + ShellQuote(text))) return false;
  if (!RunQuiet("sox " + ShellQuote(raw) + " -D -r " + std::to_string(rate) + " -b 16 -c 1 " + ShellQuote(res)))
    return false;
  int got = 0;
  return ReadWav16(res, out, &got) && got == rate && !out->empty();
}

// Three tones with silence before, between and after them.
inline std::vector<int16_t> TonesWithGaps(int rate) {
  std::vector<int16_t> s;
  auto silence = [&](double seconds) { s.insert(s.end(), static_cast<size_t>(seconds * rate), 0); };
  auto tone = [&](double freq, double amplitude, double seconds) {
    const size_t n = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < n; ++i)
      s.push_back(static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * freq * static_cast<double>(i) / rate))));
  };
  silence(0.1);
  tone(440.0, 0.5, 0.25);
  silence(0.15);
  tone(1200.0, 0.3, 0.25);
  silence(0.15);
  tone(2000.0, 0.2, 0.25);
  silence(0.1);
  return s;
}

inline std::vector<int16_t> WhiteNoise(int rate, double seconds, double amplitude, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-amplitude, amplitude);
  std::vector<int16_t> s(static_cast<size_t>(seconds * rate));
  for (auto& v : s) v = static_cast<int16_t>(std::lround(dist(gen) * 32767.0));
  return s;
}

// 16-bit signed to the speech formats' 12-bit unsigned samples, and to 16-bit unsigned.
inline std::vector<uint16_t> To12Bit(const std::vector<int16_t>& s) {
  std::vector<uint16_t> out(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<uint16_t>((s[i] >> 4) + 2048);
  return out;
}
inline std::vector<uint16_t> ToUnsigned16(const std::vector<int16_t>& s) {
  std::vector<uint16_t> out(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<uint16_t>(s[i] + 32768);
  return out;
}

// Signal-to-noise ratio of `test` against `ref` (both around `mid`), in dB.
template <typename A, typename B>
double SnrDb(const A* ref, const B* test, size_t n, double mid) {
  double signal = 0.0, noise = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double r = static_cast<double>(ref[i]) - mid;
    const double e = static_cast<double>(test[i]) - static_cast<double>(ref[i]);
    signal += r * r;
    noise += e * e;
  }
  if (noise == 0.0) return 200.0;
  return 10.0 * std::log10(signal / noise);
}

// Repeats `s` until it lasts `seconds`.
inline std::vector<int16_t> Tile(const std::vector<int16_t>& s, int rate, double seconds) {
  std::vector<int16_t> out;
  const size_t n = static_cast<size_t>(seconds * rate);
  out.reserve(n);
  while (!s.empty() && out.size() < n) out.insert(out.end(), s.begin(), s.begin() + static_cast<long>(std::min(s.size(), n - out.size())));
  return out;
}

}  // namespace codec_test
