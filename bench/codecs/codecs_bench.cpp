// Encoding and decoding speed of the speech codecs on 60 s of speech at 8 and
// 16 kHz. "x_realtime" is seconds of sound per second of work; "x_sox_ima" is
// how many times faster than sox encoding the same sound to IMA ADPCM (one
// sox run, timed in this run, start-up and file writing included).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_util.h"
#include "codecs/adpcm_enc_dec.h"
#include "codecs/adpcm_enc_dec_6bit.h"
#include "codecs/enhanced_adpcm2_codec.h"
#include "codecs/enhanced_adpcm_codec.h"
#include "codecs/enhanced_mdpcm_codec.h"
#include "codecs/kv_mdpcm_codec_free_frame_size.h"
#include "codecs/kv_mdpcm_enc_dec.h"
#include "codecs/mdpcm_codec_free_frame_size.h"
#include "codecs/mdpcm_enc_dec.h"
#include "codecs/mdpcm_enc_dec_6bit.h"
#include "tests/codecs/codec_signals.h"

namespace {

// Sets both the length of the input and the figure behind "x_realtime", which must agree for that
// counter to be right.
constexpr double kSeconds = 60.0;

// One sound in the forms the codecs take. ok tells whether the speech could be made; soxSeconds
// stays 0 when no sox run succeeded, and the codecs can still be measured then.
struct S_Input {
  bool ok = false;
  std::vector<int16_t> pcm;
  std::vector<uint16_t> x12, x16;
  double soxSeconds = 0.0;  // sox encoding it to IMA ADPCM
};

// Builds the input for a rate on first use and keeps it for later benchmarks. The map entry is
// made before the tools are tried, so a failure is remembered too and not retried. References
// handed out stay valid when another rate is added, as std::map does not move its elements.
const S_Input& Input(int rate) {
  static std::map<int, S_Input> inputs;
  auto it = inputs.find(rate);
  if (it != inputs.end()) return it->second;
  S_Input& in = inputs[rate];
  const std::string dir = bench_util::MakeTempDir("tn_codecs_bench_");
  std::vector<int16_t> speech;
  if (!dir.empty() && codec_test::ToolAvailable("espeak-ng") && codec_test::ToolAvailable("sox") &&
      codec_test::MakeSpeech(dir, rate, codec_test::SpeechText(), &speech)) {
    in.pcm = codec_test::Tile(speech, rate, kSeconds);
    in.x12 = codec_test::To12Bit(in.pcm);
    in.x16 = codec_test::ToUnsigned16(in.pcm);
    const std::string wav = dir + "/in.wav", ima = dir + "/ima.wav";
    codec_test::WriteWav16(wav, in.pcm, rate);
    // Keeps the fastest of three runs, which lessens the effect of a cold start. 1e9 marks that no
    // run has succeeded and is turned into 0 afterwards.
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      const bool ran = codec_test::RunQuiet("sox " + codec_test::ShellQuote(wav) + " -e ima-adpcm " + codec_test::ShellQuote(ima));
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (ran) best = std::min(best, t);
    }
    in.soxSeconds = best < 1e9 ? best : 0.0;
    in.ok = true;
  }
  // Runs on success and failure alike; from here on only the samples in memory are needed.
  if (!dir.empty()) codec_test::RunQuiet("rm -rf " + codec_test::ShellQuote(dir));
  return in;
}

// The rate flag makes the library multiply by the iterations and divide by the elapsed time. At
// 0.05 s per iteration, 60 s of sound gives an "x_realtime" of 1200, and a sox time of 0.3 s gives
// an "x_sox_ima" of 6.
void Report(benchmark::State& state, const S_Input& in, bool encoding) {
  state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
  if (encoding && in.soxSeconds > 0)
    state.counters["x_sox_ima"] = benchmark::Counter(in.soxSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// One codec's encode and decode over a prepared input.
struct S_Codec {
  std::function<std::vector<uint8_t>(const std::vector<uint16_t>&)> encode;
  std::function<size_t(const std::vector<uint8_t>&, size_t samples)> decode;
  // Selects x16 instead of x12 as the input in Run.
  bool sixteenBit = false;
};

// Wraps a codec with the ADPCM style of interface. make is called inside each encode and decode,
// so no state carries over between iterations, and the construction is part of the measured time.
// block selects EncodeBlock instead of Encode.
template <typename Make>
S_Codec Adpcm(Make make, int mode, bool block, bool sixteenBit = false) {
  S_Codec c;
  c.sixteenBit = sixteenBit;
  // Captures by value, because the closure outlives this function's parameters.
  c.encode = [=](const std::vector<uint16_t>& x) {
    auto codec = make();
    const int n = static_cast<int>(x.size());
    std::vector<uint8_t> out(static_cast<size_t>(codec->GetEncodedSize(n, mode)));
    const int size = static_cast<int>(out.size());
    // The buffer is first sized by GetEncodedSize, then cut to the length the encoder returns, so
    // the decoder gets only bytes that were written.
    out.resize(static_cast<size_t>(block ? codec->EncodeBlock(x.data(), 0, 0, n, out.data(), size, mode, nullptr)
                                         : codec->Encode(n, x.data(), out.data(), size, mode, nullptr)));
    return out;
  };
  c.decode = [=](const std::vector<uint8_t>& data, size_t samples) {
    auto codec = make();
    const int dsize = codec->GetDecodedSize(static_cast<int>(samples), mode);
    // dsize is in bytes while y holds 16-bit samples: 960 bytes make 480 elements. Decode is given
    // the byte figure.
    std::vector<uint16_t> y(static_cast<size_t>(dsize / 2));
    return static_cast<size_t>(codec->Decode(data.data(), static_cast<int>(data.size()), y.data(), dsize, nullptr));
  };
  return c;
}

// The same L and S are captured for both directions, since the decoder has to be called with the
// values used for encoding. As in Adpcm, each call makes a fresh codec.
template <typename Make>
S_Codec Mdpcm(Make make, int L, int S) {
  S_Codec c;
  c.encode = [=](const std::vector<uint16_t>& x) {
    auto codec = make();
    const uint32_t n = static_cast<uint32_t>(x.size());
    std::vector<uint8_t> out(codec->GetEncodedSize(L, S, n));
    out.resize(codec->Encode(L, S, n, x.data(), out.data(), static_cast<uint32_t>(out.size()), 0, 2048, nullptr));
    return out;
  };
  c.decode = [=](const std::vector<uint8_t>& data, size_t samples) {
    auto codec = make();
    // Leaves room for S samples beyond the input length, so 480000 samples with S = 16 give a
    // buffer of 480016. Unlike in Adpcm, the size passed to Decode counts samples, not bytes.
    std::vector<uint16_t> y(samples + static_cast<size_t>(S));
    return static_cast<size_t>(codec->Decode(L, S, data.data(), static_cast<uint32_t>(data.size()), y.data(),
                                             static_cast<uint32_t>(y.size()), 2048, nullptr));
  };
  return c;
}

template <typename Make>
S_Codec FreeFrame(Make make) {
  S_Codec c;
  c.encode = [=](const std::vector<uint16_t>& x) {
    auto codec = make();
    const uint32_t n = static_cast<uint32_t>(x.size());
    // The size comes from the static function of C_MdpcmCodecFreeFrameSize whichever codec make
    // returns, so it has to be enough for both free-frame codecs.
    std::vector<uint8_t> out(C_MdpcmCodecFreeFrameSize::GetEncodedBufferSize(n));
    out.resize(codec->Encode(n, x.data(), out.data(), static_cast<uint32_t>(out.size()), 2048, 1, nullptr));
    return out;
  };
  c.decode = [=](const std::vector<uint8_t>& data, size_t) {
    auto codec = make();
    std::vector<uint16_t> y(data.size() / 2);
    return static_cast<size_t>(codec->Decode(data.data(), static_cast<uint32_t>(data.size()), y.data(),
                                             static_cast<uint32_t>(y.size()), 2048, nullptr));
  };
  return c;
}

// Measures one direction of one codec at the rate given by the benchmark's argument.
void Run(benchmark::State& state, const S_Codec& codec, bool encoding) {
  const S_Input& in = Input(static_cast<int>(state.range(0)));
  if (!in.ok) {
    state.SkipWithError("espeak-ng or sox missing");
    return;
  }
  const auto& x = codec.sixteenBit ? in.x16 : in.x12;
  // Encoded once outside the timed loop, so the decoding figure holds no encoding work.
  const std::vector<uint8_t> coded = codec.encode(x);
  for (auto _ : state) {
    if (encoding) benchmark::DoNotOptimize(codec.encode(x));
    else benchmark::DoNotOptimize(codec.decode(coded, x.size()));
  }
  Report(state, in, encoding);
}

void SoxImaEncode(benchmark::State& state) {
  const S_Input& in = Input(static_cast<int>(state.range(0)));
  if (!in.ok || in.soxSeconds <= 0) {
    state.SkipWithError("espeak-ng or sox missing");
    return;
  }
  // No sox process runs here: the time stored by Input is reported as the iteration's time, which
  // works only with UseManualTime. "x_sox_ima" is therefore 1 by construction, the reference for
  // the other rows.
  for (auto _ : state) state.SetIterationTime(in.soxSeconds);
  Report(state, in, true);
}

void Register() {
  // Takes the new codec over, sets its end code and hands it back. The factories using it do so on
  // every call, so the separate encoder and decoder objects agree on the code.
  auto mdm = [](auto codec) {
    codec->SetEndCode(255);
    return codec;
  };
  const std::pair<const char*, S_Codec> codecs[] = {
      {"adpcm", Adpcm([] { return std::make_unique<C_ADPCMEncDec>(12, 64); }, 0, false)},
      {"adpcm_6bit", Adpcm([] { return std::make_unique<C_ADPCMEncDec6Bit>(); }, 0, false)},
      {"enhanced_adpcm", Adpcm([] { return std::make_unique<C_EnhancedADPCMCodec>(12, 1, 1); }, 0, true)},
      {"enhanced_adpcm2", Adpcm([] { return std::make_unique<C_EnhancedADPCM2Codec>(16, 1, 1, 1); }, 0, true, true)},
      {"mdpcm", Mdpcm([] { return std::make_unique<C_MDPCMEncDec>(1, 16); }, 64, 16)},
      {"enhanced_mdpcm", Mdpcm([=] { return mdm(std::make_unique<C_EnhancedMDPCMCodec>(0, 8)); }, 65, 17)},
      {"mdpcm_6bit", Mdpcm([=] { return mdm(std::make_unique<C_MDPCMEncDec6Bit>()); }, 66, 18)},
      {"kv_mdpcm", Mdpcm([=] { return mdm(std::make_unique<C_KVMDPCMEncDec>(9)); }, 66, 18)},
      {"free_frame", FreeFrame([] { return std::make_unique<C_MdpcmCodecFreeFrameSize>(); })},
      {"kv_free_frame", FreeFrame([] { return std::make_unique<C_KVMdpcmCodecFreeFrameSize>(); })},
  };
  for (const auto& [name, codec] : codecs) {
    // Ten codecs, two directions and two rates give 40 benchmarks, with names such as
    // "Encode/adpcm/8000".
    for (bool encoding : {true, false}) {
      const std::string label = std::string(encoding ? "Encode/" : "Decode/") + name;
      // The init-capture copies the codec into the closure, because the table is local to Register
      // and gone by the time the benchmarks run.
      benchmark::RegisterBenchmark(label.c_str(), [codec = codec, encoding](benchmark::State& s) { Run(s, codec, encoding); })
          ->Arg(8000)
          ->Arg(16000)
          ->Unit(benchmark::kMillisecond);
    }
  }
  // One iteration is enough, as each would report the same stored time.
  benchmark::RegisterBenchmark("Encode/sox_ima_adpcm", SoxImaEncode)
      ->Arg(8000)
      ->Arg(16000)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

// The comma expression runs Register during static initialisation, so the benchmarks exist before
// main looks for them. The speech is not made at that point but when the first benchmark calls
// Input.
const int kRegistered = (Register(), 0);

}  // namespace
