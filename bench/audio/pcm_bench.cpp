// Sample-format conversion and silence detection on one minute of 44.1 kHz
// stereo, each reported as a ratio to a plain copy of the same bytes
// (counter "x_copy": 1.0 would be as fast as memcpy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/wav_data.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrames = 60 * kRate;

using Clock = std::chrono::steady_clock;

// A tone with a silent gap every second, 16-bit signed stereo.
C_WavData* MakeMinute() {
  auto* d = new C_WavData;
  d->AllocData(kFrames * 4);
  d->SetFormat(kRate, kFrames * 4, 2, 16, 16, 1);
  C_WavDataBuffer* b = d->GetDataBuffer();
  for (uint32_t f = 0; f < kFrames; ++f) {
    const bool gap = (f % kRate) < kRate / 5;
    const int v = gap ? static_cast<int>(f % 7) - 3 : static_cast<int>(12000 * std::sin(f * 0.0627));
    b->SetSample(f, v, 0);
    b->SetSample(f, -v / 2, 1);
  }
  return d;
}

C_WavData* Minute() {
  static C_WavData* data = MakeMinute();
  return data;
}

// Seconds for one plain copy of the sound's bytes (best of several).
double CopySeconds() {
  static const double seconds = [] {
    C_WavData* d = Minute();
    std::vector<uint8_t> to(d->GetDataLength());
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
      const auto t0 = Clock::now();
      std::memcpy(to.data(), d->GetData(), to.size());
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
      best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
  }();
  return seconds;
}

template <class F>
void Measure(benchmark::State& state, F&& op) {
  const double copy = CopySeconds();
  double total = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    op();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    total += s;
  }
  state.counters["x_copy"] = total / static_cast<double>(state.iterations()) / copy;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Minute()->GetDataLength());
}

void BM_PlainCopy(benchmark::State& state) {
  C_WavData* d = Minute();
  std::vector<uint8_t> to(d->GetDataLength());
  Measure(state, [&] {
    std::memcpy(to.data(), d->GetData(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  });
}

void BM_ConvertTo(benchmark::State& state) {
  const auto valid = static_cast<uint16_t>(state.range(0));
  const auto container = static_cast<uint16_t>(state.range(1));
  const int isSigned = static_cast<int>(state.range(2));
  Measure(state, [&] {
    C_WavData* out = Minute()->CreateConverted(valid, container, isSigned, nullptr);
    benchmark::DoNotOptimize(out->GetData());
    out->Release();
  });
}

void BM_DetectSilence(benchmark::State& state) {
  Measure(state, [&] { benchmark::DoNotOptimize(Minute()->DetectSilence(16, 1000, 0)->GetCount()); });
}

}  // namespace

BENCHMARK(BM_PlainCopy)->UseManualTime()->Unit(benchmark::kMillisecond);
// The chips' 12-in-16 unsigned form, 8-bit offset and 32-bit signed.
BENCHMARK(BM_ConvertTo)->Args({12, 16, 0})->Args({8, 8, 0})->Args({32, 32, 1})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectSilence)->UseManualTime()->Unit(benchmark::kMillisecond);
