#include "decoders/wma/wma_rate_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

#include "decoders/wma/wma_simd.h"

namespace tn_wma {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The filter: pass band flat to 0.9 of the lower Nyquist frequency, stop band
// from that frequency on, designed for 100 dB (the target is 90) so that the
// table's interpolation and float rounding stay clear of it.
constexpr double kPassEdge = 0.9;
constexpr double kAttenuationDb = 100.0;
// Bounds the coefficient table (floats): ratios whose phases would not fit
// interpolate between fewer tabulated phases instead.
constexpr uint64_t kMaxTable = uint64_t{1} << 17;
constexpr uint32_t kMaxInterpolatedPhases = 512;

double BesselI0(double x) {
  double sum = 1, term = 1;
  const double q = x * x / 4;
  for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

struct S_Kernel {
  double cutoff;  // cycles per input sample
  double half;  // half length, input samples
  double beta;
  double norm;  // 1 / I0(beta)
  double operator()(double x) const {
    if (std::fabs(x) >= half) return 0;
    const double r = x / half;
    const double w = BesselI0(beta * std::sqrt(1 - r * r)) * norm;
    const double a = 2 * kPi * cutoff * x;
    const double sinc = std::fabs(a) < 1e-12 ? 1.0 : std::sin(a) / a;
    return 2 * cutoff * sinc * w;
  }
};

typedef float v8sf __attribute__((vector_size(32)));

// Eight-float values go by reference: by value they would change the calling
// convention with the target's instruction set.
inline void Load8(v8sf& v, const float* p) { std::memcpy(&v, p, sizeof v); }
inline float Sum8(const v8sf& v) {
  return ((v[0] + v[4]) + (v[1] + v[5])) + ((v[2] + v[6]) + (v[3] + v[7]));
}

// One output sample per channel: the taps (n, a multiple of 8) against the
// input from x on (and from y on for a second channel).
inline void Dot(const float* __restrict c, const float* __restrict x, const float* __restrict y, int n, float* rx,
                float* ry) {
  v8sf a = {}, b = {}, k, v;
  for (int i = 0; i < n; i += 8) {
    Load8(k, c + i);
    Load8(v, x + i);
    a += k * v;
    if (y) {
      Load8(v, y + i);
      b += k * v;
    }
  }
  *rx = Sum8(a);
  if (y) *ry = Sum8(b);
}

// The same between two tabulated phases, blended by frac: the sums against
// both rows, then blended (the rows themselves are never blended).
inline void DotBlend(const float* __restrict c, const float* __restrict d, float frac, const float* __restrict x,
                     const float* __restrict y, int n, float* rx, float* ry) {
  v8sf a = {}, a2 = {}, b = {}, b2 = {}, k, k2, v;
  for (int i = 0; i < n; i += 8) {
    Load8(k, c + i);
    Load8(k2, d + i);
    Load8(v, x + i);
    a += k * v;
    a2 += k2 * v;
    if (y) {
      Load8(v, y + i);
      b += k * v;
      b2 += k2 * v;
    }
  }
  const float sa = Sum8(a);
  *rx = sa + frac * (Sum8(a2) - sa);
  if (y) {
    const float sb = Sum8(b);
    *ry = sb + frac * (Sum8(b2) - sb);
  }
}

}  // namespace

// The converter's inner loop, n outputs.
TN_WMA_HOT void C_WmaRateConverter::Run(float* const* out, uint32_t n) {
  const float* x = history_[0].data();
  const float* y = channels_ == 2 ? history_[1].data() : nullptr;
  float spare = 0;
  float* right = y ? out[1] : &spare;
  for (uint32_t k = 0; k < n; ++k) {
    const size_t first = static_cast<size_t>(in_pos_ - taps_ / 2 + 1 - start_);
    float* r = y ? right + k : right;
    if (!interpolated_) {
      Dot(table_.data() + static_cast<size_t>(phase_) * taps_, x + first, y ? y + first : nullptr, taps_, &out[0][k], r);
    } else {
      const uint64_t at = phase_ * phase_scale_;
      const float* row = table_.data() + static_cast<size_t>(at >> 32) * taps_;
      DotBlend(row, row + taps_, static_cast<float>(static_cast<uint32_t>(at) * 0x1p-32), x + first,
               y ? y + first : nullptr, taps_, &out[0][k], r);
    }
    in_pos_ += step_whole_;
    phase_ += step_part_;
    if (phase_ >= up_) {
      phase_ -= up_;
      ++in_pos_;
    }
  }
}

bool C_WmaRateConverter::Init(uint32_t up, uint32_t down, double offset, int channels, uint32_t max_push) {
  if (up == 0 || down == 0 || channels < 1 || channels > kMaxChannels || !(offset <= 0 && offset > -1) ||
      max_push == 0 || max_push > (1u << 20))
    return false;
  const uint32_t g = std::gcd(up, down);
  up /= g;
  down /= g;
  // The decoder never goes beyond these factors; they bound the filter.
  if (static_cast<uint64_t>(down) > 16ull * up || static_cast<uint64_t>(up) > 64ull * down) return false;
  up_ = up;
  down_ = down;
  step_whole_ = down / up;
  step_part_ = down % up;
  channels_ = channels;

  const double lower = std::min(1.0, static_cast<double>(up) / down);  // lower Nyquist over the input's
  S_Kernel k;
  k.cutoff = 0.5 * lower * (1 + kPassEdge) / 2;
  const double width = 0.5 * lower * (1 - kPassEdge);  // transition band, cycles per input sample
  k.beta = 0.1102 * (kAttenuationDb - 8.7);
  k.half = (kAttenuationDb - 7.95) / (2.285 * 2 * kPi * width) / 2;
  k.norm = 1 / BesselI0(k.beta);
  // Room for the kernel whatever the fraction and the offset; whole vectors.
  taps_ = (static_cast<int>(std::ceil(2 * k.half + 3)) + 7) / 8 * 8;

  interpolated_ = static_cast<uint64_t>(up) * taps_ > kMaxTable;
  if (interpolated_) {
    phases_ = kMaxInterpolatedPhases;
    while (phases_ > 16 && (phases_ + 1ull) * taps_ > kMaxTable) phases_ /= 2;
    phase_scale_ = (static_cast<uint64_t>(phases_) << 32) / up;
  } else {
    phases_ = up;
    phase_scale_ = 0;
  }
  const uint32_t rows = interpolated_ ? phases_ + 1 : phases_;
  try {
    table_.assign(static_cast<size_t>(rows) * taps_, 0.0f);
    // Input kept: what the next output needs, two pushed blocks (one may
    // still wait for a caller who pulled too little), the end's padding and
    // the step of one output.
    capacity_ = 2 * max_push + 2 * static_cast<uint32_t>(taps_) + 2 * (step_whole_ + 2) + 8;
    for (int c = 0; c < channels; ++c) history_[c].assign(capacity_, 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Row r holds the taps for the fraction r / up (exact) or r / phases:
  // tap t weighs input (position - taps / 2 + 1 + t).
  for (uint32_t r = 0; r < rows; ++r) {
    const double frac = static_cast<double>(r) / (interpolated_ ? phases_ : up);
    for (int t = 0; t < taps_; ++t)
      table_[static_cast<size_t>(r) * taps_ + t] = static_cast<float>(k(frac + offset + taps_ / 2 - 1 - t));
  }
  Reset();
  return true;
}

void C_WmaRateConverter::Reset() {
  for (int c = 0; c < channels_; ++c) std::fill(history_[c].begin(), history_[c].end(), 0.0f);
  // Silence before the first input sample.
  start_ = -taps_;
  fill_ = static_cast<uint32_t>(taps_);
  in_pos_ = 0;
  phase_ = 0;
  produced_ = pushed_ = limit_ = 0;
  finished_ = false;
}

bool C_WmaRateConverter::MakeRoom(uint32_t n) {
  // Input that no output needs any more goes.
  int64_t drop = in_pos_ - taps_ / 2 + 1 - start_;
  drop = std::clamp<int64_t>(drop, 0, fill_);
  if (drop > 0) {
    for (int c = 0; c < channels_; ++c)
      std::memmove(history_[c].data(), history_[c].data() + drop, (fill_ - drop) * sizeof(float));
    start_ += drop;
    fill_ -= static_cast<uint32_t>(drop);
  }
  return n <= capacity_ - fill_;
}

bool C_WmaRateConverter::Push(const float* const* in, uint32_t n) {
  if (finished_ || channels_ == 0 || !MakeRoom(n)) return false;
  for (int c = 0; c < channels_; ++c) std::memcpy(history_[c].data() + fill_, in[c], n * sizeof(float));
  fill_ += n;
  pushed_ += n;
  return true;
}

void C_WmaRateConverter::Finish() {
  if (finished_ || channels_ == 0) return;
  // Silence after the last sample, written in place; it fits once the
  // waiting output is pulled: the capacity keeps room for it.
  const uint32_t pad = static_cast<uint32_t>(taps_ / 2) + step_whole_ + 2;
  if (MakeRoom(pad)) {
    for (int c = 0; c < channels_; ++c) std::fill_n(history_[c].data() + fill_, pad, 0.0f);
    fill_ += pad;
  }
  limit_ = (pushed_ * up_ * 2 + down_) / (2ull * down_);
  finished_ = true;
}

uint32_t C_WmaRateConverter::Available() const {
  if (channels_ == 0) return 0;
  const int64_t last = start_ + static_cast<int64_t>(fill_) - 1 - taps_ / 2;  // the last position usable
  uint64_t n = 0;
  if (last >= in_pos_) {
    const uint64_t span = static_cast<uint64_t>(last - in_pos_ + 1) * up_;
    n = span > phase_ ? (span - phase_ + down_ - 1) / down_ : 0;
  }
  if (finished_) n = std::min<uint64_t>(n, limit_ > produced_ ? limit_ - produced_ : 0);
  return static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFFFFFFu));
}

void C_WmaRateConverter::Pull(float* const* out, uint32_t n) {
  n = std::min(n, Available());
  Run(out, n);
  produced_ += n;
}

}  // namespace tn_wma
