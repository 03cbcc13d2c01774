// The main road (ConvertWAVToAPMWithResample through libTonalis.so and
// libSonbay.so) on one minute of 44.1 kHz speech to an 8 kHz APM binary,
// against copying the same input file, the input/output floor. Counter
// "x_copy" is the road's time over the copy's.
//
// BM_MainRoadPeakRss runs the road once on ten minutes of the same speech
// in a child process and reports the child's peak resident size
// ("peak_rss_MB"), next to that of a child that only starts ("base_rss_MB").
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/wav_data.h"
#include "bench/bench_util.h"
#include "tonalis/tonalis.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using RoadProc = decltype(&::ConvertWAVToAPMWithResample);

constexpr int kRate = 44100;

using bench_util::HaveTool;

// Two seconds of a voiced, noisy and silent pattern, when espeak-ng is missing.
std::vector<int16_t> SpeechLikeCycle() {
  const size_t n = 2 * kRate;
  std::vector<int16_t> out(n, 0);
  uint32_t noise = 1;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double phase = t / 2.0;
    noise = noise * 1664525u + 1013904223u;
    double v = 0;
    if (phase < 0.35 || (phase > 0.5 && phase < 0.8)) {
      const double f0 = 120 + 30 * std::sin(2 * M_PI * 3 * t);
      for (int h = 1; h <= 20; ++h) {
        const double f = f0 * h;
        const double gain = std::exp(-std::pow((f - 700) / 250, 2)) + 0.6 * std::exp(-std::pow((f - 1200) / 300, 2));
        v += 0.35 * gain * std::sin(2 * M_PI * f * t);
      }
    } else if (phase > 0.85 && phase < 0.95) {
      v = (static_cast<int>(noise >> 20) - 2048) / 8192.0;
    }
    out[i] = static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 20000));
  }
  return out;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  auto* d = new C_WavData;
  d->SetFormat(kRate, 0, 1, 16, 16, 1);
  d->SetData(samples.data(), static_cast<uint32_t>(samples.size() * 2));
  const int saved = d->SaveAs(2, path.c_str());
  d->Release();
  return saved == 1;
}

// espeak-ng's speech at 44.1 kHz (through sox), repeated to the length; the
// generated pattern without those tools.
bool MakeSpeech(const std::string& dir, const std::string& path, int seconds) {
  if (HaveTool("espeak-ng") && HaveTool("sox")) {
    const std::string voice = dir + "/voice.wav";
    const std::string cmd = "espeak-ng -v en -s 160 -w '" + voice +
                            "' 'The quick brown fox jumps over the lazy dog, then speaks to the chip.' && sox '" +
                            voice + "' -r 44100 '" + path + "' repeat " + std::to_string(seconds) + " trim 0 " +
                            std::to_string(seconds);
    if (bench_util::Run(cmd)) return true;
  }
  const std::vector<int16_t> cycle = SpeechLikeCycle();
  std::vector<int16_t> all;
  all.reserve(static_cast<size_t>(seconds) * kRate);
  while (all.size() < static_cast<size_t>(seconds) * kRate) all.insert(all.end(), cycle.begin(), cycle.end());
  all.resize(static_cast<size_t>(seconds) * kRate);
  return WriteWav(path, all);
}

struct S_Setup {
  std::string dir, minute, tenMinutes, apm, bin, copy;
  void* lib = nullptr;
  RoadProc road = nullptr;
  S_Setup() {
    dir = bench_util::MakeTempDir("tn_road_bench_");
    if (dir.empty()) std::abort();
    minute = dir + "/minute.wav";
    tenMinutes = dir + "/ten_minutes.wav";
    apm = dir + "/out.apm";
    bin = dir + "/out.bin";
    copy = dir + "/copy.wav";
    if (!MakeSpeech(dir, minute, 60) || !MakeSpeech(dir, tenMinutes, 600)) std::abort();
    lib = dlopen(TN_BENCH_OUT_DIR "/libTonalis.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      std::fprintf(stderr, "%s\n", dlerror());
      std::abort();
    }
    road = reinterpret_cast<RoadProc>(dlsym(lib, "ConvertWAVToAPMWithResample"));
    if (!road) std::abort();
  }
  ~S_Setup() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

S_Setup& Setup() {
  static S_Setup s;
  return s;
}

double CopySeconds(const std::string& from, const std::string& to) {
  const auto start = Clock::now();
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_CopyInput(benchmark::State& state) {
  S_Setup& s = Setup();
  for (auto _ : state) CopySeconds(s.minute, s.copy);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(s.minute)));
}
BENCHMARK(BM_CopyInput)->Unit(benchmark::kMillisecond);

void BM_MainRoad(benchmark::State& state) {
  S_Setup& s = Setup();
  double road = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (s.road(s.minute.c_str(), s.apm.c_str(), s.bin.c_str(), 8000) != 1) {
      state.SkipWithError("the road failed");
      return;
    }
    road += std::chrono::duration<double>(Clock::now() - start).count();
  }
  // The floor: the best of a few copies of the same file.
  double copy = 1e9;
  for (int i = 0; i < 5; ++i) copy = std::fmin(copy, CopySeconds(s.minute, s.copy));
  state.counters["x_copy"] = road / static_cast<double>(state.iterations()) / copy;
  state.counters["bin_KB"] = static_cast<double>(fs::file_size(s.bin)) / 1024.0;
}
BENCHMARK(BM_MainRoad)->Unit(benchmark::kMillisecond);

// Peak resident size of a child that runs the road once (or nothing).
double ChildPeakRssMB(S_Setup& s, bool runRoad) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int r = runRoad ? s.road(s.tenMinutes.c_str(), s.apm.c_str(), s.bin.c_str(), 8000) : 1;
    _exit(r == 1 ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_MainRoadPeakRss(benchmark::State& state) {
  S_Setup& s = Setup();
  double peak = 0, base = 0;
  for (auto _ : state) {
    base = ChildPeakRssMB(s, false);
    peak = ChildPeakRssMB(s, true);
  }
  if (peak < 0 || base < 0) {
    state.SkipWithError("the road on ten minutes failed");
    return;
  }
  state.counters["peak_rss_MB"] = peak;
  state.counters["base_rss_MB"] = base;
  state.counters["input_MB"] = static_cast<double>(fs::file_size(s.tenMinutes)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_MainRoadPeakRss)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
