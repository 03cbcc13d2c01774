// Decoding a 60 s 44.1 kHz stereo WMA version 2 file: our conversion to WAV
// against ffmpeg decoding the same file to raw PCM in the same run, ffmpeg's
// start-up (measured on a 0.1 s file) taken off. The argument is the bit
// rate in kbit/s: 128 codes every coefficient, 24 fills the upper bands with
// substituted noise. The counter "ffmpeg_over_ours" is ffmpeg's net time
// divided by ours: 1 or more means we are at least as fast.
//
// BM_WmaRateVersusFfmpeg: the same 128 kbit/s file decoded to another output
// rate inside the decoder (option 0x0004, the argument in Hz; 0 asks for
// half-rate decoding back to 44.1 kHz, option 0x0010), the raw PCM written to
// a file, against "ffmpeg -ar" doing the same in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "decoders/wma/wma_reader.h"
#include "decoders/wma/wma_wav_converter.h"

namespace {

struct S_Files {
  std::string dir, wma, tiny, wav, pcm;
  bool ok = false;
  ~S_Files() { bench_util::RemoveFolder(dir); }
};

using bench_util::Run;

// Two voices with slow glides, stereo 16-bit.
bool WriteWav(const std::string& path, int rate, double seconds) {
  size_t frames = static_cast<size_t>(rate * seconds);
  std::vector<int16_t> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    double a = 0.3 * std::sin(2 * M_PI * (200 + 40 * std::sin(0.3 * t)) * t) + 0.1 * std::sin(2 * M_PI * 3100 * t);
    double b = 0.3 * std::sin(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * (7000 + 2000 * std::sin(0.2 * t)) * t);
    s[2 * i] = static_cast<int16_t>(a * 32767);
    s[2 * i + 1] = static_cast<int16_t>(b * 32767);
  }
  return bench_util::WriteWav16(path, s, 2, rate);
}

S_Files MakeFiles(int kbps) {
  S_Files f;
  f.dir = bench_util::MakeTempDir("wma_bench_");
  if (f.dir.empty()) return f;
  f.wma = f.dir + "/long.wma";
  f.tiny = f.dir + "/tiny.wma";
  f.wav = f.dir + "/out.wav";
  f.pcm = f.dir + "/out.pcm";
  const std::string rate = " -c:a wmav2 -b:a " + std::to_string(kbps) + "k ";
  f.ok = WriteWav(f.dir + "/long.wav", 44100, 60.0) && WriteWav(f.dir + "/tiny.wav", 44100, 0.1) &&
         Run("ffmpeg -nostdin -v error -y -i " + f.dir + "/long.wav" + rate + f.wma) &&
         Run("ffmpeg -nostdin -v error -y -i " + f.dir + "/tiny.wav" + rate + f.tiny);
  std::remove((f.dir + "/long.wav").c_str());
  std::remove((f.dir + "/tiny.wav").c_str());
  return f;
}

const S_Files& Files(int kbps) {
  static S_Files full = MakeFiles(128);
  static S_Files noise = MakeFiles(24);
  return kbps == 24 ? noise : full;
}

double Seconds(const std::chrono::steady_clock::time_point& a, const std::chrono::steady_clock::time_point& b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_WmaVersusFfmpeg(benchmark::State& state) {
  const S_Files& f = Files(static_cast<int>(state.range(0)));
  if (!f.ok) {
    state.SkipWithError("ffmpeg could not make the test file");
    return;
  }
  double ours = 0, theirs = 0, startup = 0;
  double ours_min = 1e9, theirs_min = 1e9, startup_min = 1e9;
  tn_wma::C_WmaWavConverter conv;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (conv.Convert(f.wma.c_str(), f.wav.c_str(), nullptr) != 1) state.SkipWithError("conversion failed");
    auto t1 = std::chrono::steady_clock::now();
    Run("ffmpeg -nostdin -v error -y -i " + f.wma + " -f s16le " + f.pcm);
    auto t2 = std::chrono::steady_clock::now();
    Run("ffmpeg -nostdin -v error -y -i " + f.tiny + " -f s16le " + f.pcm);
    auto t3 = std::chrono::steady_clock::now();
    ours += Seconds(t0, t1);
    theirs += Seconds(t1, t2);
    startup += Seconds(t2, t3);
    ours_min = std::min(ours_min, Seconds(t0, t1));
    theirs_min = std::min(theirs_min, Seconds(t1, t2));
    startup_min = std::min(startup_min, Seconds(t2, t3));
    state.SetIterationTime(Seconds(t0, t1));
  }
  double n = static_cast<double>(state.iterations());
  double net = (theirs - startup) / n;
  state.counters["ours_ms"] = 1000 * ours / n;
  state.counters["ffmpeg_net_ms"] = 1000 * net;
  state.counters["ffmpeg_startup_ms"] = 1000 * startup / n;
  state.counters["ffmpeg_over_ours"] = net / (ours / n);
  // The same from the fastest run of each: steadier on a loaded machine,
  // where the means carry the other jobs' noise twice for ffmpeg.
  state.counters["ffmpeg_over_ours_min"] = (theirs_min - startup_min) / ours_min;
}
BENCHMARK(BM_WmaVersusFfmpeg)->Arg(128)->Arg(24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Decodes through the file decoder interface with the given options and
// writes the PCM to out; false on any failure.
bool DecodeAtRate(const std::string& wma, const std::string& out, uint16_t flags, uint32_t rate) {
  std::FILE* in = std::fopen(wma.c_str(), "rb");
  std::FILE* pcm = std::fopen(out.c_str(), "wb");
  bool ok = in && pcm;
  auto input = std::make_unique<tn_wma::S_WmaInputSource>();
  tn_wma::S_WmaDecoderContext* ctx = nullptr;
  tn_wma::S_WmaOutputFormat format;
  ok = ok && tn_wma::InitWmaFileSource(input.get(), in) && tn_wma::WmaReaderCreate(&ctx, input.get()) == 0 &&
       tn_wma::WmaReaderCheckHeader(ctx) == 0 && tn_wma::WmaReaderInit(ctx, flags, 0, 0, 0, rate, &format, 1) == 0;
  std::vector<uint8_t> buffer(8192);
  const uint32_t frame = ok ? format.channels * format.bytes_per_sample : 1;
  int rc = 0;
  uint32_t ready = 0;
  while (ok && (rc = tn_wma::WmaReaderDecode(ctx, &ready)) == 0) {
    for (uint32_t frames = ready; frames > 0;) {
      const uint32_t got = tn_wma::WmaReaderGetPcm(ctx, buffer.data(), nullptr, 8192, frames, nullptr);
      if (got == 0) break;
      ok = std::fwrite(buffer.data(), frame, got, pcm) == got;
      frames -= std::min(frames, got);
    }
  }
  tn_wma::WmaReaderDestroy(&ctx);
  if (in) std::fclose(in);
  if (pcm) ok = std::fclose(pcm) == 0 && ok;
  return ok && rc == tn_wma::kWmaEnd;
}

void BM_WmaRateVersusFfmpeg(benchmark::State& state) {
  const S_Files& f = Files(128);
  if (!f.ok) {
    state.SkipWithError("ffmpeg could not make the test file");
    return;
  }
  const uint32_t rate = static_cast<uint32_t>(state.range(0));
  const uint16_t flags = rate ? 0x0004 : 0x0010;
  const std::string ar = " -ar " + std::to_string(rate ? rate : 44100);
  double ours = 0, theirs = 0, startup = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!DecodeAtRate(f.wma, f.pcm, flags, rate)) state.SkipWithError("decoding failed");
    auto t1 = std::chrono::steady_clock::now();
    Run("ffmpeg -nostdin -v error -y -i " + f.wma + ar + " -f s16le " + f.pcm);
    auto t2 = std::chrono::steady_clock::now();
    Run("ffmpeg -nostdin -v error -y -i " + f.tiny + ar + " -f s16le " + f.pcm);
    auto t3 = std::chrono::steady_clock::now();
    ours += Seconds(t0, t1);
    theirs += Seconds(t1, t2);
    startup += Seconds(t2, t3);
    state.SetIterationTime(Seconds(t0, t1));
  }
  double n = static_cast<double>(state.iterations());
  double net = (theirs - startup) / n;
  state.counters["ours_ms"] = 1000 * ours / n;
  state.counters["ffmpeg_net_ms"] = 1000 * net;
  state.counters["ffmpeg_over_ours"] = net / (ours / n);
}
BENCHMARK(BM_WmaRateVersusFfmpeg)
    ->Arg(48000)
    ->Arg(22050)
    ->Arg(11111)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
