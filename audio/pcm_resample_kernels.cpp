/*
 * Computes the resampler's two weighted sums with two, four or eight doubles per vector. Fir and
 * Interpolate choose a thin wrapper by level, and each wrapper instantiates one shared template
 * with a vector type and a number of accumulators. The templates take whole blocks of outputs
 * through the lanes and finish the remainder with a scalar loop that adds in the same order and
 * clamps by the same rule, so where a block ends doesn't show in the samples. Nothing is kept
 * between calls.
 */
#include "audio/pcm_resample_kernels.h"

#if !TN_RESCONV_BUILD

#include <cstring>

// The lane helpers below take and return wide vectors; they are always
// inlined into functions built for those vectors, so how such a vector
// would be passed between functions never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace sinc_kernels {
namespace {

typedef double T_D2 __attribute__((vector_size(16)));
typedef double T_D4 __attribute__((vector_size(32)));
typedef double T_D8 __attribute__((vector_size(64)));

// The lanes of a vector of doubles, and as many 32-bit integers.
template <class V>
struct S_Lanes {
  static constexpr int kCount = sizeof(V) / sizeof(double);
  // As many lanes as V, since __builtin_convertvector needs equal lane counts; for four doubles
  // this is a 16-byte vector.
  typedef int32_t Int __attribute__((vector_size(kCount * sizeof(int32_t))));
};

template <class V>
TN_LANES_INLINE V Load(const double* p) {
  V v;
  // memcpy puts no alignment demand on p, which FirLanes moves by a single double per tap.
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
TN_LANES_INLINE V Splat(double x) {
  V v;
  for (int i = 0; i < S_Lanes<V>::kCount; ++i) v[i] = x;
  return v;
}

// The bounds come before the cast because converting a double outside the int32_t range is
// undefined. 40000.7 gives 32767, -1.9 gives -1, and -32768.0 gives -32767.
TN_LANES_INLINE int32_t SaturateOne(double v) {
  if (v > 32767.0) return 32767;
  if (v < -32767.0) return -32767;
  return static_cast<int32_t>(v);
}

// The same rule in every lane: the bounds, then truncation toward zero.
template <class V>
TN_LANES_INLINE typename S_Lanes<V>::Int SaturateLanes(V v) {
  const V hi = Splat<V>(32767.0), lo = Splat<V>(-32767.0);
  v = v > hi ? hi : v;
  v = v < lo ? lo : v;
  return __builtin_convertvector(v, typename S_Lanes<V>::Int);
}

// ---- the low-pass: one output per lane, A vectors of outputs at a time ----

template <class V, int A>
TN_LANES_INLINE void FirLanes(const double* h, int taps, const double* x, size_t count, double* y) {
  // Reads x[0] to x[count + taps - 2], so x must hold taps - 1 values beyond the last output's own
  // index.
  constexpr int L = S_Lanes<V>::kCount;
  size_t t = 0;
  for (; t + A * L <= count; t += A * L) {
    V acc[A] = {};
    // Points at the first output's sample for the last tap; p then steps down together with j, so
    // lane i of vector a reads x[t + a * L + i + j].
    const double* p = x + t + taps - 1;
    for (int j = taps - 1; j >= 0; --j, --p) {
      const V hv = Splat<V>(h[j]);
#pragma GCC unroll 16
      for (int a = 0; a < A; ++a) acc[a] += hv * Load<V>(p + a * L);
    }
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a) {
      // Through integers and back to double, so y receives whole numbers just as the scalar tail
      // stores them.
      const V r = __builtin_convertvector(SaturateLanes(acc[a]), V);
      std::memcpy(y + t + a * L, &r, sizeof r);
    }
  }
  // The remaining outputs: with blocks of 12, a count of 30 leaves 6 for this loop.
  for (; t < count; ++t) {
    double acc = 0.0;
    for (int j = taps - 1; j >= 0; --j) acc += h[j] * x[t + j];
    y[t] = SaturateOne(acc);
  }
}

// ---- the kernel: lanes are outputs, so the products of a few taps of a few
// outputs are multiplied in rows and turned (transposed) into one vector per
// tap before they are added ----

// Two outputs, two taps.
TN_LANES_INLINE void AddTaps(const double* const* r, const double* const* w, int k, T_D2* acc) {
  // p0 holds taps k and k + 1 of output 0, p1 those of output 1. The shuffles pair them by tap,
  // and tap k has to be added first to keep the scalar order.
  const T_D2 p0 = Load<T_D2>(r[0] + k) * Load<T_D2>(w[0] + k);
  const T_D2 p1 = Load<T_D2>(r[1] + k) * Load<T_D2>(w[1] + k);
  *acc += __builtin_shufflevector(p0, p1, 0, 2);
  *acc += __builtin_shufflevector(p0, p1, 1, 3);
}

// Four outputs, four taps.
TN_LANES_INLINE void AddTaps(const double* const* r, const double* const* w, int k, T_D4* acc) {
  const T_D4 p0 = Load<T_D4>(r[0] + k) * Load<T_D4>(w[0] + k);
  const T_D4 p1 = Load<T_D4>(r[1] + k) * Load<T_D4>(w[1] + k);
  const T_D4 p2 = Load<T_D4>(r[2] + k) * Load<T_D4>(w[2] + k);
  const T_D4 p3 = Load<T_D4>(r[3] + k) * Load<T_D4>(w[3] + k);
  // Interleaving gives a0 taps k and k + 2 of outputs 0 and 1, and a1 taps k + 1 and k + 3; a2 and
  // a3 hold the same for outputs 2 and 3. The final shuffles join the halves in the order k, k +
  // 1, k + 2, k + 3.
  const T_D4 a0 = __builtin_shufflevector(p0, p1, 0, 4, 2, 6);
  const T_D4 a1 = __builtin_shufflevector(p0, p1, 1, 5, 3, 7);
  const T_D4 a2 = __builtin_shufflevector(p2, p3, 0, 4, 2, 6);
  const T_D4 a3 = __builtin_shufflevector(p2, p3, 1, 5, 3, 7);
  *acc += __builtin_shufflevector(a0, a2, 0, 1, 4, 5);
  *acc += __builtin_shufflevector(a1, a3, 0, 1, 4, 5);
  *acc += __builtin_shufflevector(a0, a2, 2, 3, 6, 7);
  *acc += __builtin_shufflevector(a1, a3, 2, 3, 6, 7);
}

// Eight outputs, eight taps.
TN_LANES_INLINE void AddTaps(const double* const* r, const double* const* w, int k, T_D8* acc) {
  T_D8 p[8];
#pragma GCC unroll 8
  for (int q = 0; q < 8; ++q) p[q] = Load<T_D8>(r[q] + k) * Load<T_D8>(w[q] + k);
  T_D8 a[8], b[8];
#pragma GCC unroll 4
  for (int q = 0; q < 8; q += 2) {
    a[q] = __builtin_shufflevector(p[q], p[q + 1], 0, 8, 2, 10, 4, 12, 6, 14);
    a[q + 1] = __builtin_shufflevector(p[q], p[q + 1], 1, 9, 3, 11, 5, 13, 7, 15);
  }
#pragma GCC unroll 2
  for (int q = 0; q < 8; q += 4) {
    // Each b vector holds two taps of four outputs: b[0] has tap k of outputs 0 to 3 in its low
    // half and tap k + 4 in its high half.
    b[q] = __builtin_shufflevector(a[q], a[q + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    b[q + 1] = __builtin_shufflevector(a[q + 1], a[q + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    b[q + 2] = __builtin_shufflevector(a[q], a[q + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    b[q + 3] = __builtin_shufflevector(a[q + 1], a[q + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
#pragma GCC unroll 4
  // Low halves first, for taps k to k + 3, then the high halves for k + 4 to k + 7. Merging the
  // two loops would add k + 4 before k + 1 and change the rounding.
  for (int i = 0; i < 4; ++i) *acc += __builtin_shufflevector(b[i], b[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) *acc += __builtin_shufflevector(b[i], b[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
}

// G groups of outputs at a time, for enough independent sums in flight.
template <class V, int G>
TN_LANES_INLINE void InterpolateLanes(const double* const* rows, const double* const* windows, size_t count,
                                      int16_t* out) {
  constexpr int L = S_Lanes<V>::kCount;
  size_t q = 0;
  for (; q + G * L <= count; q += G * L) {
    V acc[G] = {};
    // k advances by whole vectors, so kRowStride must stay a multiple of L, and every row and
    // window must have kRowStride readable entries.
    for (int k = 0; k < kRowStride; k += L) {
#pragma GCC unroll 8
      for (int g = 0; g < G; ++g) AddTaps(rows + q + g * L, windows + q + g * L, k, &acc[g]);
    }
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      const typename S_Lanes<V>::Int r = SaturateLanes(acc[g]);
      // The narrowing loses nothing, as the lanes are already within -32767 to 32767.
      for (int i = 0; i < L; ++i) out[q + g * L + i] = static_cast<int16_t>(r[i]);
    }
  }
  for (; q < count; ++q) {
    double acc = 0.0;
    // Runs over the padding entries too, so the tail adds exactly the terms the lanes add.
    for (int k = 0; k < kRowStride; ++k) acc += rows[q][k] * windows[q][k];
    out[q] = static_cast<int16_t>(SaturateOne(acc));
  }
}

void FirBaseline(const double* h, int taps, const double* x, size_t count, double* y) {
  FirLanes<T_D2, 6>(h, taps, x, count, y);
}

void InterpolateBaseline(const double* const* rows, const double* const* windows, size_t count, int16_t* out) {
  InterpolateLanes<T_D2, 4>(rows, windows, count, out);
}

#if defined(__x86_64__) || defined(__i386__)
#define TN_HAVE_WIDE_KERNELS 1

// The target attribute lets this one function use AVX2 while the rest of the file still runs on
// processors without it.
__attribute__((target("avx2"))) void FirAvx2(const double* h, int taps, const double* x, size_t count, double* y) {
  FirLanes<T_D4, 8>(h, taps, x, count, y);
}

__attribute__((target("avx2"))) void InterpolateAvx2(const double* const* rows, const double* const* windows,
                                                     size_t count, int16_t* out) {
  InterpolateLanes<T_D4, 3>(rows, windows, count, out);
}

// AVX-512F has fused multiply-adds of its own, so equal results here depend on the build keeping
// products and sums separate.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void FirAvx512(const double* h, int taps, const double* x, size_t count,
                                                  double* y) {
  FirLanes<T_D8, 8>(h, taps, x, count, y);
}

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void InterpolateAvx512(const double* const* rows, const double* const* windows,
                                                         size_t count, int16_t* out) {
  InterpolateLanes<T_D8, 2>(rows, windows, count, out);
}
#endif

}  // namespace

void Fir(tn::E_VectorLevel level, const double* h, int taps, const double* x, size_t count, double* y) {
#ifdef TN_HAVE_WIDE_KERNELS
  // The level is taken as given, with no check of the processor here; a level without a wide
  // kernel falls through to the baseline.
  if (level == tn::kVectorAvx512) return FirAvx512(h, taps, x, count, y);
  if (level == tn::kVectorAvx2) return FirAvx2(h, taps, x, count, y);
#endif
  (void)level;
  FirBaseline(h, taps, x, count, y);
}

void Interpolate(tn::E_VectorLevel level, const double* const* rows, const double* const* windows, size_t count,
                 int16_t* out) {
#ifdef TN_HAVE_WIDE_KERNELS
  if (level == tn::kVectorAvx512) return InterpolateAvx512(rows, windows, count, out);
  if (level == tn::kVectorAvx2) return InterpolateAvx2(rows, windows, count, out);
#endif
  (void)level;
  InterpolateBaseline(rows, windows, count, out);
}

}  // namespace sinc_kernels

#endif  // !TN_RESCONV_BUILD
