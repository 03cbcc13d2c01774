#pragma once
// Helpers the benchmarks share: a temporary folder, the reference tools
// run as programs and timed less their start-up, 16-bit WAV files written
// directly, and a reporter that keeps each benchmark's time for the ratios
// printed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace bench_util {

// A fresh folder "<prefix>XXXXXX" under $TMPDIR (or /tmp); empty on failure.
inline std::string MakeTempDir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

inline void RemoveFolder(const std::string& dir) {
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

// True when the shell command exits with 0.
inline bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

inline bool HaveTool(const char* tool) { return Run(std::string("command -v ") + tool + " >/dev/null 2>&1"); }

// Wall time of a command in seconds; -1 when it fails.
inline double SecondsOf(const std::string& command) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!Run(command)) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration's time: the tool's wall time on the whole file less its
// time on a brief one (its start-up), run in the same iteration.
inline void TimeLessStartUp(benchmark::State& state, const std::string& whole, const std::string& brief,
                            const char* failure) {
  for (auto _ : state) {
    const double all = SecondsOf(whole);
    const double start = SecondsOf(brief);
    if (all < 0 || start < 0) return state.SkipWithError(failure);
    state.SetIterationTime(std::max(0.0, all - start));
  }
}

// A plain 16-bit PCM RIFF WAVE file of interleaved samples.
inline bool WriteWav16(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [&](uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [&](uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  return std::fclose(f) == 0;
}

// Keeps each benchmark's time per iteration for the ratios.
class C_RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The time of the first benchmark whose name starts so; 0 when none ran.
  double TimeOf(const char* prefix) const {
    for (const auto& [name, t] : m_times) {
      if (name.rfind(prefix, 0) == 0) return t;
    }
    return 0.0;
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace bench_util
