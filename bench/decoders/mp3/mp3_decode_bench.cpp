// Decoding speed of the MP3 path against mpg123 and ffmpeg on the same
// file: 60 s of 44.1 kHz stereo at 128 kbit/s made by lame. The tools run
// as programs decoding to raw PCM; their start-up cost, measured on a
// one-frame file in the same iteration, is subtracted. Our decoder runs in
// memory against the tools writing to /dev/null, and our converter (a WAV
// file) against the tools writing their PCM to a file. The ratios are
// printed at the end (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "decoders/mp3/mp3_decoder.h"
#include "decoders/mp3/mp3_wav_converter.h"

namespace {

struct S_Files {
  std::string dir;
  std::string full;
  std::string oneFrame;
  std::vector<uint8_t> fullBytes;
  bool ok = false;
};

// A busy, music-like signal: chords, a melody, noise bursts and attacks.
std::vector<int16_t> Music(double seconds, int rate) {
  const size_t n = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> s(2 * n);
  std::mt19937 gen(3);
  std::normal_distribution<double> g(0, 1);
  double lp = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double note = 220 * std::pow(2.0, static_cast<int>(t * 4) % 12 / 12.0);
    lp = 0.9 * lp + 0.1 * g(gen);
    const double env = std::exp(-8 * std::fmod(t, 0.5));
    const double l = 0.25 * std::sin(2 * M_PI * note * t) + 0.15 * std::sin(2 * M_PI * 1.5 * note * t) + 0.2 * lp * env;
    const double r = 0.25 * std::sin(2 * M_PI * note * 1.25 * t) + 0.1 * std::sin(2 * M_PI * 3 * note * t) + 0.2 * lp * env;
    s[2 * i] = static_cast<int16_t>(std::lround(std::max(-1.0, std::min(1.0, l)) * 32767));
    s[2 * i + 1] = static_cast<int16_t>(std::lround(std::max(-1.0, std::min(1.0, r)) * 32767));
  }
  return s;
}

S_Files& Files() {
  static S_Files f = [] {
    S_Files r;
    if (!bench_util::HaveTool("lame")) return r;
    r.dir = bench_util::MakeTempDir("mp3bench_");
    if (r.dir.empty()) return r;
    bench_util::WriteWav16(r.dir + "/full.wav", Music(60, 44100), 2, 44100);
    bench_util::WriteWav16(r.dir + "/one.wav", Music(0.02, 44100), 2, 44100);
    r.full = r.dir + "/full.mp3";
    r.oneFrame = r.dir + "/one.mp3";
    const std::string enc = "lame --quiet -b 128 ";
    if (!bench_util::Run(enc + r.dir + "/full.wav " + r.full)) return r;
    if (!bench_util::Run(enc + "-t " + r.dir + "/one.wav " + r.oneFrame)) return r;
    std::FILE* f = std::fopen(r.full.c_str(), "rb");
    if (!f) return r;
    std::fseek(f, 0, SEEK_END);
    r.fullBytes.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    r.ok = std::fread(r.fullBytes.data(), 1, r.fullBytes.size(), f) == r.fullBytes.size();
    std::fclose(f);
    return r;
  }();
  return f;
}

void BM_Mp3DecodeInMemory(benchmark::State& state) {
  S_Files& f = Files();
  if (!f.ok) return state.SkipWithError("lame missing");
  std::vector<int16_t> out(kMp3MaxFrameValues);
  int frames = 0;
  for (auto _ : state) {
    S_Mp3Decoder* d = CreateMp3Decoder();
    const uint8_t* p = f.fullBytes.data();
    int left = static_cast<int>(f.fullBytes.size());
    frames = 0;
    for (;;) {
      const int s = FindMp3FrameSync(p, left);
      if (s < 0) break;
      p += s;
      left -= s;
      const int r = DecodeMp3Frame(d, &p, &left, out.data(), 0);
      if (r == kMp3Ok) ++frames;
      else if (r == kMp3ErrHeader) { ++p; --left; }
      else if (r == kMp3ErrInputShort || r == kMp3ErrFreeFormat) break;
    }
    FreeMp3Decoder(d);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames"] = frames;
}
BENCHMARK(BM_Mp3DecodeInMemory)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Mp3ConvertToWav(benchmark::State& state) {
  S_Files& f = Files();
  if (!f.ok) return state.SkipWithError("lame missing");
  const std::string out = f.dir + "/ours.wav";
  for (auto _ : state) {
    C_Mp3WavConverter c;
    if (!c.Convert(f.full.c_str(), out.c_str(), nullptr, 0)) state.SkipWithError("conversion failed");
  }
}
BENCHMARK(BM_Mp3ConvertToWav)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Wall time of the tool on the whole file less its time on a one-frame file.
void RunTool(benchmark::State& state, const char* tool, const std::string& pre, const std::string& post) {
  S_Files& f = Files();
  if (!f.ok || !bench_util::HaveTool(tool)) return state.SkipWithError("tool missing");
  bench_util::TimeLessStartUp(state, pre + f.full + post, pre + f.oneFrame + post, "tool failed");
}

void BM_Mpg123(benchmark::State& state) { RunTool(state, "mpg123", "mpg123 -q --no-gapless -s ", " > /dev/null"); }
BENCHMARK(BM_Mpg123)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Ffmpeg(benchmark::State& state) {
  RunTool(state, "ffmpeg", "ffmpeg -nostdin -loglevel error -y -i ", " -f s16le /dev/null");
}
BENCHMARK(BM_Ffmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same writing their PCM into a file beside ours, as the converter does.
void BM_Mpg123ToFile(benchmark::State& state) {
  RunTool(state, "mpg123", "mpg123 -q --no-gapless -s ", " > " + Files().dir + "/mpg123.raw");
}
BENCHMARK(BM_Mpg123ToFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FfmpegToFile(benchmark::State& state) {
  RunTool(state, "ffmpeg", "ffmpeg -nostdin -loglevel error -y -i ", " -f s16le " + Files().dir + "/ffmpeg.raw");
}
BENCHMARK(BM_FfmpegToFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_util::C_RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.TimeOf("BM_Mp3DecodeInMemory");
  const double conv = reporter.TimeOf("BM_Mp3ConvertToWav");
  for (const char* tool : {"BM_Mpg123/", "BM_Ffmpeg/"}) {
    const double t = reporter.TimeOf(tool);
    if (ours > 0 && t > 0) std::printf("ratio decode in memory / %.6s to /dev/null: %.2f\n", tool + 3, ours / t);
  }
  for (const char* tool : {"BM_Mpg123ToFile", "BM_FfmpegToFile"}) {
    const double t = reporter.TimeOf(tool);
    if (conv > 0 && t > 0) std::printf("ratio convert to WAV file / %.6s to a file: %.2f\n", tool + 3, conv / t);
  }
  bench_util::RemoveFolder(Files().dir);
  benchmark::Shutdown();
  return 0;
}
