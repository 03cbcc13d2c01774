// One block of a WMA frame: gain, envelope, run-level coefficients, noise
// substitution, inverse quantisation, mid/side, inverse transform, window
// and overlap-add. All of it in integer arithmetic; set-up alone uses
// floating point to fill the tables.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "decoders/wma/wma_core_internal.h"
#include "decoders/wma/wma_tables.h"

// The transform and window loops have an AVX2 version, picked at run time.
#if defined(__x86_64__) && !defined(__clang__)
#define TN_WMA_HOT __attribute__((target_clones("avx2", "default")))
#else
#define TN_WMA_HOT
#endif

namespace tn_wma {

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t Q31(double v) {
  double s = std::round(v * 2147483648.0);
  if (s > 2147483647.0) s = 2147483647.0;
  if (s < -2147483648.0) s = -2147483648.0;
  return static_cast<int32_t>(s);
}

int Log2(uint32_t v) { return 31 - __builtin_clz(v); }

// A positive number as a Q30 mantissa in [2^29, 2^30) and a power of two.
struct S_Fx {
  int64_t m = 0;
  int e = 0;
};

S_Fx Normalise(uint64_t m, int e) {
  S_Fx r;
  if (m == 0) return r;
  int b = 63 - __builtin_clzll(m);  // top bit
  if (b > 29) {
    int s = b - 29;
    m = (m + (uint64_t{1} << (s - 1))) >> s;
    e += s;
    if (m >> 30) {
      m >>= 1;
      ++e;
    }
  } else if (b < 29) {
    m <<= (29 - b);
    e -= 29 - b;
  }
  r.m = static_cast<int64_t>(m);
  r.e = e;
  return r;
}

S_Fx FxFromDouble(double v) {
  if (!(v > 0)) return S_Fx{};
  int e;
  double f = std::frexp(v, &e);  // v = f 2^e, f in [0.5, 1)
  return Normalise(static_cast<uint64_t>(std::llround(f * 1073741824.0)), e - 30);
}

S_Fx FxMul(S_Fx a, S_Fx b) { return Normalise(static_cast<uint64_t>(a.m) * static_cast<uint64_t>(b.m), a.e + b.e); }

S_Fx FxAdd(S_Fx a, S_Fx b) {
  if (a.m == 0) return b;
  if (b.m == 0) return a;
  if (a.e < b.e) std::swap(a, b);
  int d = a.e - b.e;
  uint64_t am = static_cast<uint64_t>(a.m) << 16;
  uint64_t bm = d >= 62 ? 0 : (static_cast<uint64_t>(b.m) << 16) >> std::min(d, 62);
  return Normalise(am + bm, a.e - 16);
}

uint64_t Isqrt(unsigned __int128 v) {
  if (v == 0) return 0;
  int hi = static_cast<uint64_t>(v >> 64) ? 128 - __builtin_clzll(static_cast<uint64_t>(v >> 64)) : 64 - __builtin_clzll(static_cast<uint64_t>(v));
  unsigned __int128 s = static_cast<unsigned __int128>(1) << ((hi + 1) / 2);  // at least the root
  for (;;) {
    unsigned __int128 n = (s + v / s) >> 1;
    if (n >= s) break;
    s = n;
  }
  return static_cast<uint64_t>(s);
}

S_Fx FxSqrt(S_Fx x) {
  if (x.m == 0) return S_Fx{};
  uint64_t m = static_cast<uint64_t>(x.m);
  int e = x.e;
  if (e & 1) {
    m <<= 1;
    --e;
  }
  return Normalise(Isqrt(static_cast<unsigned __int128>(m) << 30), e / 2 - 15);
}

S_Fx FxRecip(S_Fx x) {
  if (x.m == 0) return S_Fx{};
  return Normalise((uint64_t{1} << 60) / static_cast<uint64_t>(x.m), -60 - x.e);
}

S_Fx FxRsqrt(S_Fx x) { return FxRecip(FxSqrt(x)); }

// v 2^e with rounding, saturated to +-2^50 (beyond any sound).
int64_t Scale64(int64_t v, int e) {
  constexpr int64_t kLimit = int64_t{1} << 50;
  if (v == 0) return 0;
  if (e >= 0) {
    if (e > 50) return v > 0 ? kLimit : -kLimit;
    int64_t a = v < 0 ? -v : v;
    if (a > (kLimit >> e)) return v > 0 ? kLimit : -kLimit;
    return v << e;
  }
  if (e < -62) return 0;
  return (v + (int64_t{1} << (-e - 1))) >> -e;
}

// Shifts by e with rounding and saturation to 32 bits.
int32_t ScaleSat(int64_t v, int e) {
  int64_t r;
  if (e >= 0) {
    if (e > 32) r = v > 0 ? INT32_MAX : v < 0 ? INT32_MIN : 0;
    else r = v << e;
  } else {
    r = e < -62 ? 0 : (v + (int64_t{1} << (-e - 1))) >> -e;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

int32_t AddSat(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX));
}

int32_t NextNoise(S_WmaChannelState& c) {
  c.noise_state = c.noise_state * 1664525u + 1013904223u;
  int32_t x = static_cast<int32_t>(c.noise_state);
  int32_t v = (x >> 2) + (x >> 4);
  int32_t n = v - c.noise_prev;
  c.noise_prev = v;
  return n;
}

// The generator's output has an rms of 0.12758 2^32; this brings it to unit
// rms in Q16.
constexpr int64_t kNoiseUnit = 513686;  // 2^32 / (0.12758 2^16)

inline int32_t UnitNoise16(int32_t n) { return static_cast<int32_t>((static_cast<int64_t>(n) * kNoiseUnit) >> 32); }

}  // namespace

bool WmaSetupBlockTables(S_WmaCoreDecoder* d) {
  const S_WmaCoreParams& p = d->p;
  try {
    d->step_mant.assign(1024, 0);
    d->step_exp.assign(1024, 0);
    for (int g = 0; g < 1024; ++g) {
      S_Fx s = FxFromDouble(std::pow(10.0, g * 0.05));
      d->step_mant[g] = static_cast<int32_t>(s.m);
      d->step_exp[g] = static_cast<int16_t>(s.e + 30);
    }
    for (int i = 0; i < 72; ++i) d->exp_weight[i] = static_cast<int32_t>(std::llround(std::pow(10.0, -i / 16.0) * 1073741824.0));
    // Twiddles of every butterfly stage one after another: stage of size s
    // (from 8 up) starts at s / 2 - 4 and holds exp(-2 pi i j / s), j < s / 2.
    int m_max = p.frame_len / 2;
    d->fft_cos.assign(static_cast<size_t>(m_max), 0);
    d->fft_sin.assign(static_cast<size_t>(m_max), 0);
    for (int size = 8; size <= m_max; size <<= 1)
      for (int j = 0; j < size / 2; ++j) {
        d->fft_cos[size / 2 - 4 + j] = Q31(std::cos(2 * kPi * j / size));
        d->fft_sin[size / 2 - 4 + j] = Q31(std::sin(2 * kPi * j / size));
      }
    for (int k = 0; k < p.block_sizes; ++k) {
      int b = p.frame_len >> k;
      int m = b / 2;
      d->window[k].resize(b);
      for (int i = 0; i < b; ++i) d->window[k][i] = Q31(std::sin((i + 0.5) * kPi / (2.0 * b)));
      d->pre_cos[k].resize(m);
      d->pre_sin[k].resize(m);
      d->post_cos[k].resize(m);
      d->post_sin[k].resize(m);
      for (int i = 0; i < m; ++i) {
        double a = kPi * (4 * i + 1) / (4.0 * b);
        d->pre_cos[k][i] = Q31(std::cos(a));
        d->pre_sin[k][i] = Q31(std::sin(a));
        double c = kPi * i / b;
        d->post_cos[k][i] = Q31(std::cos(c));
        d->post_sin[k][i] = Q31(std::sin(c));
      }
      int bits = Log2(static_cast<uint32_t>(m));
      d->bitrev[k].resize(m);
      for (int i = 0; i < m; ++i) {
        uint32_t r = 0;
        for (int j = 0; j < bits; ++j) r |= ((i >> j) & 1u) << (bits - 1 - j);
        d->bitrev[k][i] = static_cast<uint16_t>(r);
      }
      // Transform scale: sqrt(2 / N) for version 1, 2 / B for version 2.
      double norm = p.version == 1 ? std::sqrt(2.0 / p.frame_len) : 2.0 / b;
      S_Fx n = FxFromDouble(norm);
      d->norm_mant[k] = static_cast<int32_t>(n.m);
      d->norm_exp[k] = n.e + 30;
      d->lsp_cos[k].resize(b);
      for (int i = 0; i < b; ++i) d->lsp_cos[k][i] = static_cast<int32_t>(std::llround(2.0 * std::cos(kPi * i / b) * 268435456.0));
    }
    for (int i = 0; i < 10; ++i)
      for (int v = 0; v < 16; ++v) d->lsp_book[i][v] = static_cast<int32_t>(std::llround(kWmaLspCodebook[i][v] * 268435456.0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

namespace {

int DecodeExponentsVlc(S_WmaCoreDecoder* d, S_WmaChannelState& c, S_WmaBitReader& br, int bsize) {
  const S_WmaVlc& vlc = WmaCodeBook().exponent;
  int count = d->p.band_count[bsize];
  const int* edge = d->p.band_edge[bsize];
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
  int b = d->p.frame_len >> bsize;
  for (j = 0; j < count; ++j) {
    int32_t w = d->exp_weight[std::min(mx - c.band_values[j], 71)];
    for (int i = edge[j]; i < edge[j + 1]; ++i) c.weights[i] = w;
  }
  c.weight_len = b;
  c.weights_valid = true;
  return 0;
}

// The envelope of a line-spectral-pair predictor: 1 / |A(e^jw)| at L points.
int DecodeExponentsLsp(S_WmaCoreDecoder* d, S_WmaChannelState& c, S_WmaBitReader& br, int bsize) {
  int32_t lsp[10];
  for (int i = 0; i < 10; ++i) lsp[i] = d->lsp_book[i][br.Get(kWmaLspIndexBits[i])];
  if (br.Overrun()) return -1;
  int k = d->p.lsp_over_block ? bsize : 0;
  int len = d->p.frame_len >> k;
  const int32_t* wtab = d->lsp_cos[k].data();
  // First pass: the envelope per point, kept as mantissa and exponent in the
  // spectrum buffer; second pass: relative to its maximum, into the weights.
  S_Fx max_env;
  for (int i = 0; i < len; ++i) {
    int64_t w = wtab[i];
    S_Fx pp = Normalise(1u << 29, -30), qq = pp;  // 0.5 each
    for (int j = 1; j < 10; j += 2) {
      int64_t a = w - lsp[j - 1];
      int64_t b = w - lsp[j];
      S_Fx fa = Normalise(static_cast<uint64_t>(std::llabs(a)), -28);
      S_Fx fb = Normalise(static_cast<uint64_t>(std::llabs(b)), -28);
      qq = FxMul(qq, fa);
      pp = FxMul(pp, fb);
    }
    S_Fx two_minus = Normalise(static_cast<uint64_t>((int64_t{2} << 28) - w), -28);
    S_Fx two_plus = Normalise(static_cast<uint64_t>((int64_t{2} << 28) + w), -28);
    S_Fx v = FxAdd(FxMul(FxMul(pp, pp), two_minus), FxMul(FxMul(qq, qq), two_plus));
    S_Fx e = FxRsqrt(v);  // |A|^2 is v up to a constant: the envelope is v^-1/2
    c.spectrum[i] = (static_cast<int64_t>(e.e) << 32) | static_cast<uint32_t>(e.m);
    if (e.m && (max_env.m == 0 || e.e > max_env.e || (e.e == max_env.e && e.m > max_env.m))) max_env = e;
  }
  if (!max_env.m) return -1;  // an envelope without a maximum: a broken frame
  for (int i = 0; i < len; ++i) {
    S_Fx e;
    e.m = static_cast<uint32_t>(c.spectrum[i] & 0xFFFFFFFF);
    e.e = static_cast<int>(c.spectrum[i] >> 32);
    // W = e / max in Q30
    if (!e.m) {
      c.weights[i] = 0;
      continue;
    }
    int64_t q = (e.m << 30) / max_env.m;  // ratio of mantissas, Q30
    c.weights[i] = static_cast<int32_t>(std::min<int64_t>(Scale64(q, e.e - max_env.e), 1073741824));
  }
  c.weight_len = len;
  c.weights_valid = true;
  return 0;
}

void FlatEnvelope(S_WmaCoreDecoder* d, S_WmaChannelState& c) {
  int len = d->p.frame_len;
  for (int i = 0; i < len; ++i) c.weights[i] = 1 << 30;
  c.weight_len = len;
  c.weights_valid = true;
}

int DecodeCoefficients(S_WmaCoreDecoder* d, int ch, S_WmaBitReader& br, int count, int esc_bits) {
  S_WmaChannelState& c = d->ch[ch];
  int table = 2 * (d->p.table_set - 1) + (ch == 1 && d->ms_stereo ? 1 : 0);
  const S_WmaVlc& vlc = WmaCodeBook().coef[table];
  const uint16_t* run = kWmaCoefCodes[table].run;
  const uint16_t* level = kWmaCoefCodes[table].level;
  std::fill(c.levels, c.levels + count, 0);
  int frame_bits = d->p.frame_bits;
  for (int offset = 0; offset < count; ++offset) {
    int sym = vlc.Decode(br);
    int lv;
    if (sym >= 2) {
      offset += run[sym - 2];
      lv = level[sym - 2];
    } else if (sym == 1) {
      break;
    } else if (sym == 0) {
      lv = static_cast<int>(br.Get(esc_bits));
      offset += static_cast<int>(br.Get(frame_bits));
    } else {
      return -1;
    }
    int positive = static_cast<int>(br.Bit());
    if (offset >= count || br.Overrun()) return -1;
    c.levels[offset] = positive ? lv : -lv;
  }
  return br.Overrun() ? -1 : 0;
}

// Weight of coefficient i of a block of length b (both lengths are powers of two).
inline int32_t WeightAt(const S_WmaChannelState& c, int i, int b) {
  int idx = c.weight_len >= b ? i << (__builtin_ctz(static_cast<unsigned>(c.weight_len)) - __builtin_ctz(static_cast<unsigned>(b)))
                              : i >> (__builtin_ctz(static_cast<unsigned>(b)) - __builtin_ctz(static_cast<unsigned>(c.weight_len)));
  return c.weights[idx];
}

struct S_HighBand {
  int start, end;
};

// Level x weight (units of 2^-30) for the coefficients of a coded channel.
void Dequantise(S_WmaCoreDecoder* d, int ch, int bsize, int coef_start, int coef_end, int hb_start,
                const S_HighBand* hb, int hb_count) {
  S_WmaChannelState& c = d->ch[ch];
  int b = d->p.frame_len >> bsize;
  int64_t* out = c.spectrum;
  const int32_t* lv = c.levels;
  if (!d->p.noise) {
    for (int i = 0; i < coef_start; ++i) out[i] = 0;
    if (c.weight_len == b) {
      const int32_t* w = c.weights;
      for (int i = coef_start; i < coef_end; ++i) out[i] = static_cast<int64_t>(*lv++) * w[i];
    } else {
      for (int i = coef_start; i < coef_end; ++i) out[i] = static_cast<int64_t>(*lv++) * WeightAt(c, i, b);
    }
    for (int i = coef_end; i < b; ++i) out[i] = 0;
    return;
  }
  // Unit-rms noise scaled to the noise multiplier (0.02 or 0.04): the small
  // noise on coded values, below the coded range and above its end.
  const int32_t mult = d->p.noise_mult_q16;
  auto small_noise = [&]() {
    return static_cast<int32_t>((static_cast<int64_t>(UnitNoise16(NextNoise(c))) * mult) >> 16);
  };
  for (int i = 0; i < coef_start; ++i) out[i] = (static_cast<int64_t>(small_noise()) * WeightAt(c, i, b)) >> 16;
  auto coded = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      int64_t l16 = (static_cast<int64_t>(*lv++) << 16) + small_noise();
      out[i] = (l16 * WeightAt(c, i, b)) >> 16;
    }
  };
  coded(coef_start, std::max(coef_start, hb_start));
  // Band powers of the flagged bands, and the last flagged one.
  uint64_t power[kMaxBands] = {};
  int last = -1;
  for (int j = 0; j < hb_count; ++j) {
    if (!c.high_flags[j]) continue;
    unsigned __int128 sum = 0;
    for (int i = hb[j].start; i < hb[j].end; ++i) {
      int64_t w = WeightAt(c, i, b);
      sum += static_cast<unsigned __int128>(w * w);
    }
    power[j] = static_cast<uint64_t>(sum / static_cast<unsigned>(hb[j].end - hb[j].start));  // Q60
    last = j;
  }
  for (int j = 0; j < hb_count; ++j) {
    if (!c.high_flags[j]) {
      coded(hb[j].start, hb[j].end);
      continue;
    }
    // sqrt(power / last power) x 10^(value / 20)
    S_Fx ratio = FxMul(Normalise(power[j] ? power[j] : 1, -60), FxRecip(Normalise(power[last] ? power[last] : 1, -60)));
    int hv = std::clamp(c.high_values[j], -120, 120);
    S_Fx level = Normalise(static_cast<uint64_t>(d->step_mant[hv < 0 ? -hv : hv]), d->step_exp[hv < 0 ? -hv : hv] - 30);
    if (hv < 0) level = FxRecip(level);
    S_Fx gain = FxMul(FxSqrt(ratio), level);
    for (int i = hb[j].start; i < hb[j].end; ++i) {
      int64_t u = (static_cast<int64_t>(UnitNoise16(NextNoise(c))) * WeightAt(c, i, b)) >> 16;
      out[i] = Scale64(u * gain.m, gain.e);
    }
  }
  int32_t w_last = WeightAt(c, std::max(coef_end - 1, 0), b);
  for (int i = coef_end; i < b; ++i) out[i] = (static_cast<int64_t>(small_noise()) * w_last) >> 16;
}

inline int32_t MulRound31(int64_t a, int64_t b, int64_t c, int64_t e) {
  return static_cast<int32_t>((a * b + c * e + (int64_t{1} << 30)) >> 31);
}

// In-place complex FFT of m points held as separate real and imaginary
// arrays, input already in bit-reversed order. The first two stages need no
// multiplications.
TN_WMA_HOT void Fft(const S_WmaCoreDecoder* d, int32_t* __restrict re, int32_t* __restrict im, int m) {
  for (int k = 0; k < m; k += 4) {
    int32_t r0 = re[k] + re[k + 1], i0 = im[k] + im[k + 1];
    int32_t r1 = re[k] - re[k + 1], i1 = im[k] - im[k + 1];
    int32_t r2 = re[k + 2] + re[k + 3], i2 = im[k + 2] + im[k + 3];
    int32_t r3 = re[k + 2] - re[k + 3], i3 = im[k + 2] - im[k + 3];
    // second stage: twiddles 1 and -i
    re[k] = r0 + r2;
    im[k] = i0 + i2;
    re[k + 2] = r0 - r2;
    im[k + 2] = i0 - i2;
    re[k + 1] = r1 + i3;
    im[k + 1] = i1 - r3;
    re[k + 3] = r1 - i3;
    im[k + 3] = i1 + r3;
  }
  for (int size = 8; size <= m; size <<= 1) {
    const int half = size >> 1;
    const int32_t* wc = d->fft_cos.data() + half - 4;
    const int32_t* ws = d->fft_sin.data() + half - 4;
    for (int start = 0; start < m; start += size) {
      int32_t* __restrict ar = re + start;
      int32_t* __restrict ai = im + start;
      int32_t* __restrict br = ar + half;
      int32_t* __restrict bi = ai + half;
      for (int j = 0; j < half; ++j) {
        // b x (c - i s)
        int32_t tr = MulRound31(br[j], wc[j], bi[j], ws[j]);
        int32_t ti = MulRound31(bi[j], wc[j], -static_cast<int64_t>(br[j]), ws[j]);
        int32_t xr = ar[j], xi = ai[j];
        ar[j] = xr + tr;
        ai[j] = xi + ti;
        br[j] = xr - tr;
        bi[j] = xi - ti;
      }
    }
  }
}

// DCT-IV of the b values in x (which must be below 2^(29 - log2(b/2))),
// result in u; z is scratch of b values.
TN_WMA_HOT void DctIv(const S_WmaCoreDecoder* d, int bsize, const int32_t* x, int32_t* z, int32_t* u) {
  int b = d->p.frame_len >> bsize;
  int m = b / 2;
  const int32_t* pc = d->pre_cos[bsize].data();
  const int32_t* ps = d->pre_sin[bsize].data();
  const uint16_t* rev = d->bitrev[bsize].data();
  int32_t* zr = z;
  int32_t* zi = z + m;
  for (int k = 0; k < m; ++k) {
    int64_t re = x[2 * k], im = x[b - 1 - 2 * k];
    int j = rev[k];
    zr[j] = MulRound31(re, pc[k], im, ps[k]);
    zi[j] = MulRound31(im, pc[k], -re, ps[k]);
  }
  Fft(d, zr, zi, m);
  const int32_t* qc = d->post_cos[bsize].data();
  const int32_t* qs = d->post_sin[bsize].data();
  for (int n = 0; n < m; ++n) {
    int64_t tr = zr[n], ti = zi[n];
    u[2 * n] = MulRound31(tr, qc[n], ti, qs[n]);
    u[b - 1 - 2 * n] = -MulRound31(ti, qc[n], -tr, qs[n]);
  }
}

// The inverse transform of one coded channel into its 2B output samples y,
// scaled by 2^*shift (in units of the output buffer).
TN_WMA_HOT void InverseTransform(S_WmaCoreDecoder* d, int ch, int bsize, int32_t gain_mant, int gain_exp, int32_t* y,
                      int* shift) {
  S_WmaChannelState& c = d->ch[ch];
  int b = d->p.frame_len >> bsize;
  const int64_t* spectrum = c.spectrum;
  uint64_t peak = 0;
  for (int i = 0; i < b; ++i) peak = std::max<uint64_t>(peak, static_cast<uint64_t>(spectrum[i] < 0 ? -spectrum[i] : spectrum[i]));
  int32_t* x = c.work;
  int32_t* z = c.work + b;
  int32_t* u = c.work + 2 * b;
  if (peak == 0) {
    std::fill(y, y + 2 * b, 0);
    *shift = 0;
    return;
  }
  int limit = 29 - Log2(static_cast<uint32_t>(b / 2)) - 1;  // bits the transform input may use
  int top = 64 - __builtin_clzll(peak);
  int s = top - limit;  // x = spectrum 2^-s
  for (int i = 0; i < b; ++i) {
    int64_t v = spectrum[i];
    int64_t t = s > 0 ? (v + (int64_t{1} << (s - 1))) >> s : v << -s;
    x[i] = static_cast<int32_t>((t * gain_mant + (int64_t{1} << 29)) >> 30);
  }
  DctIv(d, bsize, x, z, u);
  int h = b / 2;
  // y[n] = -sum X[k] cos(pi / B (n + 1/2 + B/2)(k + 1/2)), from the DCT-IV by its symmetries.
  for (int n = 0; n < h; ++n) y[n] = -u[n + h];
  for (int n = h; n < 3 * h; ++n) y[n] = u[3 * h - 1 - n];
  for (int n = 3 * h; n < 2 * b; ++n) y[n] = u[n - 3 * h];
  *shift = s + gain_exp - 30 + kOutFraction;
}

// Windows y (2B samples) and adds it into the channel's output at index.
TN_WMA_HOT void WindowInto(S_WmaCoreDecoder* d, int32_t* out, const int32_t* y, int shift) {
  int fb = d->p.frame_bits;
  int bb = d->block_bits;
  int b = 1 << bb;
  // y x w x 2^shift in one rounding shift while that stays a right shift.
  const int fused = 31 - shift;
  const bool fast = fused >= 1 && fused <= 62;
  const int64_t round = fast ? int64_t{1} << (fused - 1) : 0;
  auto conv = [=](int32_t v, int32_t w) -> int32_t {
    int64_t prod = static_cast<int64_t>(v) * w;
    if (fast) return static_cast<int32_t>(std::clamp<int64_t>((prod + round) >> fused, INT32_MIN, INT32_MAX));
    return ScaleSat((prod + (int64_t{1} << 30)) >> 31, shift);
  };
  auto plain = [shift](int32_t v) { return ScaleSat(v, shift); };
  // rising half
  if (bb <= d->prev_block_bits) {
    const int32_t* w = d->window[fb - bb].data();
    for (int i = 0; i < b; ++i) out[i] = AddSat(out[i], conv(y[i], w[i]));
  } else {
    int l = 1 << d->prev_block_bits;
    int n = (b - l) / 2;
    const int32_t* w = d->window[fb - d->prev_block_bits].data();
    for (int i = 0; i < l; ++i) out[n + i] = AddSat(out[n + i], conv(y[n + i], w[i]));
    for (int i = 0; i < n; ++i) out[n + l + i] = plain(y[n + l + i]);
  }
  out += b;
  y += b;
  // falling half
  if (bb <= d->next_block_bits) {
    const int32_t* w = d->window[fb - bb].data();
    for (int i = 0; i < b; ++i) out[i] = conv(y[i], w[b - 1 - i]);
  } else {
    int l = 1 << d->next_block_bits;
    int n = (b - l) / 2;
    const int32_t* w = d->window[fb - d->next_block_bits].data();
    for (int i = 0; i < n; ++i) out[i] = plain(y[i]);
    for (int i = 0; i < l; ++i) out[n + i] = conv(y[n + i], w[l - 1 - i]);
    for (int i = 0; i < n; ++i) out[n + l + i] = 0;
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
    if (d->ms_stereo && d->ch[1].coded) {
      if (!d->ch[0].coded) {
        std::fill(d->ch[0].spectrum, d->ch[0].spectrum + b, 0);
        d->ch[0].coded = true;
      }
      int64_t* m = d->ch[0].spectrum;
      int64_t* s = d->ch[1].spectrum;
      for (int i = 0; i < b; ++i) {
        int64_t a = m[i], c2 = s[i];
        m[i] = a + c2;
        s[i] = a - c2;
      }
    }
  } else if (!p.exp_vlc) {
    // Channels without coefficients still get their flat envelope.
    for (int c = 0; c < nch; ++c) FlatEnvelope(d, d->ch[c]);
  }

  // Inverse transform and overlap-add.
  int g = std::min(total_gain, 1023);
  S_Fx gain = FxMul(Normalise(static_cast<uint64_t>(d->step_mant[g]), d->step_exp[g] - 30),
                    Normalise(static_cast<uint64_t>(d->norm_mant[bsize]), d->norm_exp[bsize] - 30));
  int32_t* y = d->ch[0].work + 3 * p.frame_len;  // 2B samples after the transform scratch
  int shift = 0;
  int index = p.frame_len / 2 + d->block_pos - b / 2;
  for (int c = 0; c < nch; ++c) {
    if (any && d->ch[c].coded) {
      InverseTransform(d, c, bsize, static_cast<int32_t>(gain.m), gain.e + 30, y, &shift);
    } else if (!(d->ms_stereo && c == 1)) {
      std::fill(y, y + 2 * b, 0);
      shift = 0;
    }
    WindowInto(d, d->ch[c].out + index, y, shift);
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
