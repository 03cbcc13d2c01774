#include "audio/pcm_resample.h"

#if !TN_RESCONV_BUILD

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "audio/wav_data.h"
#include "audio/wav_file.h"
#include "formats/wav_file_format.h"

namespace {

// The kernel and the filter are defined with this value of pi; the kernel's
// near-zero values at whole-sample distances depend on it.
constexpr double kPi = 3.1415926;
constexpr int kTaps = C_PCMResample::kSincTaps;
constexpr int kHalf = C_PCMResample::kSincHalf;
constexpr int kPhases = C_PCMResample::kSincPhases;
// Room for the low-pass coefficients; the transition band used here always
// gives 74 taps.
constexpr size_t kMaxLowPassTaps = 128;
// Progress is published once per this many samples: the reporter only looks
// every 200 ms, and the inner loops stay free of shared stores.
constexpr uint32_t kProgressBlock = 4096;

// The progress reporter of one buffer operation. Its stop flag belongs to
// this operation alone, so resamplings on several threads do not stop each
// other's reporters; stopping wakes the thread at once instead of letting it
// sleep out its 200 ms.
class C_ProgressReporter {
 public:
  C_ProgressReporter(const std::atomic<double>* progress, I_ProgressCallback* sink)
      : m_progress(progress), m_sink(sink) {
    if (!sink) return;
    try {
      m_thread = std::thread(&C_ProgressReporter::Run, this);
    } catch (...) {
      // Without a thread the operation still runs; it only reports nothing.
    }
  }
  C_ProgressReporter(const C_ProgressReporter&) = delete;
  C_ProgressReporter& operator=(const C_ProgressReporter&) = delete;
  ~C_ProgressReporter() { Stop(); }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop.store(1);
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  void Run() {
    int last = -1;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_stop.load() == 0) {
      const int value = static_cast<int>(m_progress->load(std::memory_order_relaxed));
      if (value > last) {
        // The sink is called without the lock, so a slow sink never holds up Stop's flag.
        lock.unlock();
        m_sink->SetProgress(value);
        last = value;
        lock.lock();
      }
      m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_stop.load() != 0; });
    }
  }

  const std::atomic<double>* m_progress;
  I_ProgressCallback* m_sink;
  std::atomic<int> m_stop{0};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::thread m_thread;
};

// Above 32767 gives 32767, below -32767 gives -32767 (never -32768); others
// are truncated toward zero.
inline int16_t Saturate(double value) {
  if (value > 32767.0) return 32767;
  if (value < -32767.0) return -32767;
  return static_cast<int16_t>(value);
}

typedef double T_Lanes2 __attribute__((vector_size(16)));

inline T_Lanes2 Load2(const double* p) {
  T_Lanes2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The kernel sum over kTaps terms, added one after the other in increasing
// k: any other order rounds differently and moves results that lie next to
// a whole value (full-scale signals) by one. Four outputs run side by side, each
// with its own sum, so the order of every sum stays the same.
inline double KernelDot(const double* c, const double* w) {
  double acc = 0.0;
  for (int k = 0; k < kTaps; ++k) acc += c[k] * w[k];
  return acc;
}

inline void KernelDot4(const double* const c[4], const double* const w[4], double acc[4]) {
  double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
  for (int k = 0; k < kTaps; ++k) {
    a0 += c[0][k] * w[0][k];
    a1 += c[1][k] * w[1][k];
    a2 += c[2][k] * w[2][k];
    a3 += c[3][k] * w[3][k];
  }
  acc[0] = a0;
  acc[1] = a1;
  acc[2] = a2;
  acc[3] = a3;
}

// The same sum over a ring of kTaps entries read from the oldest one.
inline double RingKernelDot(const double* c, const double* ring, int head) {
  double acc = 0.0;
  int k = 0;
  for (int r = head; r < kTaps; ++r, ++k) acc += c[k] * ring[r];
  for (int r = 0; r < head; ++r, ++k) acc += c[k] * ring[r];
  return acc;
}

inline void Store(double* to, double v) { *to = v; }
inline void Store(int16_t* to, double v) { *to = static_cast<int16_t>(v); }

// The low-pass for `outputs` consecutive samples: with h reversed, y[t] =
// sum over j of h[j] x x[t + j], summed from the newest sample down (the
// filter's coefficient 0 first) and saturated. Twelve outputs run side by
// side (one lane each), so every output's sum is the same sequence of
// operations as the one-at-a-time tail.
template <class Out>
void FirBlock(const double* h, int taps, const double* x, size_t outputs, Out* y) {
  size_t t = 0;
  for (; t + 12 <= outputs; t += 12) {
    T_Lanes2 a0 = {0, 0}, a1 = {0, 0}, a2 = {0, 0}, a3 = {0, 0}, a4 = {0, 0}, a5 = {0, 0};
    const double* p = x + t + taps - 1;
    for (int j = taps - 1; j >= 0; --j, --p) {
      const T_Lanes2 hv = {h[j], h[j]};
      a0 += hv * Load2(p);
      a1 += hv * Load2(p + 2);
      a2 += hv * Load2(p + 4);
      a3 += hv * Load2(p + 6);
      a4 += hv * Load2(p + 8);
      a5 += hv * Load2(p + 10);
    }
    const T_Lanes2 all[6] = {a0, a1, a2, a3, a4, a5};
    for (int v = 0; v < 6; ++v) {
      Store(y + t + 2 * v, Saturate(all[v][0]));
      Store(y + t + 2 * v + 1, Saturate(all[v][1]));
    }
  }
  for (; t < outputs; ++t) {
    double acc = 0;
    for (int j = taps - 1; j >= 0; --j) acc += h[j] * x[t + j];
    Store(y + t, Saturate(acc));
  }
}

// Entry [p][j] = sin(x) / x with x = pi (50 - j + 0.02 p): a plain truncated
// sinc, no window.
void FillSincTable(double* table) {
  for (int p = 0; p < kPhases; ++p) {
    for (int j = 0; j < kTaps; ++j) {
      const double x = kPi * (kHalf - j + 0.02 * p);
      table[p * kTaps + j] = x == 0.0 ? 1.0 : std::sin(x) / x;
    }
  }
}

// What both sinc forms share: the low-pass (when the rate goes down), the
// length of the signal that is interpolated and where output j reads it.
struct S_SincPlan {
  bool lowPass = false;
  int order = 0;                       // M; the filter has M + 1 taps
  double h[kMaxLowPassTaps] = {};      // reversed coefficients (the design is symmetric anyway)
  size_t length = 0;                   // samples of the interpolated signal
  double step = 0;                     // input samples per output sample
  double delay = 0;                    // the filter's delay in input samples
};

bool MakePlan(double ratio, uint32_t n, uint32_t m, S_SincPlan* plan) {
  plan->lowPass = ratio < 1.0;
  if (plan->lowPass) {
    const double c = std::min(ratio, 0.97);
    double h[kMaxLowPassTaps];
    const int order = DesignKaiserLowPass(kPi * c, kPi * (c + 0.1), h, kMaxLowPassTaps);
    if (order < 0) return false;
    plan->order = order;
    for (int i = 0; i <= order; ++i) plan->h[i] = h[order - i];
  }
  // The whole convolution is kept (n + M samples) and read M / 2 samples
  // later, so the filter neither shifts nor stretches the sound: output j
  // sits at input position j x n / m, as without the filter.
  plan->length = static_cast<size_t>(n) + static_cast<size_t>(plan->order);
  plan->delay = plan->order / 2.0;
  plan->step = m ? static_cast<double>(n) / m : 0.0;
  return true;
}

// Where output j reads: whole part and kernel phase.
inline void Locate(const S_SincPlan& plan, uint32_t j, int64_t* whole, int* phase) {
  const double x = j * plan.step + plan.delay;
  const int64_t w = static_cast<int64_t>(x);
  int p = static_cast<int>((x - static_cast<double>(w)) * kPhases);
  if (p > kPhases - 1) p = kPhases - 1;
  *whole = w;
  *phase = p;
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Write16(uint8_t* p, int16_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}

// Frames the sound's block really holds.
size_t HeldFrames(I_WavData* data) {
  if (auto* own = dynamic_cast<C_WavData*>(data)) return own->FrameCount();
  I_WavInfo* info = data->GetWavInfo();
  if (!info || !data->GetData() || info->GetBlockAlign() == 0) return 0;
  return std::min<size_t>(info->GetFrameCount(), data->GetDataLength() / info->GetBlockAlign());
}

bool SameFile(const char* a, const char* b) {
  struct stat sa {}, sb {};
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

struct S_DataReleaser {
  void operator()(I_WavData* d) const {
    if (d) d->Release();
  }
};
using T_DataHolder = std::unique_ptr<I_WavData, S_DataReleaser>;

}  // namespace

// ---- free functions ----

double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  double k = 0.0;
  do {
    k += 2.0;
    term = term * x * x / (k * k);
    sum += term;
  } while (term / sum > 2e-9);
  return sum;
}

int DesignKaiserLowPass(double w1, double w2, double* coefficients, size_t capacity) {
  if (!coefficients || !(w2 > w1)) return -1;
  const double span = 22.757111 / (w2 - w1);
  if (!(span < 1e6)) return -1;
  const int order = 1 + 2 * (static_cast<int>(span) / 2);
  if (static_cast<size_t>(order) + 1 > capacity) return -1;
  const double wc = (w1 + w2) / 2.0;
  const double a = order / 2.0;
  const double scale = BesselI0(5.65326) * kPi;
  for (int i = 0; i <= order; ++i) {
    // a is a half-integer, so t is never 0.
    const double t = i - a;
    const double inside = std::max(0.0, 1.0 - t * t / (a * a));
    coefficients[i] = (std::sin(wc * t) / t) * BesselI0(5.65326 * std::sqrt(inside)) / scale;
  }
  return order;
}

// ---- the common frame of every method ----

template <class F>
int C_PCMResample::RunMethod(F&& compute) {
  if (m_reportSink) m_reportSink->BeginProgress();
  m_progress.store(0.0);
  int result = 0;
  {
    C_ProgressReporter reporter(&m_progress, m_reportSink);
    try {
      result = compute();
    } catch (const std::bad_alloc&) {
      result = 0;  // no working memory
    }
    reporter.Stop();
  }
  if (m_reportSink) m_reportSink->EndProgress();
  return result;
}

int C_PCMResample::ResampleBuffer(int method, uint32_t inputRate, uint32_t outputRate, uint32_t inputCount,
                                  uint32_t outputCount, const int16_t* input, int16_t* output,
                                  I_ProgressCallback* sink) {
  if (sink) m_reportSink = sink;
  if (inputRate == 0 || outputRate == 0 || (inputCount && !input) || (outputCount && !output)) return 0;
  // The result counts the samples produced.
  if (inputCount > INT32_MAX || outputCount > INT32_MAX) return 0;
  m_ratio = static_cast<double>(outputRate) / inputRate;
  switch (method) {
    case kMethodWindowedSinc:
      return RunMethod([&] { return ResampleWindowedSinc(inputCount, outputCount, input, output); });
    case kMethodWindowedSincRing:
      return RunMethod([&] { return ResampleWindowedSincRing(inputCount, outputCount, input, output); });
    default:
      return RunMethod([&] { return ResampleLinear(inputCount, outputCount, input, output); });
  }
}

// ---- linear interpolation ----

int C_PCMResample::ResampleLinear(uint32_t n, uint32_t m, const int16_t* input, int16_t* output) {
  const double step = 1.0 / m_ratio;
  const double d = step * 128.0;  // position increment in 1/128 input samples
  uint32_t k = 0;
  if (n > 0 && m > 0) {
    const int64_t limit = static_cast<int64_t>(n) * 128;
    // Below this every position has a partner sample; the last input sample
    // is its own partner.
    const int64_t pairLimit = static_cast<int64_t>(n - 1) * 128;
    const double share = 100.0 / m;
    int64_t pos = 0;
    double f = 0.0;
    while (k < m && pos < limit) {
      const uint32_t end = m - k > kProgressBlock ? k + kProgressBlock : m;
      for (; k < end && pos < pairLimit; ++k) {
        const int64_t i = pos >> 7;
        const int32_t frac = static_cast<int32_t>(pos & 127);
        const int32_t sum = input[i + 1] * frac + input[i] * (128 - frac);
        output[k] = static_cast<int16_t>(sum / 128);  // truncating toward zero
        f += d;
        pos = static_cast<int64_t>(f);
      }
      for (; k < end && pos >= pairLimit && pos < limit; ++k) {
        output[k] = input[pos >> 7];
        f += d;
        pos = static_cast<int64_t>(f);
      }
      m_progress.store(k * share, std::memory_order_relaxed);
    }
  }
  // Outputs past the computed ones hold the last input sample (silence
  // without input), so no output is ever left unwritten.
  const int16_t hold = n > 0 ? input[n - 1] : 0;
  for (uint32_t r = k; r < m; ++r) output[r] = hold;
  if (m > 0 && n > 0) output[m - 1] = input[n - 1];
  return static_cast<int>(k);
}

// ---- band-limited interpolation ----

int C_PCMResample::ResampleWindowedSinc(uint32_t n, uint32_t m, const int16_t* input, int16_t* output) {
  std::vector<double> table(static_cast<size_t>(kPhases) * kTaps);
  FillSincTable(table.data());
  S_SincPlan plan;
  if (!MakePlan(m_ratio, n, m, &plan)) return 0;

  // The interpolated signal with kHalf zeros before it and zeros after it
  // for every read of the last outputs: reads never leave the buffer,
  // however short the input.
  int64_t lastWhole = 0;
  int lastPhase = 0;
  if (m > 0) Locate(plan, m - 1, &lastWhole, &lastPhase);
  const size_t padded = std::max<size_t>(plan.length + kHalf, static_cast<size_t>(lastWhole) + kTaps) + 1;
  std::vector<double> source(padded, 0.0);
  double* s = source.data() + kHalf;

  double base = 0.0;
  double share = m ? 100.0 / m : 0.0;
  if (plan.lowPass) {
    // y[k] = sum h[i] x[k - i] over the whole convolution (x is 0 outside the input).
    const int order = plan.order;
    std::vector<double> x(static_cast<size_t>(n) + 2 * static_cast<size_t>(order), 0.0);
    std::copy(input, input + n, x.begin() + order);
    const double filterShare = 50.0 / static_cast<double>(plan.length);
    for (size_t k = 0; k < plan.length; k += kProgressBlock) {
      m_progress.store(k * filterShare, std::memory_order_relaxed);
      FirBlock(plan.h, order + 1, x.data() + k, std::min<size_t>(kProgressBlock, plan.length - k), s + k);
    }
    base = 50.0;
    share = m ? 50.0 / m : 0.0;
    m_progress.store(base, std::memory_order_relaxed);
  } else {
    std::copy(input, input + n, s);
  }

  // source[whole + k] is the signal at whole + k - 50.
  uint32_t j = 0;
  for (; j + 4 <= m; j += 4) {
    const double* rows[4];
    const double* windows[4];
    for (int q = 0; q < 4; ++q) {
      int64_t whole;
      int phase;
      Locate(plan, j + q, &whole, &phase);
      rows[q] = table.data() + phase * kTaps;
      windows[q] = source.data() + whole;
    }
    double acc[4];
    KernelDot4(rows, windows, acc);
    for (int q = 0; q < 4; ++q) output[j + q] = Saturate(acc[q]);
    if ((j & (kProgressBlock - 1)) == 0) m_progress.store(base + j * share, std::memory_order_relaxed);
  }
  for (; j < m; ++j) {
    int64_t whole;
    int phase;
    Locate(plan, j, &whole, &phase);
    output[j] = Saturate(KernelDot(table.data() + phase * kTaps, source.data() + whole));
  }
  return static_cast<int>(m);
}

int C_PCMResample::ResampleWindowedSincRing(uint32_t n, uint32_t m, const int16_t* input, int16_t* output) {
  std::vector<double> table(static_cast<size_t>(kPhases) * kTaps);
  FillSincTable(table.data());
  S_SincPlan plan;
  if (!MakePlan(m_ratio, n, m, &plan)) return 0;

  std::vector<int16_t> filtered;
  const int16_t* signal = input;
  double base = 0.0;
  double share = m ? 100.0 / m : 0.0;
  if (plan.lowPass) {
    // The low-pass delay line: a ring written twice over (202 entries), so
    // the newest samples always lie side by side. Sixteen samples go in,
    // then their sixteen outputs are computed.
    const int order = plan.order;
    filtered.resize(plan.length);
    double ring[2 * kTaps] = {};
    if (order + 16 > kTaps) return 0;
    int at = 0;  // ring place of the next sample
    const double filterShare = 50.0 / static_cast<double>(plan.length);
    for (size_t k = 0; k < plan.length;) {
      const size_t group = std::min<size_t>(16, plan.length - k);
      for (size_t g = 0; g < group; ++g) {
        const double x = k + g < n ? input[k + g] : 0.0;
        ring[at] = x;
        ring[at + kTaps] = x;
        at = at + 1 == kTaps ? 0 : at + 1;
      }
      // The group's first output needs the samples from k - M on.
      const int last = at == 0 ? kTaps - 1 : at - 1;
      const int start = last + kTaps - (order + static_cast<int>(group) - 1);
      FirBlock(plan.h, order + 1, ring + start, group, filtered.data() + k);
      if ((k & (kProgressBlock - 1)) == 0) m_progress.store(k * filterShare, std::memory_order_relaxed);
      k += group;
    }
    signal = filtered.data();
    base = 50.0;
    share = m ? 50.0 / m : 0.0;
    m_progress.store(base, std::memory_order_relaxed);
  }
  const size_t length = plan.length;
  auto sample = [&](int64_t index) -> double {
    return index >= 0 && static_cast<size_t>(index) < length ? signal[index] : 0.0;
  };

  // The interpolation delay line: the signal from w - 50 to w + 50, oldest first.
  double ring[kTaps];
  for (int k = 0; k < kTaps; ++k) ring[k] = sample(k - kHalf);
  int head = 0;
  int64_t next = kHalf + 1;
  int64_t w = 0;
  for (uint32_t j = 0; j < m; ++j) {
    int64_t whole;
    int phase;
    Locate(plan, j, &whole, &phase);
    for (; w < whole; ++w) {
      ring[head] = sample(next++);
      head = head + 1 == kTaps ? 0 : head + 1;
    }
    output[j] = Saturate(RingKernelDot(table.data() + phase * kTaps, ring, head));
    if ((j & (kProgressBlock - 1)) == 0) m_progress.store(base + j * share, std::memory_order_relaxed);
  }
  return static_cast<int>(m);
}

// ---- sounds and files ----

int C_PCMResample::ResampleWavData(int method, I_WavData* source, I_WavData* destination, uint32_t rate,
                                   I_ProgressCallback* sink) {
  // Exports take the rate as a signed number: one above INT32_MAX was
  // negative there, and would make a file of gigahertz.
  if (!source || !destination || source == destination || rate == 0 || rate > INT32_MAX) return 0;
  I_WavInfo* info = source->GetWavInfo();
  if (!info) return 0;

  T_DataHolder converted;
  I_WavData* work = source;
  // Anything but 16 valid bits, signed, in 16-bit containers is converted first.
  if (info->GetValidBits() != 16 || info->GetContainerBits() != 16 || !info->IsSigned()) {
    converted.reset(source->CreateConverted(16, 16, 1, nullptr));
    if (!converted) return 0;
    work = converted.get();
  }
  I_WavInfo* workInfo = work->GetWavInfo();
  const uint32_t sourceRate = workInfo->GetSampleRate();
  const unsigned channels = workInfo->GetChannels();
  if (sourceRate == 0 || channels == 0) return 0;
  const size_t frames = HeldFrames(work);
  const double wanted = static_cast<double>(rate) / sourceRate * static_cast<double>(frames) + 0.5;
  if (!(wanted < static_cast<double>(UINT32_MAX / 2 / channels)) || frames > UINT32_MAX) return 0;
  const uint32_t n = static_cast<uint32_t>(frames);
  const uint32_t m = static_cast<uint32_t>(wanted);

  int result = 0;
  try {
    std::vector<int16_t> in(n);
    std::vector<int16_t> out(m);
    if (n && !work->GetData()) return 0;
    const uint8_t* block = work->GetData();
    destination->SetFormat(rate, 0, static_cast<uint16_t>(channels), 16, 16, 1);

    uint8_t* to = m ? destination->AllocData(m * channels * 2) : nullptr;
    if (m && !to) return 0;
    // A mono sound reports to the caller's sink directly. Otherwise one pass
    // per channel runs through the adaptor, and the caller sees one begin,
    // each pass's share of 0..100 and one end.
    I_ProgressCallback* passSink = sink;
    if (channels > 1) {
      m_clientSink = sink;
      m_passCount = static_cast<int>(channels);
      passSink = this;
    }
    for (unsigned c = 0; c < channels; ++c) {
      if (channels > 1) m_pass = static_cast<int>(c) + 1;
      const uint8_t* from = block + 2 * static_cast<size_t>(c);
      const size_t stride = 2 * static_cast<size_t>(channels);
      for (uint32_t f = 0; f < n; ++f) in[f] = static_cast<int16_t>(Read16(from + f * stride));
      result = ResampleBuffer(method, sourceRate, rate, n, m, in.data(), out.data(), passSink);
      // Either channel failing fails the sound.
      if (!result) break;
      uint8_t* into = to + 2 * static_cast<size_t>(c);
      for (uint32_t f = 0; f < m; ++f) Write16(into + f * stride, out[f]);
    }
    m_pass = 0;
    m_passCount = 0;
    m_clientSink = nullptr;
  } catch (const std::bad_alloc&) {
    m_pass = 0;
    m_passCount = 0;
    m_clientSink = nullptr;
    return 0;
  }
  converted.reset();

  // The events keep their times; their sample positions follow the new rate.
  I_ActionEventMgr* from = source->GetActionEventMgr();
  I_ActionEventMgr* to = destination->GetActionEventMgr();
  if (from && to) {
    from->SetSampleRate(info->GetSampleRate());
    to->SetSampleRate(rate);
    I_ActionEventList* list = from->GetEventList();
    const int count = list ? list->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
      I_ActionEvent* e = list->GetAt(i);
      if (e) to->AddEventAtTime(e->GetType(), e->GetTimeMs(), e->GetName(), e->GetValue());
    }
  }
  return result;
}

int C_PCMResample::ResampleWavFile(int method, I_WavFile* source, I_WavFile* destination, uint32_t rate,
                                   I_ProgressCallback* sink) {
  if (!source || !destination || source == destination) return 0;
  destination->SetFormat(rate, 1, 16, 16, 1);
  return ResampleWavData(method, source->GetWavData(), destination->GetWavData(), rate, sink);
}

int C_PCMResample::ResampleFile(int method, const char* source, const char* destination, int resType,
                                uint32_t rate, I_ProgressCallback* sink) {
  if (!source || !destination) return 0;
  // The input is never overwritten.
  if (SameFile(source, destination)) return 0;
  C_WavFileFormat format;
  C_WavFile* opened = format.OpenFile(source, 1, 1);
  if (!opened) return 0;
  int result = 0;
  {
    C_WavFile resampled;
    result = ResampleWavFile(method, opened, &resampled, rate, sink);
    if (result) result = resampled.SaveAs(resType, destination) ? 1 : 0;
  }
  opened->Release();
  return result ? 1 : 0;
}

// ---- the adaptor ----

void C_PCMResample::BeginProgress() {
  if (m_clientSink && m_pass <= 1) m_clientSink->BeginProgress();
}

void C_PCMResample::SetProgress(int percent) {
  if (!m_clientSink) return;
  if (m_pass <= 0 || m_passCount <= 0) {
    m_clientSink->SetProgress(percent);
    return;
  }
  m_clientSink->SetProgress(percent / m_passCount + (m_pass - 1) * 100 / m_passCount);
}

void C_PCMResample::EndProgress() {
  if (m_clientSink && (m_pass == 0 || m_pass >= m_passCount)) m_clientSink->EndProgress();
}

#endif  // !TN_RESCONV_BUILD
