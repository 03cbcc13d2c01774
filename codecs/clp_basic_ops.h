#pragma once
// Saturating 16/32-bit fixed-point arithmetic of the CLP vocoder.
//
// 32-bit results saturate to 0x80000000 and 0x7FFFFFFE (never 0x7FFFFFFF).
// Every saturation sets the overflow flag. The flag is the calling thread's
// own: a coding runs on one thread from start to end, so codings on other
// threads never touch it, and no coding reads it back. Numerical overflow
// never stops the vocoder; only the two cases the chip tools always reported
// are printed to standard output ("Shift Overflow %d", the "rDiv : ..."
// messages).
#include <cstdint>

namespace clp {

constexpr int32_t kMax32 = 0x7FFFFFFE;
constexpr int32_t kMin32 = INT32_MIN;

// The calling thread's overflow flag.
bool Overflow();
void ClearOverflow();
void SetOverflow();

// Clamps an exact value into the 16- or 32-bit range (setting the flag when it had to).
int16_t Saturate16(int64_t value);
int32_t Saturate32(int64_t value);

int16_t Add(int16_t a, int16_t b);
int16_t Sub(int16_t a, int16_t b);
int32_t LAdd(int32_t a, int32_t b);
int32_t LSub(int32_t a, int32_t b);

// 32-bit shifts: n > 0 shifts left (saturating), n < 0 right. A right shift
// clears the lowest bit of its result. A shift by more than 15 or less than
// -16 prints "Shift Overflow %d" and is done anyway.
int32_t LShl(int32_t x, int n);
int32_t LShr(int32_t x, int n);
// 16-bit shifts, saturating to the 16-bit range.
int16_t Shl(int16_t x, int n);
int16_t Shr(int16_t x, int n);

// 16 x 16 -> 32, doubled: -32768 * -32768 gives 0x7FFFFFFE.
int32_t LMult(int16_t a, int16_t b);
// (a * b + 0x4000) >> 15, saturated.
int16_t MultR(int16_t a, int16_t b);
int16_t Abs(int16_t a);     // -32768 gives 32767
int16_t Negate(int16_t a);  // -32768 gives 32767
int16_t ExtractHigh(int32_t x);
int16_t Round(int32_t x);  // upper half of x + 0x8000, saturated

// Leading zero bits of the value taken as unsigned (16 for 0, resp. 32).
int LeadingZeros16(uint16_t x);
int LeadingZeros32(uint32_t x);
// Left shifts that bring a nonzero value's top bit to bit 14 (16-bit) or
// bit 30 (32-bit); 0 for 0.
int Norm16(int16_t x);
int Norm32(int32_t x);

// Sum of a[i * strideA] * b[i * strideB] for i < n, accumulated exactly,
// multiplied by 2^scale (divided for a negative scale, rounding down) and
// then saturated to 32 bits.
int32_t DotProduct(const int16_t* a, int strideA, const int16_t* b, int strideB, int n, int scale);

// Q15 quotient of (numerator / 2^16) by denominator, for a non-negative
// numerator and a positive denominator (a 32-bit numerator normalised to bit
// 29 over a 16-bit one normalised to bit 14 gives 0.25..1), found by
// a 14-step binary search (start 16384, step 8192 halving): the numerator
// halved is compared with denominator x quotient. A negative argument prints
// "rDiv : Negative Argument" and gives 0; a zero denominator prints
// "rDiv : Zero Denominator" and gives 32767.
int16_t Divide(int32_t numerator, int32_t denominator);

// Index of the largest / smallest of v[i * stride], i < n; the first of equal
// ones. 0 for n <= 0.
int ArgMax(const int16_t* v, int stride, int n);
int ArgMin(const int16_t* v, int stride, int n);

}  // namespace clp
