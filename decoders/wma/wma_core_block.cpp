// One block of a WMA frame: gain, envelope, run-level coefficients, noise
// substitution, inverse quantisation, mid/side, inverse transform, window
// and overlap-add, in single-precision floating point.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decoders/wma/wma_core_internal.h"
#include "decoders/wma/wma_simd.h"
#include "decoders/wma/wma_tables.h"


namespace tn_wma {

namespace {

constexpr double kPi = 3.14159265358979323846;

int Log2(uint32_t v) { return 31 - __builtin_clz(v); }

// The noise generator: a linear congruential sequence; each value is the
// difference of two scaled successive states. Eight states are stepped at
// once, each by eight steps of the sequence.
constexpr uint32_t kNoiseMul = 1664525u, kNoiseAdd = 1013904223u;

constexpr uint32_t NoiseJumpMul(int steps) {
  uint32_t a = 1;
  for (int i = 0; i < steps; ++i) a *= kNoiseMul;
  return a;
}
constexpr uint32_t NoiseJumpAdd(int steps) {
  uint32_t c = 0;
  for (int i = 0; i < steps; ++i) c = c * kNoiseMul + kNoiseAdd;
  return c;
}
constexpr uint32_t kNoiseMul8 = NoiseJumpMul(8), kNoiseAdd8 = NoiseJumpAdd(8);

// The generator's output has an rms of 0.12758 2^32; this brings it to unit rms.
constexpr float kNoiseUnit = static_cast<float>(513686.0 / 281474976710656.0);  // 1 / (0.12758 2^32)

// Gains beyond these are no sound any more; the limits keep every value of
// the transform finite whatever a broken stream says.
constexpr double kMaxBlockGain = 1099511627776.0;  // 2^40
constexpr double kMaxNoiseGain = 1073741824.0;  // 2^30

}  // namespace

bool WmaSetupBlockTables(S_WmaCoreDecoder* d) {
  const S_WmaCoreParams& p = d->p;
  try {
    d->step.assign(1024, 0.0);
    for (int g = 0; g < 1024; ++g) d->step[g] = std::pow(10.0, g * 0.05);
    for (int i = 0; i < 72; ++i) d->exp_weight[i] = static_cast<float>(std::pow(10.0, -i / 16.0));
    // Twiddles of every butterfly stage one after another: stage of size s
    // (from 8 up) starts at s / 2 - 4 and holds exp(-2 pi i j / s), j < s / 2.
    int m_max = p.frame_len / 2;
    d->fft_cos.assign(static_cast<size_t>(m_max), 0.0f);
    d->fft_sin.assign(static_cast<size_t>(m_max), 0.0f);
    for (int size = 8; size <= m_max; size <<= 1)
      for (int j = 0; j < size / 2; ++j) {
        d->fft_cos[size / 2 - 4 + j] = static_cast<float>(std::cos(2 * kPi * j / size));
        d->fft_sin[size / 2 - 4 + j] = static_cast<float>(std::sin(2 * kPi * j / size));
      }
    for (int k = 0; k < p.block_sizes; ++k) {
      // Half-rate synthesis transforms the lower half of the spectrum only.
      int b = (p.frame_len >> k) >> d->synth_shift;
      int m = b / 2;
      d->window[k].resize(b);
      d->window_down[k].resize(b);
      for (int i = 0; i < b; ++i) {
        d->window[k][i] = static_cast<float>(std::sin((i + 0.5) * kPi / (2.0 * b)));
        d->window_down[k][b - 1 - i] = d->window[k][i];
      }
      d->pre_cos[k].resize(m);
      d->pre_sin[k].resize(m);
      d->post_cos[k].resize(m);
      d->post_sin[k].resize(m);
      for (int i = 0; i < m; ++i) {
        double a = kPi * (4 * i + 1) / (4.0 * b);
        d->pre_cos[k][i] = static_cast<float>(std::cos(a));
        d->pre_sin[k][i] = static_cast<float>(std::sin(a));
        double c = kPi * i / b;
        d->post_cos[k][i] = static_cast<float>(std::cos(c));
        d->post_sin[k][i] = static_cast<float>(std::sin(c));
      }
      // The FFT's first two stages are done on the fly, four points at a
      // time: point group k lands at 4 x (k with its bits reversed).
      int bits = Log2(static_cast<uint32_t>(m / 4));
      d->group_pos[k].resize(m / 4);
      for (int i = 0; i < m / 4; ++i) {
        uint32_t r = 0;
        for (int j = 0; j < bits; ++j) r |= ((i >> j) & 1u) << (bits - 1 - j);
        d->group_pos[k][i] = static_cast<uint16_t>(4 * r);
      }
      // Transform scale: sqrt(2 / N) for version 1, 2 / B for version 2, of the
      // coded length: the half-size sum over the lower coefficients is the
      // full-size output at every second sample (half a sample late).
      d->norm[k] = p.version == 1 ? std::sqrt(2.0 / p.frame_len) : 2.0 / (p.frame_len >> k);
      const int coded = p.frame_len >> k;
      d->lsp_cos[k].resize(coded);
      for (int i = 0; i < coded; ++i) d->lsp_cos[k][i] = 2.0 * std::cos(kPi * i / coded);
    }
    for (int i = 0; i < 10; ++i)
      for (int v = 0; v < 16; ++v) d->lsp_book[i][v] = kWmaLspCodebook[i][v];
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

namespace {

// Four floats; plain vector arithmetic that every target lowers to its own
// registers.
typedef float v4sf __attribute__((vector_size(16)));

inline v4sf Load4(const float* p) {
  v4sf v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store4(float* p, v4sf v) { std::memcpy(p, &v, sizeof v); }

inline void Transpose4(v4sf& r0, v4sf& r1, v4sf& r2, v4sf& r3) {
  v4sf t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
  v4sf t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
  v4sf t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
  v4sf t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
  r0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  r1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  r2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  r3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Eight floats, in two halves where a target has only four-float registers.
typedef float v8sf __attribute__((vector_size(32)));

template <typename V>
inline void LoadV(V& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}
template <typename V>
inline void StoreV(float* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// Eight-float helpers take references: passed by value, such vectors would
// change the calling convention between the targets.
inline void Reverse8(v8sf& a) { a = __builtin_shufflevector(a, a, 7, 6, 5, 4, 3, 2, 1, 0); }
inline void Halves(const v8sf& a, v4sf& lo, v4sf& hi) {
  lo = __builtin_shufflevector(a, a, 0, 1, 2, 3);
  hi = __builtin_shufflevector(a, a, 4, 5, 6, 7);
}

int DecodeExponentsVlc(S_WmaCoreDecoder* d, S_WmaChannelState& c, S_WmaBitReader& br, int bsize) {
  const S_WmaVlc& vlc = WmaCodeBook().exponent;
  int count = d->p.band_count[bsize];
  int last;
  int j = 0;
  if (d->p.version == 1) {
    last = static_cast<int>(br.Get(5)) + 10;
    c.band_values[j++] = last;
  } else {
    last = 36;
  }
  for (; j < count; ++j) {
    int sym = vlc.Decode(br);
    if (sym < 0) return -1;
    last += sym - kWmaExponentOffset;
    c.band_values[j] = last;
  }
  if (br.Overrun()) return -1;
  int mx = c.band_values[0];
  for (j = 1; j < count; ++j) mx = std::max(mx, c.band_values[j]);
  for (j = 0; j < count; ++j) c.band_weight[j] = d->exp_weight[std::min(mx - c.band_values[j], 71)];
  c.weight_len = d->p.frame_len >> bsize;
  c.weight_bsize = bsize;
  c.weights_by_band = true;
  c.weights_valid = true;
  return 0;
}

// Band-coded weights, one per coefficient.
void ExpandBandWeights(const S_WmaCoreDecoder* d, S_WmaChannelState& c) {
  if (!c.weights_by_band) return;
  const int* edge = d->p.band_edge[c.weight_bsize];
  for (int j = 0; j < d->p.band_count[c.weight_bsize]; ++j)
    std::fill(c.weights + edge[j], c.weights + edge[j + 1], c.band_weight[j]);
  c.weights_by_band = false;
}

// The envelope of a line-spectral-pair predictor: 1 / |A(e^jw)| at L points.
int DecodeExponentsLsp(S_WmaCoreDecoder* d, S_WmaChannelState& c, S_WmaBitReader& br, int bsize) {
  double lsp[10];
  for (int i = 0; i < 10; ++i) lsp[i] = d->lsp_book[i][br.Get(kWmaLspIndexBits[i])];
  if (br.Overrun()) return -1;
  int k = d->p.lsp_over_block ? bsize : 0;
  int len = d->p.frame_len >> k;
  const double* wtab = d->lsp_cos[k].data();
  double* env = d->envelope.data();
  // First pass: the envelope per point; second pass: relative to its maximum.
  double max_env = 0;
  for (int i = 0; i < len; ++i) {
    double w = wtab[i];
    double pp = 0.5, qq = 0.5;
    for (int j = 1; j < 10; j += 2) {
      qq *= w - lsp[j - 1];
      pp *= w - lsp[j];
    }
    double v = pp * pp * (2.0 - w) + qq * qq * (2.0 + w);
    double e = v > 0 ? 1.0 / std::sqrt(v) : 0.0;  // |A|^2 is v up to a constant: the envelope is v^-1/2
    env[i] = e;
    max_env = std::max(max_env, e);
  }
  if (!(max_env > 0) || !std::isfinite(max_env)) return -1;  // an envelope without a maximum: a broken frame
  const double scale = 1.0 / max_env;
  for (int i = 0; i < len; ++i) c.weights[i] = static_cast<float>(env[i] * scale);
  c.weight_len = len;
  c.weights_by_band = false;
  c.weights_valid = true;
  return 0;
}

void FlatEnvelope(S_WmaCoreDecoder* d, S_WmaChannelState& c) {
  int len = d->p.frame_len;
  std::fill(c.weights, c.weights + len, 1.0f);
  c.weight_len = len;
  c.weights_by_band = false;
  c.weights_valid = true;
}

// The next 64 bits from bit pos on (at least 57 of them from the buffer),
// zeros once pos is at the end: the bytes after the end are zero padding.
inline uint64_t BitWindow(const S_WmaBitReader& br, uint32_t pos) {
  if (pos >= br.size_bits) return 0;
  uint64_t w;
  std::memcpy(&w, br.data + (pos >> 3), sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w << (pos & 7);
}

int DecodeCoefficients(S_WmaCoreDecoder* d, int ch, S_WmaBitReader& br, int count, int esc_bits) {
  S_WmaChannelState& c = d->ch[ch];
  int table = 2 * (d->p.table_set - 1) + (ch == 1 && d->ms_stereo ? 1 : 0);
  const S_WmaVlcEntry* root = WmaCodeBook().coef[table].table.data();
  const uint16_t* run = kWmaCoefCodes[table].run;
  const uint16_t* level = kWmaCoefCodes[table].level;
  int32_t* levels = c.levels;
  std::fill(levels, levels + count, 0);
  const int frame_bits = d->p.frame_bits;
  const uint32_t end = br.size_bits;
  uint32_t pos = br.pos;
  // Codes come from a window of 57 or more bits, taken afresh only when
  // fewer than 23 (the longest code and its sign) are left in it.
  uint64_t w = BitWindow(br, pos);
  int used = 0;
  for (int offset = 0; offset < count; ++offset) {
    if (used > 57 - 23) {
      pos += static_cast<uint32_t>(used);
      w = BitWindow(br, pos);
      used = 0;
    }
    const uint64_t cur = w << used;
    const S_WmaVlcEntry* t = root;
    int bits = S_WmaVlc::kRootBits, in_code = 0, sym, len;
    for (;;) {
      const S_WmaVlcEntry& e = t[(cur << in_code) >> (64 - bits)];
      if (e.length > 0) {
        sym = e.value;
        len = in_code + e.length;
        break;
      }
      if (e.length == 0) {
        br.pos = std::min(pos + static_cast<uint32_t>(used), end + 64);
        return -1;
      }
      in_code += bits;
      bits = -e.length;
      t = root + e.value;
    }
    int lv, positive;
    if (sym >= 2) {
      offset += run[sym - 2];
      lv = level[sym - 2];
      positive = static_cast<int>((cur << len) >> 63);
      used += len + 1;
    } else if (sym == 1) {
      used += len;
      break;
    } else {
      br.pos = pos + static_cast<uint32_t>(used + len);
      lv = static_cast<int>(br.Get(esc_bits));
      offset += static_cast<int>(br.Get(frame_bits));
      positive = static_cast<int>(br.Bit());
      pos = br.pos;
      w = BitWindow(br, pos);
      used = 0;
    }
    if (offset >= count || pos + static_cast<uint32_t>(used) > end) {
      br.pos = std::min(pos + static_cast<uint32_t>(used), end + 64);
      return -1;
    }
    levels[offset] = positive ? lv : -lv;
  }
  br.pos = std::min(pos + static_cast<uint32_t>(used), end + 64);
  return br.Overrun() ? -1 : 0;
}

typedef int32_t v8si __attribute__((vector_size(32)));
typedef uint32_t v8su __attribute__((vector_size(32)));

// The next count values of the channel's noise, at unit rms, eight at a time.
TN_WMA_HOT void NoiseFill(S_WmaChannelState& c, float* __restrict dst, int count) {
  if (count <= 0) return;
  v8su st;
  uint32_t s = c.noise_state;
  for (int l = 0; l < 8; ++l) {
    s = s * kNoiseMul + kNoiseAdd;
    st[l] = s;
  }
  v8si prev = {};
  prev[7] = c.noise_prev;
  for (int i = 0;; i += 8) {
    const v8si x = reinterpret_cast<const v8si&>(st);
    const v8si v = (x >> 2) + (x >> 4);
    const v8si before = __builtin_shufflevector(prev, v, 7, 8, 9, 10, 11, 12, 13, 14);
    const v8sf f = __builtin_convertvector(v - before, v8sf) * kNoiseUnit;
    const int n = std::min(8, count - i);
    if (n == 8) {
      StoreV(dst + i, f);
    } else {
      for (int l = 0; l < n; ++l) dst[i + l] = f[l];
    }
    if (i + n == count) {
      c.noise_state = st[n - 1];
      c.noise_prev = v[n - 1];
      return;
    }
    prev = v;
    st = st * kNoiseMul8 + kNoiseAdd8;
  }
}

// The channel's weights at the resolution of a block of length b (both
// lengths are powers of two).
const float* BlockWeights(S_WmaCoreDecoder* d, S_WmaChannelState& c, int b) {
  ExpandBandWeights(d, c);
  if (c.weight_len == b) return c.weights;
  float* w = d->block_weights;
  if (c.weight_len > b) {
    int s = __builtin_ctz(static_cast<unsigned>(c.weight_len)) - __builtin_ctz(static_cast<unsigned>(b));
    for (int i = 0; i < b; ++i) w[i] = c.weights[i << s];
  } else {
    int s = __builtin_ctz(static_cast<unsigned>(b)) - __builtin_ctz(static_cast<unsigned>(c.weight_len));
    for (int i = 0; i < b; ++i) w[i] = c.weights[i >> s];
  }
  return w;
}

struct S_HighBand {
  int start, end;
};

// Level x weight for the coefficients of a coded channel.
TN_WMA_HOT void Dequantise(S_WmaCoreDecoder* d, int ch, int bsize, int coef_start, int coef_end, int hb_start,
                           const S_HighBand* hb, int hb_count) {
  S_WmaChannelState& c = d->ch[ch];
  int b = d->p.frame_len >> bsize;
  float* __restrict out = c.spectrum;
  const int32_t* __restrict lv = c.levels;
  if (!d->p.noise && c.weights_by_band && c.weight_len == b) {
    // One weight per band: the bands of this very block length.
    std::fill(out, out + coef_start, 0.0f);
    const int* edge = d->p.band_edge[bsize];
    for (int j = 0; j < d->p.band_count[bsize]; ++j) {
      const int from = std::max(edge[j], coef_start), to = std::min(edge[j + 1], coef_end);
      const float wj = c.band_weight[j];
      for (int i = from; i < to; ++i) out[i] = static_cast<float>(lv[i - coef_start]) * wj;
    }
    std::fill(out + coef_end, out + b, 0.0f);
    return;
  }
  const float* __restrict w = BlockWeights(d, c, b);
  if (!d->p.noise) {
    std::fill(out, out + coef_start, 0.0f);
    const int n = coef_end - coef_start;
    for (int i = 0; i < n; ++i) out[coef_start + i] = static_cast<float>(lv[i]) * w[coef_start + i];
    std::fill(out + coef_end, out + b, 0.0f);
    return;
  }
  // The noise values in the order they are used, one per coefficient:
  // unit-rms noise, scaled to the noise multiplier (0.02 or 0.04) for the
  // small noise on coded values, below the coded range and above its end.
  const int coded_end = std::max(coef_start, hb_start);
  int used = coded_end + (b - coef_end);
  for (int j = 0; j < hb_count; ++j) used += hb[j].end - hb[j].start;
  float* __restrict np = d->work;  // free until the transform
  NoiseFill(c, np, used);
  const float mult = static_cast<float>(d->p.noise_mult_q16) / 65536.0f;
  for (int i = 0; i < coef_start; ++i) out[i] = np[i] * mult * w[i];
  np += coef_start;
  auto coded = [&](int from, int to) {
    const int n = to - from;
    for (int i = 0; i < n; ++i) out[from + i] = (static_cast<float>(lv[i]) + np[i] * mult) * w[from + i];
    lv += n;
    np += n;
  };
  coded(coef_start, coded_end);
  // Band powers of the flagged bands, and the last flagged one.
  double power[kMaxBands] = {};
  int last = -1;
  for (int j = 0; j < hb_count; ++j) {
    if (!c.high_flags[j]) continue;
    double sum = 0;
    for (int i = hb[j].start; i < hb[j].end; ++i) sum += static_cast<double>(w[i]) * w[i];
    power[j] = std::max(sum / (hb[j].end - hb[j].start), 0x1p-60);
    last = j;
  }
  for (int j = 0; j < hb_count; ++j) {
    if (!c.high_flags[j]) {
      coded(hb[j].start, hb[j].end);
      continue;
    }
    // sqrt(power / last power) x 10^(value / 20)
    int hv = std::clamp(c.high_values[j], -120, 120);
    double level = hv < 0 ? 1.0 / d->step[-hv] : d->step[hv];
    float gain = static_cast<float>(std::min(std::sqrt(power[j] / power[last]) * level, kMaxNoiseGain));
    const int from = hb[j].start, n = hb[j].end - hb[j].start;
    for (int i = 0; i < n; ++i) out[from + i] = np[i] * w[from + i] * gain;
    np += n;
  }
  float w_last = w[std::max(coef_end - 1, 0)];
  for (int i = coef_end; i < b; ++i) out[i] = np[i - coef_end] * mult * w_last;
}

// x[2k + 2l] and x[b - 1 - 2k - 2l] for l < 8: the DCT-IV's input pairs.
inline void InputPairs(const float* x, int b, int k, v8sf& e, v8sf& o) {
  v8sf a, c;
  LoadV(a, x + 2 * k);
  LoadV(c, x + 2 * k + 8);
  e = __builtin_shufflevector(a, c, 0, 2, 4, 6, 8, 10, 12, 14);
  LoadV(a, x + b - 16 - 2 * k);
  LoadV(c, x + b - 8 - 2 * k);
  o = __builtin_shufflevector(a, c, 15, 13, 11, 9, 7, 5, 3, 1);
}

// The pre-twiddled input of the DCT-IV at k..k+7: of the spectrum x, or of
// x + sign x2 where mid and side make the channel.
inline void PreTwiddle(const float* x, const float* x2, float sign, int b, const float* pc, const float* ps, int k,
                       float gain, v8sf& re, v8sf& im) {
  v8sf e, o;
  InputPairs(x, b, k, e, o);
  if (x2) {
    v8sf e2, o2;
    InputPairs(x2, b, k, e2, o2);
    e += e2 * sign;
    o += o2 * sign;
  }
  e *= gain;
  o *= gain;
  v8sf c, s;
  LoadV(c, pc + k);
  LoadV(s, ps + k);
  re = e * c + o * s;
  im = o * c - e * s;
}

// Two radix-2 stages (halves h and 2h, h a multiple of 8) in one pass over
// the m points.
TN_WMA_HOT void Radix4Pass(const S_WmaCoreDecoder* d, float* re, float* im, int m, int h) {
  const float* c1 = d->fft_cos.data() + h - 4;  // exp(-2 pi i j / 2h)
  const float* s1 = d->fft_sin.data() + h - 4;
  const float* c2 = d->fft_cos.data() + 2 * h - 4;  // exp(-2 pi i j / 4h)
  const float* s2 = d->fft_sin.data() + 2 * h - 4;
  for (int start = 0; start < m; start += 4 * h) {
    float* r = re + start;
    float* i = im + start;
    for (int j = 0; j < h; j += 8) {
      v8sf x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i, w1c, w1s, w2c, w2s;
      LoadV(x0r, r + j);
      LoadV(x0i, i + j);
      LoadV(x1r, r + h + j);
      LoadV(x1i, i + h + j);
      LoadV(x2r, r + 2 * h + j);
      LoadV(x2i, i + 2 * h + j);
      LoadV(x3r, r + 3 * h + j);
      LoadV(x3i, i + 3 * h + j);
      LoadV(w1c, c1 + j);
      LoadV(w1s, s1 + j);
      LoadV(w2c, c2 + j);
      LoadV(w2s, s2 + j);
      // x1, x3 times (c1 - i s1)
      v8sf t1r = x1r * w1c + x1i * w1s, t1i = x1i * w1c - x1r * w1s;
      v8sf t3r = x3r * w1c + x3i * w1s, t3i = x3i * w1c - x3r * w1s;
      v8sf ar = x0r + t1r, ai = x0i + t1i, br = x0r - t1r, bi = x0i - t1i;
      v8sf cr = x2r + t3r, ci = x2i + t3i, dr = x2r - t3r, di = x2i - t3i;
      // c, d times (c2 - i s2); d's twiddle carries a further -i
      v8sf ur = cr * w2c + ci * w2s, ui = ci * w2c - cr * w2s;
      v8sf vr = dr * w2c + di * w2s, vi = di * w2c - dr * w2s;
      StoreV(r + j, v8sf(ar + ur));
      StoreV(i + j, v8sf(ai + ui));
      StoreV(r + 2 * h + j, v8sf(ar - ur));
      StoreV(i + 2 * h + j, v8sf(ai - ui));
      StoreV(r + h + j, v8sf(br + vi));
      StoreV(i + h + j, v8sf(bi - vr));
      StoreV(r + 3 * h + j, v8sf(br - vi));
      StoreV(i + 3 * h + j, v8sf(bi + vr));
    }
  }
}

// The same for h = 4, where the loop above would be too short for vectors.
TN_WMA_HOT void Radix4Pass4(const S_WmaCoreDecoder* d, float* __restrict re, float* __restrict im, int m) {
  const v4sf c1 = Load4(d->fft_cos.data()), s1 = Load4(d->fft_sin.data());
  const v4sf c2 = Load4(d->fft_cos.data() + 4), s2 = Load4(d->fft_sin.data() + 4);
  for (int start = 0; start < m; start += 16) {
    float* r = re + start;
    float* i = im + start;
    v4sf x0r = Load4(r), x0i = Load4(i), x1r = Load4(r + 4), x1i = Load4(i + 4);
    v4sf x2r = Load4(r + 8), x2i = Load4(i + 8), x3r = Load4(r + 12), x3i = Load4(i + 12);
    v4sf t1r = x1r * c1 + x1i * s1, t1i = x1i * c1 - x1r * s1;
    v4sf t3r = x3r * c1 + x3i * s1, t3i = x3i * c1 - x3r * s1;
    v4sf ar = x0r + t1r, ai = x0i + t1i, br = x0r - t1r, bi = x0i - t1i;
    v4sf cr = x2r + t3r, ci = x2i + t3i, dr = x2r - t3r, di = x2i - t3i;
    v4sf ur = cr * c2 + ci * s2, ui = ci * c2 - cr * s2;
    v4sf vr = dr * c2 + di * s2, vi = di * c2 - dr * s2;
    Store4(r, ar + ur);
    Store4(i, ai + ui);
    Store4(r + 8, ar - ur);
    Store4(i + 8, ai - ui);
    Store4(r + 4, br + vi);
    Store4(i + 4, bi - vr);
    Store4(r + 12, br - vi);
    Store4(i + 12, bi + vr);
  }
}

// One radix-2 stage of half h (a multiple of 8), when an odd number of
// stages is left.
TN_WMA_HOT void Radix2Pass(const S_WmaCoreDecoder* d, float* re, float* im, int m, int h) {
  const float* c = d->fft_cos.data() + h - 4;
  const float* s = d->fft_sin.data() + h - 4;
  for (int start = 0; start < m; start += 2 * h) {
    float* r = re + start;
    float* i = im + start;
    for (int j = 0; j < h; j += 8) {
      v8sf ar, ai, br, bi, wc, ws;
      LoadV(ar, r + j);
      LoadV(ai, i + j);
      LoadV(br, r + h + j);
      LoadV(bi, i + h + j);
      LoadV(wc, c + j);
      LoadV(ws, s + j);
      v8sf tr = br * wc + bi * ws, ti = bi * wc - br * ws;
      StoreV(r + j, v8sf(ar + tr));
      StoreV(i + j, v8sf(ai + ti));
      StoreV(r + h + j, v8sf(ar - tr));
      StoreV(i + h + j, v8sf(ai - ti));
    }
  }
}

// DCT-IV of a spectrum times gain into u (B values), through a complex FFT
// of B / 2 points. The spectrum is x, or x + sign x2 (mid and side).
TN_WMA_HOT void DctIv(S_WmaCoreDecoder* d, const float* x, const float* x2, float sign, int bsize, float gain,
                      float* __restrict u) {
  const int b = (d->p.frame_len >> bsize) >> d->synth_shift;
  const int m = b / 2;
  const int q = m / 4;
  float* __restrict zr = d->work;
  float* __restrict zi = d->work + m;
  const float* pc = d->pre_cos[bsize].data();
  const float* ps = d->pre_sin[bsize].data();
  const uint16_t* pos = d->group_pos[bsize].data();
  // Pre-twiddle, the first two butterfly stages and the bit-reversed order
  // at once: group k combines the points k, k + m/2, k + m/4 and k + 3m/4.
  for (int k = 0; k < q; k += 8) {
    v8sf f0r, f0i, f1r, f1i, f2r, f2i, f3r, f3i;
    PreTwiddle(x, x2, sign, b, pc, ps, k, gain, f0r, f0i);
    PreTwiddle(x, x2, sign, b, pc, ps, k + 2 * q, gain, f1r, f1i);
    PreTwiddle(x, x2, sign, b, pc, ps, k + q, gain, f2r, f2i);
    PreTwiddle(x, x2, sign, b, pc, ps, k + 3 * q, gain, f3r, f3i);
    v8sf r0 = f0r + f1r, i0 = f0i + f1i, r1 = f0r - f1r, i1 = f0i - f1i;
    v8sf r2 = f2r + f3r, i2 = f2i + f3i, r3 = f2r - f3r, i3 = f2i - f3i;
    // second stage: twiddles 1 and -i
    v8sf o[8] = {r0 + r2, r1 + i3, r0 - r2, r1 - i3, i0 + i2, i1 - r3, i0 - i2, i1 + r3};
    // Each lane's four points, real and imaginary, to its group.
    for (int half = 0; half < 2; ++half) {
      v4sf p[8];
      for (int j = 0; j < 8; ++j) {
        v4sf lo, hi;
        Halves(o[j], lo, hi);
        p[j] = half ? hi : lo;
      }
      Transpose4(p[0], p[1], p[2], p[3]);
      Transpose4(p[4], p[5], p[6], p[7]);
      const int kk = k + 4 * half;
      for (int l = 0; l < 4; ++l) {
        Store4(zr + pos[kk + l], p[l]);
        Store4(zi + pos[kk + l], p[4 + l]);
      }
    }
  }
  int h = 4;
  if (4 * h <= m) {
    Radix4Pass4(d, zr, zi, m);
    h = 16;
  }
  for (; 4 * h <= m; h *= 4) Radix4Pass(d, zr, zi, m, h);
  if (2 * h <= m) Radix2Pass(d, zr, zi, m, h);
  // Post-twiddle: u[2n] and u[b - 1 - 2n] from point n; a block of eight
  // points and its mirror image fill two runs of sixteen values.
  const float* qc = d->post_cos[bsize].data();
  const float* qs = d->post_sin[bsize].data();
  for (int n = 0; n < m / 2; n += 8) {
    const int nm = m - 8 - n;
    v8sf ar, ai, c, s, mr, mi, mc, ms;
    LoadV(ar, zr + n);
    LoadV(ai, zi + n);
    LoadV(c, qc + n);
    LoadV(s, qs + n);
    LoadV(mr, zr + nm);
    LoadV(mi, zi + nm);
    LoadV(mc, qc + nm);
    LoadV(ms, qs + nm);
    v8sf a_n = ar * c + ai * s, b_n = ar * s - ai * c;
    v8sf a_m = mr * mc + mi * ms, b_m = mr * ms - mi * mc;
    Reverse8(b_n);
    Reverse8(b_m);
    StoreV(u + 2 * n, v8sf(__builtin_shufflevector(a_n, b_m, 0, 8, 1, 9, 2, 10, 3, 11)));
    StoreV(u + 2 * n + 8, v8sf(__builtin_shufflevector(a_n, b_m, 4, 12, 5, 13, 6, 14, 7, 15)));
    StoreV(u + 2 * nm, v8sf(__builtin_shufflevector(a_m, b_n, 0, 8, 1, 9, 2, 10, 3, 11)));
    StoreV(u + 2 * nm + 8, v8sf(__builtin_shufflevector(a_m, b_n, 4, 12, 5, 13, 6, 14, 7, 15)));
  }
}

// Windows the block's 2B output samples and adds them into the channel's
// output: the rising half into rise (B values), the falling half into fall.
// The samples come from the DCT-IV output u (B values) by its symmetries:
// y[n] = -u[n + B/2] for n < B/2, u[3B/2 - 1 - n] up to 3B/2 and u[n - 3B/2]
// above.
TN_WMA_HOT void WindowInto(S_WmaCoreDecoder* d, float* __restrict rise, float* __restrict fall,
                           const float* __restrict u) {
  // Lengths at the synthesis rate; the tables' index (fb - bb) is the same.
  const int sh = d->synth_shift;
  const int fb = d->p.frame_bits - sh;
  const int bb = d->block_bits - sh;
  const int prev_bits = d->prev_block_bits - sh, next_bits = d->next_block_bits - sh;
  const int b = 1 << bb;
  const int h = b / 2;
  if (bb <= prev_bits && bb <= next_bits) {
    const float* __restrict w = d->window[fb - bb].data();
    const float* __restrict wd = d->window_down[fb - bb].data();
    for (int i = 0; i < h; ++i) rise[i] -= u[h + i] * w[i];
    for (int i = 0; i < h; ++i) rise[h + i] += u[b - 1 - i] * w[h + i];
    for (int i = 0; i < h; ++i) fall[i] = u[h - 1 - i] * wd[i];
    for (int i = 0; i < h; ++i) fall[h + i] = u[i] * wd[h + i];
    return;
  }
  // Around a change of block size: the samples in full, then the slopes
  // of the shorter neighbour.
  float* __restrict y = d->work + 3 * d->p.frame_len;
  for (int n = 0; n < h; ++n) y[n] = -u[n + h];
  for (int n = h; n < 3 * h; ++n) y[n] = u[3 * h - 1 - n];
  for (int n = 3 * h; n < 2 * b; ++n) y[n] = u[n - 3 * h];
  // rising half
  if (bb <= prev_bits) {
    const float* __restrict w = d->window[fb - bb].data();
    for (int i = 0; i < b; ++i) rise[i] += y[i] * w[i];
  } else {
    const int l = 1 << prev_bits;
    const int n = (b - l) / 2;
    const float* __restrict w = d->window[fb - prev_bits].data();
    for (int i = 0; i < l; ++i) rise[n + i] += y[n + i] * w[i];
    for (int i = n + l; i < b; ++i) rise[i] = y[i];
  }
  float* __restrict out = fall;
  y += b;
  // falling half
  if (bb <= next_bits) {
    const float* __restrict w = d->window_down[fb - bb].data();
    for (int i = 0; i < b; ++i) out[i] = y[i] * w[i];
  } else {
    const int l = 1 << next_bits;
    const int n = (b - l) / 2;
    const float* __restrict w = d->window_down[fb - next_bits].data();
    for (int i = 0; i < n; ++i) out[i] = y[i];
    for (int i = 0; i < l; ++i) out[n + i] = y[n + i] * w[i];
    std::fill(out + n + l, out + b, 0.0f);
  }
}

int EscapeBits(int gain) {
  if (gain < 15) return 13;
  if (gain < 32) return 12;
  if (gain < 40) return 11;
  if (gain < 45) return 10;
  return 9;
}

// 0 more blocks follow, 1 the frame is complete, -1 broken.
int DecodeBlock(S_WmaCoreDecoder* d, S_WmaBitReader& br) {
  S_WmaCoreParams& p = d->p;
  const int fb = p.frame_bits;
  const int nch = p.channels;
  if (p.variable_blocks) {
    int bits = p.block_code_bits;
    if (d->reset_block_lengths) {
      d->reset_block_lengths = false;
      uint32_t v = br.Get(bits);
      if (v >= static_cast<uint32_t>(p.block_sizes)) return -1;
      d->prev_block_bits = fb - static_cast<int>(v);
      v = br.Get(bits);
      if (v >= static_cast<uint32_t>(p.block_sizes)) return -1;
      d->block_bits = fb - static_cast<int>(v);
    } else {
      d->prev_block_bits = d->block_bits;
      d->block_bits = d->next_block_bits;
    }
    uint32_t v = br.Get(bits);
    if (v >= static_cast<uint32_t>(p.block_sizes)) return -1;
    d->next_block_bits = fb - static_cast<int>(v);
  } else {
    d->prev_block_bits = d->block_bits = d->next_block_bits = fb;
  }
  const int b = 1 << d->block_bits;
  const int bsize = fb - d->block_bits;
  if (d->block_pos + b > p.frame_len || br.Overrun()) return -1;
  const bool first_block = !d->started && d->block_pos == 0;
  if (first_block) {
    // Up to the end of the first block's rising slope nothing overlaps yet.
    d->startup = static_cast<uint32_t>(p.frame_len / 2 + std::min(b, 1 << d->prev_block_bits) / 2);
  }

  d->ms_stereo = nch == 2 ? br.Bit() != 0 : false;
  bool any = false;
  for (int c = 0; c < nch; ++c) {
    d->ch[c].coded = br.Bit() != 0;
    any |= d->ch[c].coded;
  }
  const int coef_start = p.version == 1 ? 3 * b / p.frame_len : 0;
  const int coef_end = p.coef_end[bsize];
  int total_gain = 1;
  if (any) {
    for (;;) {
      int a = static_cast<int>(br.Get(7));
      total_gain += a;
      if (a != 127 || br.Overrun()) break;
    }
    if (br.Overrun()) return -1;
    const int esc_bits = EscapeBits(total_gain);
    int counts[kMaxChannels];
    for (int c = 0; c < nch; ++c) counts[c] = coef_end - coef_start;

    // Noise bands from the high-band start on, cut to the coefficient end.
    S_HighBand hb[kMaxBands];
    int hb_count = 0;
    int hb_start = std::min(p.high_band_start[bsize], coef_end);
    if (p.noise) {
      const int* edge = p.band_edge[bsize];
      for (int j = 0; j < p.band_count[bsize]; ++j) {
        int s = std::max(edge[j], hb_start), e = std::min(edge[j + 1], coef_end);
        if (e > s) hb[hb_count++] = {s, e};
      }
      for (int c = 0; c < nch; ++c) {
        if (!d->ch[c].coded) continue;
        for (int j = 0; j < hb_count; ++j) {
          d->ch[c].high_flags[j] = static_cast<uint8_t>(br.Bit());
          if (d->ch[c].high_flags[j]) counts[c] -= hb[j].end - hb[j].start;
        }
      }
      const S_WmaVlc& hg = WmaCodeBook().high_gain;
      for (int c = 0; c < nch; ++c) {
        if (!d->ch[c].coded) continue;
        bool first = true;
        int val = 0;
        for (int j = 0; j < hb_count; ++j) {
          if (!d->ch[c].high_flags[j]) continue;
          if (first) {
            val = static_cast<int>(br.Get(7)) - 19;
            first = false;
          } else {
            int sym = hg.Decode(br);
            if (sym < 0) return -1;
            val += sym - kWmaHighGainOffset;
          }
          d->ch[c].high_values[j] = val;
        }
      }
      if (br.Overrun()) return -1;
    }

    // Exponents: always with a full-length block, else when flagged.
    const bool exponents_here = b == p.frame_len || br.Bit();
    if (exponents_here) {
      for (int c = 0; c < nch; ++c) {
        if (!d->ch[c].coded) continue;
        int rc = p.exp_vlc ? DecodeExponentsVlc(d, d->ch[c], br, bsize) : DecodeExponentsLsp(d, d->ch[c], br, bsize);
        if (rc < 0) return -1;
      }
    }
    for (int c = 0; c < nch; ++c)
      if (d->ch[c].coded && !d->ch[c].weights_valid) return -1;
    // A first frame coded in full with fresh exponents starts a stream whose
    // encoder delay is two frames.
    if (first_block && exponents_here) {
      bool all = true;
      for (int c = 0; c < nch; ++c) all &= d->ch[c].coded;
      if (all) d->startup = static_cast<uint32_t>(2 * p.frame_len);
    }

    for (int c = 0; c < nch; ++c) {
      if (d->ch[c].coded && DecodeCoefficients(d, c, br, counts[c], esc_bits) < 0) return -1;
      // Version 1 stereo starts each channel's coefficients on a byte.
      if (p.version == 1 && nch >= 2) br.Align();
    }
    if (br.Overrun()) return -1;
    for (int c = 0; c < nch; ++c)
      if (d->ch[c].coded) Dequantise(d, c, bsize, coef_start, coef_end, hb_start, hb, hb_count);
    if (d->ms_stereo && d->ch[1].coded && !d->ch[0].coded) {
      // Mid and side make both channels: an uncoded mid is silence.
      std::fill(d->ch[0].spectrum, d->ch[0].spectrum + b, 0.0f);
      d->ch[0].coded = true;
    }
  } else if (!p.exp_vlc) {
    // Channels without coefficients still get their flat envelope.
    for (int c = 0; c < nch; ++c) FlatEnvelope(d, d->ch[c]);
  }

  // Inverse transform and overlap-add.
  const int g = std::min(total_gain, 1023);
  const float gain = static_cast<float>(std::min(d->step[g] * d->norm[bsize], kMaxBlockGain));
  float* u = d->work + 2 * p.frame_len;  // the DCT-IV output, after the FFT's points
  const int sh = d->synth_shift;
  const int bs = b >> sh;  // the block's length at the synthesis rate
  const int index = (p.frame_len / 2 + d->block_pos - b / 2) >> sh;
  const bool mid_side = d->ms_stereo && d->ch[1].coded;
  for (int c = 0; c < nch; ++c) {
    // A side channel without coefficients repeats the mid channel's output.
    if (any && d->ch[c].coded) {
      if (mid_side) DctIv(d, d->ch[0].spectrum, d->ch[1].spectrum, c == 0 ? 1.0f : -1.0f, bsize, gain, u);
      else DctIv(d, d->ch[c].spectrum, nullptr, 0.0f, bsize, gain, u);
    } else if (!(d->ms_stereo && c == 1)) {
      std::fill(u, u + bs, 0.0f);
    }
    // With one block length the block is the frame: its halves are the
    // buffer's two halves, wherever they are.
    float* rise = d->ch[c].out + index;
    WindowInto(d, rise, p.variable_blocks ? rise + bs : d->ch[c].out_next, u);
  }
  d->block_pos += b;
  return d->block_pos >= p.frame_len ? 1 : 0;
}

}  // namespace

int32_t WmaDecodeFrame(S_WmaCoreDecoder* d, S_WmaBitReader& br) {
  d->block_pos = 0;
  for (int blocks = 0; blocks <= d->p.max_blocks; ++blocks) {
    int rc = DecodeBlock(d, br);
    if (rc < 0) return kCoreBrokenFrame;
    if (rc > 0) return kCoreOk;
  }
  return kCoreBrokenFrame;
}

}  // namespace tn_wma
