/*
 * Holds the arithmetic that turns frame fields into a spectral envelope and an excitation. On the
 * envelope side, LSFs are rebuilt from indices, interpolated per subframe, and converted to LSPs
 * and then to filter coefficients. On the excitation side, the pitch part is built from past
 * samples and scaled before pulses are added, and SynthesisFilter turns an excitation into output.
 * The functions keep no state of their own: history and filter memory belong to the caller.
 */
#include "codecs/clp_vocoder_common.h"

#include <algorithm>
#include <cstring>

#include "codecs/clp_basic_ops.h"

namespace clp {

void ReadFrameWords(const uint8_t* bytes, int words, uint16_t* out) {
  for (int i = 0; i < words; ++i) out[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

void WriteFrameWords(const uint16_t* words, int count, uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    out[2 * i] = static_cast<uint8_t>(words[i]);
    out[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
}

// Code 2 is never written; it is read as "no fraction".
int FractionFromCode(int code) { return code == 1 ? 1 : code == 3 ? -1 : 0; }
int CodeFromFraction(int fraction) { return fraction > 0 ? 1 : fraction < 0 ? 3 : 0; }

// Counts the lag change in thirds of a sample, offset by 16. From lag 48 to 50 with fraction -1
// this is 6 - 1 + 16 = 21. Larger changes wrap in the mask, so LagDifferenceRepresentable has to
// be asked first.
int LagDifferenceCode(int lag, int fraction, int previousLag) {
  return (3 * (lag - previousLag) + fraction + 16) & 31;
}

// A remainder of two thirds becomes the next whole lag with the opposite fraction. Code 21 after
// lag 48 gives d = 5, first 49 and 2, then 50 and -1.
void DecodeLagDifference(int code, int previousLag, int* lag, int* fraction) {
  const int d = (code & 31) - 16;
  int l = previousLag + d / 3;  // truncated toward zero
  int f = d % 3;                // the sign of d
  if (f == 2) {
    f = -1;
    ++l;
  } else if (f == -2) {
    f = 1;
    --l;
  }
  *lag = l;
  *fraction = f;
}

bool LagDifferenceRepresentable(int lag, int fraction, int previousLag) {
  const int d = 3 * (lag - previousLag) + fraction;
  return d >= -16 && d <= 15;
}

int LimitLag(int lag) { return std::clamp(lag, kMinLag, kMaxLag); }

void ReconstructLsf(int index1, int index2, int index3, const int16_t previous[kOrder], int16_t out[kOrder]) {
  int16_t q[kOrder];
  for (int i = 0; i < 3; ++i) q[i] = static_cast<int16_t>(kLsfCodebook1[index1 & 255][i] >> 3);
  for (int i = 0; i < 3; ++i) q[3 + i] = static_cast<int16_t>(kLsfCodebook2[index2 & 255][i] >> 3);
  for (int i = 0; i < 4; ++i) q[6 + i] = static_cast<int16_t>(kLsfCodebook3[index3 & 255][i] >> 3);
  for (int i = 0; i < kOrder; ++i)
    out[i] = Add(Add(q[i], kLsfMean[i]), MultR(kLsfPrediction[i], Sub(previous[i], kLsfMean[i])));
  OrderAndSpreadLsf(out);
}

// The single pass may leave the set unsorted, but the spread then forces the order: 300, 200, 100
// becomes 200, 100, 300 and then 205, 410, 615.
void OrderAndSpreadLsf(int16_t lsf[kOrder]) {
  for (int i = 0; i < kOrder - 1; ++i)
    if (lsf[i + 1] < lsf[i]) std::swap(lsf[i], lsf[i + 1]);
  if (lsf[0] < kMinLsfDistance) lsf[0] = kMinLsfDistance;
  for (int i = 1; i < kOrder; ++i) {
    const int16_t least = Add(lsf[i - 1], kMinLsfDistance);
    if (lsf[i] < least) lsf[i] = least;
  }
}

void InterpolateLsf(const int16_t previous[kOrder], const int16_t current[kOrder], int subframe,
                    int16_t out[kOrder]) {
  const int16_t w = kInterpolationWeight[subframe];
  // Taken from 32767, not 32768, so that it fits 16 bits even for a weight of 0.
  const int16_t rest = static_cast<int16_t>(32767 - w);
  for (int i = 0; i < kOrder; ++i) out[i] = Add(MultR(previous[i], w), MultR(current[i], rest));
}

void LsfToLsp(const int16_t lsf[kOrder], int16_t lsp[kOrder]) {
  const int16_t* c = FormulaTables().cosine;
  for (int i = 0; i < kOrder; ++i) {
    // The spread may push the top LSF past pi; the table ends there.
    const int v = std::clamp<int>(lsf[i], 0, 16383);
    // For v = 300 this is entry 1 plus 44/256 of the step to entry 2. The clamp keeps k at 63 or
    // below, so k + 1 stays inside the table.
    const int k = v >> 8;
    const int f = v & 255;
    lsp[i] = static_cast<int16_t>(c[k] + (((c[k + 1] - c[k]) * f) >> 8));
  }
}

// Expects the LSPs in falling order: k only moves down while i runs from the last LSP to the
// first, so one walk through the table serves them all.
void LspToLsf(const int16_t lsp[kOrder], int16_t lsf[kOrder]) {
  const S_FormulaTables& t = FormulaTables();
  int k = 63;
  for (int i = kOrder - 1; i >= 0; --i) {
    while (k > 0 && t.cosine[k] < lsp[i]) --k;
    // Difference and slope are both negative within a step, so the offset is positive. A value
    // halfway between two entries adds 128.
    const int32_t product = (static_cast<int32_t>(lsp[i]) - t.cosine[k]) * t.slope[k];
    lsf[i] = Saturate16(256 * k + ((static_cast<int64_t>(product) + 2048) >> 12));
  }
}

namespace {

// Coefficients 0..5 of the product of (1 - 2 q z^-1 + z^-2) over every other
// LSP (from lsp[0]), in Q24.
void LspPolynomial(const int16_t* lsp, int32_t f[6]) {
  f[0] = 1 << 24;
  f[1] = -static_cast<int32_t>(lsp[0]) * 1024;
  for (int i = 2; i <= 5; ++i) {
    const int64_t q2 = 2 * static_cast<int64_t>(lsp[2 * (i - 1)]);
    // The product so far is symmetric, so its coefficient i equals coefficient i - 2, hence the
    // doubling.
    f[i] = Saturate32(2 * static_cast<int64_t>(f[i - 2]) - ((q2 * f[i - 1]) >> 15));
    // Runs downwards so that f[j - 1] and f[j - 2] still belong to the product without the new
    // factor; f[1] is updated last for the same reason.
    for (int j = i - 1; j > 1; --j) f[j] = Saturate32(static_cast<int64_t>(f[j]) + f[j - 2] - ((q2 * f[j - 1]) >> 15));
    f[1] = Saturate32(static_cast<int64_t>(f[1]) - static_cast<int64_t>(lsp[2 * (i - 1)]) * 1024);
  }
}

}  // namespace

void LspToLpc(const int16_t lsp[kOrder], int16_t a[kOrder + 1]) {
  int32_t f1[6], f2[6];
  LspPolynomial(lsp, f1);
  LspPolynomial(lsp + 1, f2);
  // Multiplies f1 by (1 + z^-1) and f2 by (1 - z^-1) in place, from the top down so that each step
  // reads the old lower coefficient.
  for (int i = 5; i >= 1; --i) {
    f1[i] = LAdd(f1[i], f1[i - 1]);
    f2[i] = LSub(f2[i], f2[i - 1]);
  }
  a[0] = 4096;
  for (int i = 1; i <= 5; ++i) {
    // The shift of 13 goes from Q24 to Q12 and halves the sum. f1 is now symmetric and f2
    // antisymmetric, so their difference gives the mirrored coefficient.
    a[i] = Saturate16((static_cast<int64_t>(f1[i]) + f2[i] + 4096) >> 13);
    a[kOrder + 1 - i] = Saturate16((static_cast<int64_t>(f1[i]) - f2[i] + 4096) >> 13);
  }
}

// For lags below 64 the later samples are copied from ones written earlier in this call, so the
// order matters and the gain may be applied only after the whole subframe is built.
void BuildAdaptiveExcitation(int16_t* current, int lag, int fraction) {
  for (int n = 0; n < kSubframeSamples; ++n) {
    if (fraction == 0) {
      current[n] = current[n - lag];
      continue;
    }
    // The taps reach from n - lag - 15 to n - lag + 15. At lag 16 the newest is n - 1, just
    // written; at lag 142 the oldest is 157 samples before the subframe.
    const int16_t* x = current + n - lag - 15;
    int64_t sum = 0;
    for (int j = 0; j < kFractionTaps; ++j)
      sum += static_cast<int32_t>(x[j]) * kFractionFilter[fraction > 0 ? j : kFractionTaps - 1 - j];
    current[n] = Saturate16((sum + 16384) >> 15);
  }
}

void ScaleAdaptiveExcitation(int16_t* current, int gainQ14) {
  for (int n = 0; n < kSubframeSamples; ++n) current[n] = Saturate16((static_cast<int32_t>(current[n]) * gainQ14) >> 14);
}

void MakePulseVector(uint16_t stageWord, int lag, int gainQ14, int16_t vector[kSubframeSamples]) {
  std::memset(vector, 0, sizeof(int16_t) * kSubframeSamples);
  const int16_t g = kPulseGain[(stageWord >> 6) & 63];
  const uint8_t* positions = kPulsePositions[stageWord & 63];
  for (int j = 0; j < 4; ++j) {
    const int16_t amplitude = ((stageWord >> (12 + j)) & 1) ? static_cast<int16_t>(-g) : g;
    // Added rather than stored, since pulses may share a position.
    vector[positions[j]] = Add(vector[positions[j]], amplitude);
  }
  if (lag >= kSubframeSamples || lag <= 0) return;
  int16_t first[kSubframeSamples];
  // Repeats are taken from this copy, so each has the gain applied once. With lag 20 and gain
  // 8192, a pulse of 100 at 5 adds 50 at both 25 and 45.
  std::memcpy(first, vector, sizeof(int16_t) * static_cast<size_t>(lag));
  for (int p = 0; p < lag; ++p) {
    if (first[p] == 0) continue;
    const int16_t repeat = Saturate16((static_cast<int32_t>(gainQ14) * first[p]) >> 14);
    for (int q = p + lag; q < kSubframeSamples; q += lag) vector[q] = Add(vector[q], repeat);
  }
}

void AddPulseVector(int16_t* current, uint16_t stageWord, int lag, int gainQ14) {
  int16_t v[kSubframeSamples];
  MakePulseVector(stageWord, lag, gainQ14, v);
  for (int n = 0; n < kSubframeSamples; ++n) current[n] = Add(current[n], v[n]);
}

void SynthesisFilter(const int16_t a[kOrder + 1], const int16_t* x, int16_t* y, int n, int16_t memory[kOrder]) {
  int16_t past[kOrder];
  std::memcpy(past, memory, sizeof past);  // past[9] is y[-1]
  for (int i = 0; i < n; ++i) {
    int64_t acc = static_cast<int64_t>(a[0]) * x[i];
    for (int k = 1; k <= kOrder; ++k) acc -= static_cast<int64_t>(a[k]) * past[kOrder - k];
    // The saturated value is also what feeds back, so the memory matches the samples handed out.
    const int16_t out = Saturate16((acc + 2048) >> 12);
    std::memmove(past, past + 1, sizeof(int16_t) * (kOrder - 1));
    past[kOrder - 1] = out;
    y[i] = out;
  }
  std::memcpy(memory, past, sizeof past);
}

}  // namespace clp
