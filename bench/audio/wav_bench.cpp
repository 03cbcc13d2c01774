// RIFF WAVE speed against sox on the same files in the same run: reading and
// writing 60 s of 44.1 kHz stereo 16-bit PCM, and decoding 60 s of IMA
// ADPCM. sox runs as a program; its start-up cost, measured on a 10 ms file
// in the same iteration, is subtracted. The ratios are printed at the end
// (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "bench/bench_util.h"

namespace {

struct S_Files {
  std::string dir;
  std::string pcm;     // 60 s, 44.1 kHz stereo 16-bit
  std::string raw;     // the same samples without a header
  std::string ima;     // the same as IMA ADPCM (sox)
  std::string pcmShort, rawShort, imaShort;  // 10 ms each, for sox's start-up
  bool ok = false;
};

using bench_util::Run;

S_Files& Files() {
  static S_Files f = [] {
    S_Files r;
    if (!bench_util::HaveTool("sox")) return r;
    r.dir = bench_util::MakeTempDir("wavbench_");
    if (r.dir.empty()) return r;
    r.pcm = r.dir + "/full.wav";
    r.raw = r.dir + "/full.raw";
    r.ima = r.dir + "/ima.wav";
    r.pcmShort = r.dir + "/short.wav";
    r.rawShort = r.dir + "/short.raw";
    r.imaShort = r.dir + "/short_ima.wav";
    const std::string synth = " synth %s sine 220 sine 330 remix 1 2 vol 0.5";
    char command[512];
    for (const auto& [path, length] : {std::pair{r.pcm, "60"}, std::pair{r.pcmShort, "0.01"}}) {
      std::snprintf(command, sizeof(command), ("sox -n -r 44100 -b 16 -c 2 '%s'" + synth).c_str(), path.c_str(),
                    length);
      if (!Run(command)) return r;
    }
    r.ok = Run("sox '" + r.pcm + "' -t raw '" + r.raw + "'") && Run("sox '" + r.pcmShort + "' -t raw '" + r.rawShort + "'") &&
           Run("sox '" + r.pcm + "' -e ima-adpcm '" + r.ima + "'") &&
           Run("sox '" + r.pcmShort + "' -e ima-adpcm '" + r.imaShort + "'");
    return r;
  }();
  return f;
}

void Load(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    C_WavFile file;
    if (!file.OpenAndLoad(path.c_str(), 0)) return state.SkipWithError("load failed");
    benchmark::DoNotOptimize(file.GetData());
  }
}

void BM_WavRead(benchmark::State& state) {
  S_Files& f = Files();
  if (!f.ok) return state.SkipWithError("sox missing");
  Load(state, f.pcm);
}
BENCHMARK(BM_WavRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_WavWrite(benchmark::State& state) {
  S_Files& f = Files();
  if (!f.ok) return state.SkipWithError("sox missing");
  C_WavFile file;
  if (!file.OpenAndLoad(f.pcm.c_str(), 0)) return state.SkipWithError("load failed");
  const std::string out = f.dir + "/ours.wav";
  for (auto _ : state) {
    if (!file.GetWavData()->SaveAs(2, out.c_str())) return state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_WavWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ImaDecode(benchmark::State& state) {
  S_Files& f = Files();
  if (!f.ok) return state.SkipWithError("sox missing");
  Load(state, f.ima);
}
BENCHMARK(BM_ImaDecode)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Wall time of sox on the long file less its time on the short one.
void RunSox(benchmark::State& state, const std::string& full, const std::string& brief) {
  if (!Files().ok) return state.SkipWithError("sox missing");
  bench_util::TimeLessStartUp(state, full, brief, "sox failed");
}

// Reading: sox reads the samples and hands them on as 16-bit raw to
// /dev/null (with "-n" alone it skips the reading).
void BM_SoxRead(benchmark::State& state) {
  S_Files& f = Files();
  RunSox(state, "sox -q '" + f.pcm + "' -t raw /dev/null", "sox -q '" + f.pcmShort + "' -t raw /dev/null");
}
BENCHMARK(BM_SoxRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Writing: headerless samples (the cheapest input sox has) into a WAV file.
void BM_SoxWrite(benchmark::State& state) {
  S_Files& f = Files();
  const std::string raw = " -t raw -r 44100 -e signed -b 16 -c 2 ";
  RunSox(state, "sox -q" + raw + "'" + f.raw + "' '" + f.dir + "/sox.wav'",
         "sox -q" + raw + "'" + f.rawShort + "' '" + f.dir + "/sox_short.wav'");
}
BENCHMARK(BM_SoxWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SoxImaDecode(benchmark::State& state) {
  S_Files& f = Files();
  RunSox(state, "sox -q '" + f.ima + "' -t raw /dev/null", "sox -q '" + f.imaShort + "' -t raw /dev/null");
}
BENCHMARK(BM_SoxImaDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_util::C_RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_WavRead", "BM_SoxRead"}, {"BM_WavWrite", "BM_SoxWrite"}, {"BM_ImaDecode", "BM_SoxImaDecode"}};
  for (const auto& [ours, sox] : pairs) {
    const double a = reporter.TimeOf(ours), b = reporter.TimeOf(sox);
    if (a > 0 && b > 0) std::printf("ratio %s / %s: %.2f\n", ours + 3, sox + 3, a / b);
  }
  bench_util::RemoveFolder(Files().dir);
  benchmark::Shutdown();
  return 0;
}
