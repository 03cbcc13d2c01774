#pragma once
// The two sums of the band-limited resampler, the low-pass filter and the
// interpolation kernel, several outputs at a time. Every output is a sum
// whose terms are added one after the other in a fixed order; the kernels
// give each output its own vector lane, so every sum is the same sequence
// of roundings on every processor and at every vector width. (The file is
// built without fused multiply-adds: they round once where the sums round
// twice.)
//
// The resource converter's build has no resampler.
#if !TN_RESCONV_BUILD

#include <cstddef>
#include <cstdint>

#include "platform/vector_level.h"

namespace sinc_kernels {

// Stride of a row of the interpolation table: the 101 taps, then zeros up
// to a multiple of every vector width, so a row is read in whole vectors.
// A zero tap adds nothing to a sum (at most the sign of a zero one).
constexpr int kRowStride = 104;

// y[t] = saturated sum over j = taps - 1 down to 0 of h[j] x x[t + j], for
// t < count. Saturated: above 32767 gives 32767, below -32767 gives -32767,
// others are truncated toward zero (a whole number, as a double).
void Fir(tn::E_VectorLevel level, const double* h, int taps, const double* x, size_t count, double* y);

// out[q] = saturated sum over k = 0 .. kRowStride - 1 of rows[q][k] x
// windows[q][k], for q < count.
void Interpolate(tn::E_VectorLevel level, const double* const* rows, const double* const* windows, size_t count,
                 int16_t* out);

}  // namespace sinc_kernels

#endif  // !TN_RESCONV_BUILD
