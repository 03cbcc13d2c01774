// Resampling one minute of 44.1 kHz stereo (a file on disk) to 16 kHz and
// to 8 kHz with each method, file to file, against sox's "rate" at its
// default quality on the same file in the same run. Counter "x_sox" is our
// time over sox's (below 1.0 is faster than sox).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/pcm_resample.h"
#include "audio/wav_data.h"
#include "bench/bench_util.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrames = 60 * kRate;

using Clock = std::chrono::steady_clock;

// A folder with the source file, removed at exit.
struct S_Files {
  std::string dir, source, output;
  S_Files() {
    dir = bench_util::MakeTempDir("tn_resample_bench_");
    if (dir.empty()) std::abort();
    source = dir + "/minute.wav";
    output = dir + "/out.wav";
    // A sweep on the left, a chord with noise on the right.
    std::vector<int16_t> s(2 * static_cast<size_t>(kFrames));
    uint32_t noise = 1;
    for (uint32_t f = 0; f < kFrames; ++f) {
      const double t = static_cast<double>(f) / kRate;
      noise = noise * 1664525u + 1013904223u;
      s[2 * f] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * (100 * t + 150 * t * t)));
      s[2 * f + 1] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440 * t) + 4000 * std::sin(2 * M_PI * 660 * t) +
                                          static_cast<int>(noise >> 20) - 2048);
    }
    auto* d = new C_WavData;
    d->SetFormat(kRate, 0, 2, 16, 16, 1);
    d->SetData(s.data(), static_cast<uint32_t>(s.size() * 2));
    if (!d->SaveAs(2, source.c_str())) std::abort();
    d->Release();
  }
  ~S_Files() {
    std::remove(source.c_str());
    std::remove(output.c_str());
    rmdir(dir.c_str());
  }
};

S_Files& Files() {
  static S_Files files;
  return files;
}

// Seconds of one sox run on the same file (best of three); 0 without sox.
double SoxSeconds(uint32_t rate) {
  const std::string command =
      "sox -D '" + Files().source + "' '" + Files().output + "' rate " + std::to_string(rate) + " 2>/dev/null";
  double best = 0;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    if (std::system(command.c_str()) != 0) return 0;
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (best == 0 || s < best) best = s;
  }
  return best;
}

void BM_ResampleFile(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const auto rate = static_cast<uint32_t>(state.range(1));
  const double sox = SoxSeconds(rate);
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    C_PCMResample r;
    if (!r.ResampleFile(method, Files().source.c_str(), Files().output.c_str(), 2, rate, nullptr)) {
      state.SkipWithError("resampling failed");
      break;
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    total += s;
  }
  if (sox > 0 && state.iterations() > 0) {
    state.counters["x_sox"] = total / static_cast<double>(state.iterations()) / sox;
    state.counters["sox_ms"] = sox * 1000;
  }
}

void BM_Sox(benchmark::State& state) {
  const auto rate = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    const double s = SoxSeconds(rate);
    if (s == 0) {
      state.SkipWithError("sox missing");
      break;
    }
    state.SetIterationTime(s);
  }
}

}  // namespace

// Methods: 0 linear, 1 windowed sinc, 2 windowed sinc with ring delay lines.
BENCHMARK(BM_ResampleFile)
    ->ArgsProduct({{0, 1, 2}, {16000, 8000}})
    ->ArgNames({"method", "rate"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sox)->Arg(16000)->Arg(8000)->ArgName("rate")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
