/*
 * Generates PCM test signals, passes them through command line tools or the converter under test,
 * and measures how far two decodings lie apart. Most steps hand data on as files at paths chosen
 * by the caller, so each step relies on the one before it having succeeded. A failed tool run
 * comes back as false or as an empty vector. Callers have to check for that before trusting a
 * comparison, because comparing nothing yields an error of zero.
 */
#include "tests/decoders/mp3/mp3_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "decoders/mp3/mp3_decoder.h"
#include "decoders/mp3/mp3_wav_converter.h"

namespace mp3_test {

// The seed is fixed, so repeated runs of one build get the same noise. The frame count is rounded
// down: 0.5 s at 11025 Hz gives 5512 frames. Noise and music keep one filter state per channel in
// lp, which has room for two channels.
std::vector<int16_t> MakeSignal(Signal kind, int rate, int channels, double seconds) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> out(frames * static_cast<size_t>(channels));
  std::mt19937 gen(7);
  std::normal_distribution<double> gauss(0.0, 1.0);
  double lp[2] = {0, 0};
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    for (int c = 0; c < channels; ++c) {
      double v = 0;
      const double f = c ? 1.25 : 1.0;  // channels differ, so stereo coding has work
      switch (kind) {
        case Signal::kTone:
          v = 0.45 * std::sin(2 * M_PI * 330 * f * t) + 0.2 * std::sin(2 * M_PI * 1870 * f * t);
          break;
        case Signal::kNoise:
          // One-pole low-pass: the weights 0.6 and 0.4 add up to 1, so the filter dampens high
          // frequencies without changing the level of slow ones.
          lp[c] = 0.6 * lp[c] + 0.4 * gauss(gen);
          v = 0.25 * lp[c];
          break;
        case Signal::kMusic:
          lp[c] = 0.8 * lp[c] + 0.2 * gauss(gen);
          v = 0.3 * std::sin(2 * M_PI * 220 * f * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)) +
              0.15 * std::sin(2 * M_PI * 2637 * t) + 0.1 * lp[c];
          break;
        case Signal::kClicks: {
          // Sharp attacks on a quiet tone: the encoder switches to short blocks.
          const size_t period = static_cast<size_t>(rate / 4);
          v = 0.05 * std::sin(2 * M_PI * 440 * t);
          // Four samples up, then four down, four times a second. At 44100 Hz the period is 11025
          // samples, so a click starts at 0, 11025, 22050 and so on.
          if (i % period < 8) v += (i % period < 4 ? 0.9 : -0.9);
          break;
        }
        case Signal::kClipped:
          v = 1.6 * std::sin(2 * M_PI * 440 * f * t) + 0.5 * std::sin(2 * M_PI * 3100 * t);
          break;
      }
      // The clamp keeps the rounded value within int16_t and gives the clipped signal its flat
      // tops: 1.6 becomes 1.0 and is stored as 32767, while -1.0 becomes -32767.
      v = std::max(-1.0, std::min(1.0, v));
      out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<int16_t>(std::lround(v * 32767.0));
    }
  }
  return out;
}

bool EncodeWithLame(const std::string& wavPath, const std::string& mp3Path, const std::vector<int16_t>& pcm,
                    int rate, int channels, const std::string& lameOptions) {
  if (!tn_test::WriteWav16(wavPath, pcm, channels, rate)) return false;
  // The options go in unquoted so that one string can carry several of them; only the paths are
  // quoted.
  const std::string cmd = "lame --quiet " + lameOptions + " " + tn_test::Quote(wavPath) + " " +
                          tn_test::Quote(mp3Path) + " >/dev/null 2>&1";
  return tn_test::Run(cmd) == 0 && tn_test::FileExists(mp3Path);
}

static uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
static uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Walks the RIFF chunks up to the first "data" chunk. ok turns true only there, so a file without
// one leaves it false even if the format was read.
S_Wav ReadWav(const std::string& path) {
  S_Wav w;
  const Bytes b = Read(path);
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return w;
  size_t i = 12;
  while (i + 8 <= b.size()) {
    const uint32_t n = U32(&b[i + 4]);
    // The 24 bytes are the 8-byte chunk header and the 16 basic format bytes; channels and rate
    // lie 2 and 4 bytes into the latter.
    if (std::memcmp(&b[i], "fmt ", 4) == 0 && i + 24 <= b.size()) {
      w.channels = U16(&b[i + 10]);
      w.rate = static_cast<int>(U32(&b[i + 12]));
    } else if (std::memcmp(&b[i], "data", 4) == 0) {
      // A declared size larger than the file is cut to the bytes present, so a truncated file
      // still yields its samples.
      const size_t bytes = std::min<size_t>(n, b.size() - i - 8);
      w.samples.resize(bytes / 2);
      std::memcpy(w.samples.data(), &b[i + 8], w.samples.size() * 2);
      w.ok = true;
      return w;
    }
    // RIFF pads chunks to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    i += 8 + n + (n & 1);
  }
  return w;
}

S_Wav Decode(const std::string& mp3Path, const std::string& wavPath) {
  C_Mp3WavConverter converter;
  if (!converter.Convert(mp3Path.c_str(), wavPath.c_str(), nullptr, 0)) return S_Wav{};
  return ReadWav(wavPath);
}

std::vector<int16_t> ReadS16(const std::string& path) {
  const Bytes b = Read(path);
  std::vector<int16_t> v(b.size() / 2);
  std::memcpy(v.data(), b.data(), v.size() * 2);
  return v;
}

std::vector<float> ReadF32(const std::string& path) {
  const Bytes b = Read(path);
  std::vector<float> v(b.size() / 4);
  std::memcpy(v.data(), b.data(), v.size() * 4);
  return v;
}

// Counts single interleaved values, not frames; offset is in the same unit and skips the start of
// ours only. With no overlap, or with every value clipped, compared, rms and max all stay 0, so
// check compared as well.
S_Error Compare(const std::vector<int16_t>& ours, size_t offset, const std::vector<float>& ref) {
  S_Error e;
  double sum = 0;
  for (size_t i = 0; i < ref.size() && offset + i < ours.size(); ++i) {
    const double r = static_cast<double>(ref[i]) * 32768.0;
    // A reference of 1.0 scales to 32768 and is skipped, while -1.0 scales to -32768 and still
    // counts.
    if (r > 32767.0 || r < -32768.0) continue;  // clipped in 16 bits
    const double d = ours[offset + i] - r;
    sum += d * d;
    e.max = std::max(e.max, std::fabs(d));
    ++e.compared;
  }
  e.rms = e.compared ? std::sqrt(sum / static_cast<double>(e.compared)) : 0;
  return e;
}

std::vector<float> DecodeWithMpg123(const std::string& mp3Path, const std::string& f32Path) {
  // With -s the samples go to standard output, which the shell redirects into the file.
  if (tn_test::Run("mpg123 -q --no-gapless -e f32 -s " + tn_test::Quote(mp3Path) + " > " + tn_test::Quote(f32Path) +
                   " 2>/dev/null") != 0)
    return {};
  return ReadF32(f32Path);
}

std::vector<float> DecodeWithFfmpeg(const std::string& mp3Path, const std::string& f32Path) {
  // The skip flag stands before -i, which makes it an option of the input's decoder and not of the
  // output.
  if (tn_test::Run("ffmpeg -nostdin -loglevel error -y -flags2 +skip_manual -i " + tn_test::Quote(mp3Path) +
                   " -f f32le -acodec pcm_f32le " + tn_test::Quote(f32Path)) != 0)
    return {};
  return ReadF32(f32Path);
}

// The three inputs must start at the same sample, as no offset is applied. frameValues must not be
// 0, or the loop would never advance. A partial frame at the end is left out.
S_AgreedError CompareWhereReferencesAgree(const std::vector<int16_t>& ours, const std::vector<float>& mpg123,
                                          const std::vector<float>& ffmpeg, size_t frameValues) {
  S_AgreedError e;
  const size_t n = std::min({ours.size(), mpg123.size(), ffmpeg.size()});
  std::vector<int16_t> o;
  std::vector<float> m, f;
  for (size_t at = 0; at + frameValues <= n; at += frameValues) {
    ++e.frames;
    double apart = 0;
    for (size_t i = at; i < at + frameValues; ++i)
      apart = std::max(apart, 32768.0 * std::fabs(static_cast<double>(mpg123[i]) - ffmpeg[i]));
    // One value is enough to drop the whole frame: a difference of 0.00004 is 1.31 steps of 16
    // bits and drops it, 0.00003 is 0.98 and does not.
    if (apart > 1.0) continue;
    ++e.agreedFrames;
    // All three copies take the same range, so they stay aligned and can be compared at offset 0.
    o.insert(o.end(), ours.begin() + static_cast<std::ptrdiff_t>(at),
             ours.begin() + static_cast<std::ptrdiff_t>(at + frameValues));
    m.insert(m.end(), mpg123.begin() + static_cast<std::ptrdiff_t>(at),
             mpg123.begin() + static_cast<std::ptrdiff_t>(at + frameValues));
    f.insert(f.end(), ffmpeg.begin() + static_cast<std::ptrdiff_t>(at),
             ffmpeg.begin() + static_cast<std::ptrdiff_t>(at + frameValues));
  }
  e.mpg123 = Compare(o, 0, m);
  e.ffmpeg = Compare(o, 0, f);
  return e;
}

std::string DebianPackageFile(const std::string& package, const std::string& pathInPackage) {
  const std::string folder = tn_test::OutDir() + "/../test-downloads/" + package;
  // Keeps the file name only. Without a slash rfind gives npos, and adding 1 wraps to 0, so the
  // whole string is used.
  const std::string target = folder + "/" + pathInPackage.substr(pathInPackage.rfind('/') + 1);
  if (tn_test::FileExists(target)) return target;
  if (!tn_test::HaveTool("apt-get") || !tn_test::HaveTool("dpkg-deb")) return "";
  // Unpacked in a folder of its own, moved into place whole: tests running
  // side by side may fetch at the same time.
  const std::string q = tn_test::Quote(folder);
  // The temporary folder lies inside the target's folder, so the final mv is a rename within one
  // file system. The trap removes it on failure too. As mv runs after cd, the target path has to
  // be absolute.
  const std::string script = "mkdir -p " + q + " && d=$(mktemp -d " + q + "/.fetch.XXXXXX) && trap 'rm -rf \"$d\"' EXIT && cd \"$d\" && "
                             "timeout 300 apt-get download -q " + tn_test::Quote(package) + " >/dev/null 2>&1 && "
                             "dpkg-deb -x ./*.deb x && mv x/" + tn_test::Quote(pathInPackage) + " " +
                             tn_test::Quote(target);
  if (tn_test::Run(script) != 0 || !tn_test::FileExists(target)) return "";
  return target;
}

Bytes Read(const std::string& path) { return tn_test::ReadFileBytes(path); }
void Write(const std::string& path, const Bytes& bytes) { tn_test::WriteFileBytes(path, bytes); }

// A sync at 100 followed by frames of 417 and 418 bytes gives the offsets 100, 517 and 935 if a
// third frame follows. The walk ends at the first position without a usable length, and no sync at
// all gives an empty list.
std::vector<size_t> FrameOffsets(const Bytes& mp3) {
  std::vector<size_t> out;
  int s = FindMp3FrameSync(mp3.data(), static_cast<int>(mp3.size()));
  if (s < 0) return out;
  size_t pos = static_cast<size_t>(s);
  while (pos + 4 <= mp3.size()) {
    const int n = GetMp3FrameBytes(mp3.data() + pos, static_cast<int>(mp3.size() - pos));
    if (n <= 0) break;
    out.push_back(pos);
    pos += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace mp3_test
