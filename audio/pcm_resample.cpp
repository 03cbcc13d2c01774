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

#include "audio/pcm_resample_kernels.h"
#include "audio/wav_data.h"
#include "audio/wav_file.h"
#include "formats/wav_file_format.h"

namespace {

// The kernel and the filter are defined with this value of pi, not with
// M_PI: the kernel's near-zero values at whole-sample distances and every
// output sample depend on it.
constexpr double kDesignPi = 3.1415926;
constexpr int kRow = sinc_kernels::kRowStride;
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

// Entry [p][j] = sin(x) / x with x = pi (50 - j + 0.02 p): a plain truncated
// sinc, no window. Rows are kRowStride long (zeros after the last tap) and
// start on a cache line.
class C_SincTable {
 public:
  C_SincTable() : m_storage(kPhases * kRow + 8, 0.0) {
    const auto at = reinterpret_cast<uintptr_t>(m_storage.data());
    m_rows = m_storage.data() + ((64 - at % 64) % 64) / sizeof(double);
    for (int p = 0; p < kPhases; ++p) {
      for (int j = 0; j < kTaps; ++j) {
        const double x = kDesignPi * (kHalf - j + 0.02 * p);
        m_rows[p * kRow + j] = x == 0.0 ? 1.0 : std::sin(x) / x;
      }
    }
  }
  C_SincTable(const C_SincTable&) = delete;
  C_SincTable& operator=(const C_SincTable&) = delete;
  const double* Row(int phase) const { return m_rows + phase * kRow; }

 private:
  std::vector<double> m_storage;
  double* m_rows;  // into m_storage
};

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
    const int order = DesignKaiserLowPass(kDesignPi * c, kDesignPi * (c + 0.1), h, kMaxLowPassTaps);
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

// The signal the kernel reads, by position: kHalf zeros, then the
// interpolated signal (the low-passed input when the rate goes down, else
// the input itself), then zeros. Output j reads kRow positions from its
// whole part on.
class C_SincSignal {
 public:
  C_SincSignal(const S_SincPlan& plan, const int16_t* input, uint32_t n, tn::E_VectorLevel level)
      : m_plan(plan), m_input(input), m_n(n), m_level(level) {
    if (plan.lowPass) m_x.resize(kFillChunk + static_cast<size_t>(plan.order));
  }

  // Positions [from, from + count) into `to`.
  void Fill(int64_t from, size_t count, double* to) {
    while (count > 0) {
      const size_t chunk = std::min(count, kFillChunk);
      FillChunk(from, chunk, to);
      from += static_cast<int64_t>(chunk);
      to += chunk;
      count -= chunk;
    }
  }

  // Signal samples computed so far (for the progress).
  size_t Done() const { return m_done; }

 private:
  static constexpr size_t kFillChunk = 2048;

  void FillChunk(int64_t from, size_t count, double* to) {
    const int64_t length = static_cast<int64_t>(m_plan.length);
    // k: index into the signal.
    int64_t k = from - kHalf;
    const int64_t end = k + static_cast<int64_t>(count);
    for (; k < std::min<int64_t>(end, 0); ++k) *to++ = 0.0;
    const int64_t last = std::min(end, length);
    if (k < last) {
      const size_t run = static_cast<size_t>(last - k);
      if (m_plan.lowPass) {
        // y[k] = sum h[i] x[k - i] over the whole convolution: the input
        // from k - M on, 0 outside it.
        const int64_t first = k - m_plan.order;
        const int64_t inside = std::max<int64_t>(first, 0);
        const int64_t inEnd = std::min<int64_t>(last, m_n);
        double* x = m_x.data();
        for (int64_t i = first; i < std::min(inside, last); ++i) *x++ = 0.0;
        for (int64_t i = inside; i < inEnd; ++i) *x++ = m_input[i];
        for (int64_t i = std::max(inside, inEnd); i < last; ++i) *x++ = 0.0;
        sinc_kernels::Fir(m_level, m_plan.h, m_plan.order + 1, m_x.data(), run, to);
      } else {
        for (size_t i = 0; i < run; ++i) to[i] = m_input[k + static_cast<int64_t>(i)];
      }
      to += run;
      k = last;
      m_done = static_cast<size_t>(last);
    }
    for (; k < end; ++k) *to++ = 0.0;
  }

  const S_SincPlan& m_plan;
  const int16_t* m_input;
  uint32_t m_n;
  tn::E_VectorLevel m_level;
  std::vector<double> m_x;  // filter input of one chunk
  size_t m_done = 0;
};

// Outputs are computed a block at a time; a block's windows span at most
// this many positions.
constexpr int64_t kBlockSpan = 4096;
constexpr uint32_t kBlockOutputs = 256;

// The delay line of the plain form: a straight buffer from which the
// positions no window needs any more are dropped at the front.
class C_StraightLine {
 public:
  C_StraightLine() : m_buffer(2 * kBlockSpan) {}
  // Positions [from, to) side by side (to - from <= kBlockSpan); `from`
  // never goes back.
  const double* Window(C_SincSignal& signal, int64_t from, int64_t to) {
    if (from >= m_end) {
      m_first = m_end = from;
    } else if (to - m_first > static_cast<int64_t>(m_buffer.size())) {
      std::memmove(m_buffer.data(), m_buffer.data() + (from - m_first),
                   static_cast<size_t>(m_end - from) * sizeof(double));
      m_first = from;
    }
    if (to > m_end) {
      signal.Fill(m_end, static_cast<size_t>(to - m_end), m_buffer.data() + (m_end - m_first));
      m_end = to;
    }
    return m_buffer.data() + (from - m_first);
  }

 private:
  std::vector<double> m_buffer;
  int64_t m_first = 0;  // position of m_buffer[0]
  int64_t m_end = 0;    // positions filled so far
};

// The delay line of the ring form: a ring written twice over (at i and at
// i + size), so that any window of up to `size` positions lies side by side.
class C_RingLine {
 public:
  C_RingLine() : m_ring(2 * kRingSize), m_chunk(kRingSize / 4) {}
  const double* Window(C_SincSignal& signal, int64_t from, int64_t to) {
    if (from >= m_end) m_end = from;
    while (m_end < to) {
      const size_t count = std::min<size_t>(m_chunk.size(), static_cast<size_t>(to - m_end));
      signal.Fill(m_end, count, m_chunk.data());
      for (size_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(m_end + static_cast<int64_t>(i)) & (kRingSize - 1);
        m_ring[at] = m_chunk[i];
        m_ring[at + kRingSize] = m_chunk[i];
      }
      m_end += static_cast<int64_t>(count);
    }
    return m_ring.data() + (static_cast<size_t>(from) & (kRingSize - 1));
  }

 private:
  static constexpr size_t kRingSize = 2 * kBlockSpan;
  std::vector<double> m_ring;
  std::vector<double> m_chunk;
  int64_t m_end = 0;  // positions written so far
};

// Both forms: block by block, the positions of the outputs, the delay line
// brought up to the last window, then the kernel over the block.
template <class Line>
void RunSinc(const S_SincPlan& plan, const C_SincTable& table, C_SincSignal& signal, Line& line, uint32_t m,
             int16_t* output, tn::E_VectorLevel level, std::atomic<double>* progress) {
  int64_t whole[kBlockOutputs];
  const double* rows[kBlockOutputs];
  const double* windows[kBlockOutputs];
  const double outputShare = m ? (plan.lowPass ? 50.0 : 100.0) / m : 0.0;
  const double signalShare = plan.lowPass && plan.length ? 50.0 / static_cast<double>(plan.length) : 0.0;
  for (uint32_t j = 0; j < m;) {
    uint32_t count = 0;
    for (; count < kBlockOutputs && j + count < m; ++count) {
      int phase;
      Locate(plan, j + count, &whole[count], &phase);
      if (count > 0 && whole[count] + kRow - whole[0] > kBlockSpan) break;
      rows[count] = table.Row(phase);
    }
    const double* base = line.Window(signal, whole[0], whole[count - 1] + kRow);
    for (uint32_t q = 0; q < count; ++q) windows[q] = base + (whole[q] - whole[0]);
    sinc_kernels::Interpolate(level, rows, windows, count, output + j);
    j += count;
    progress->store(j * outputShare + static_cast<double>(signal.Done()) * signalShare, std::memory_order_relaxed);
  }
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
  const double scale = BesselI0(5.65326) * kDesignPi;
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
  const C_SincTable table;
  S_SincPlan plan;
  if (!MakePlan(m_ratio, n, m, &plan)) return 0;
  C_SincSignal signal(plan, input, n, m_vectorLevel);
  C_StraightLine line;
  RunSinc(plan, table, signal, line, m, output, m_vectorLevel, &m_progress);
  return static_cast<int>(m);
}

int C_PCMResample::ResampleWindowedSincRing(uint32_t n, uint32_t m, const int16_t* input, int16_t* output) {
  const C_SincTable table;
  S_SincPlan plan;
  if (!MakePlan(m_ratio, n, m, &plan)) return 0;
  C_SincSignal signal(plan, input, n, m_vectorLevel);
  C_RingLine line;
  RunSinc(plan, table, signal, line, m, output, m_vectorLevel, &m_progress);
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
    // Every input sample is written below before it is read: no need to clear them first.
    std::unique_ptr<int16_t[]> in(new int16_t[n ? n : 1]);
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
      result = ResampleBuffer(method, sourceRate, rate, n, m, in.get(), out.data(), passSink);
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
