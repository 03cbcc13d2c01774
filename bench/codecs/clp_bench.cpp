// Encoding and decoding speed of the CLP vocoder on 60 s of 8 kHz speech in
// each mode, in memory and through the raw frame file. "x_realtime" is
// seconds of sound per second of work; "x_sox_gsm" is how many times faster
// than sox encoding the same sound to GSM 06.10 (one sox run, timed in this
// run, start-up and file writing included).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "codecs/clp_vocoder.h"
#include "tests/codecs/codec_signals.h"

namespace {

constexpr double kSeconds = 60.0;

struct S_Input {
  bool ok = false;
  std::string dir;
  std::vector<int16_t> pcm;
  double soxGsmSeconds = 0.0;
};

struct S_InputHolder {
  S_Input in;
  S_InputHolder() {
    in.dir = bench_util::MakeTempDir("tn_clp_bench_");
    std::vector<int16_t> speech;
    if (in.dir.empty() || !codec_test::ToolAvailable("espeak-ng") || !codec_test::ToolAvailable("sox") ||
        !codec_test::MakeSpeech(in.dir, 8000, codec_test::SpeechText(), &speech))
      return;
    in.pcm = codec_test::Tile(speech, 8000, kSeconds);
    const std::string wav = in.dir + "/in.wav", gsm = in.dir + "/in.gsm";
    codec_test::WriteWav16(wav, in.pcm, 8000);
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      const bool ran = codec_test::RunQuiet("sox " + codec_test::ShellQuote(wav) + " " + codec_test::ShellQuote(gsm));
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (ran) best = std::min(best, t);
    }
    in.soxGsmSeconds = best < 1e9 ? best : 0.0;
    in.ok = true;
  }
  ~S_InputHolder() {
    if (!in.dir.empty()) codec_test::RunQuiet("rm -rf " + codec_test::ShellQuote(in.dir));
  }
};

const S_Input& Input() {
  static S_InputHolder holder;
  return holder.in;
}

void Report(benchmark::State& state, const S_Input& in, bool encoding) {
  state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
  if (encoding && in.soxGsmSeconds > 0)
    state.counters["x_sox_gsm"] = benchmark::Counter(in.soxGsmSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void Encode(benchmark::State& state) {
  const S_Input& in = Input();
  if (!in.ok) return state.SkipWithError("espeak-ng or sox missing");
  const int mode = static_cast<int>(state.range(0));
  std::vector<uint8_t> frames;
  for (auto _ : state) {
    ClpEncodeFrames(in.pcm.data(), in.pcm.size(), mode, &frames);
    benchmark::DoNotOptimize(frames.data());
  }
  Report(state, in, true);
}

void Decode(benchmark::State& state) {
  const S_Input& in = Input();
  if (!in.ok) return state.SkipWithError("espeak-ng or sox missing");
  const int mode = static_cast<int>(state.range(0));
  std::vector<uint8_t> frames;
  ClpEncodeFrames(in.pcm.data(), in.pcm.size(), mode, &frames);
  std::vector<int16_t> out(in.pcm.size());
  for (auto _ : state) {
    ClpDecodeFrames(frames.data(), frames.size(), mode, out.data(), out.size(), nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, in, false);
}

// The containers' road: samples to a raw frame file and back.
void FileRoundTrip(benchmark::State& state) {
  const S_Input& in = Input();
  if (!in.ok) return state.SkipWithError("espeak-ng or sox missing");
  const int mode = static_cast<int>(state.range(0));
  const std::string path = in.dir + "/frames.vcd";
  std::vector<int16_t> out(in.pcm.size());
  for (auto _ : state) {
    ClpEncodeToFile(in.pcm.data(), static_cast<uint32_t>(in.pcm.size()), mode, path.c_str());
    ClpDecodeFromFile(path.c_str(), mode, out.data(), static_cast<uint32_t>(out.size()));
  }
  std::remove(path.c_str());
  Report(state, in, false);
}

}  // namespace

BENCHMARK(Encode)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(FileRoundTrip)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
