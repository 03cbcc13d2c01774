// The CLP encoder (see clp_vocoder.h).
#include "codecs/clp_encoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "codecs/clp_basic_ops.h"
#include "codecs/clp_vocoder.h"
#include "codecs/clp_vocoder_common.h"

namespace clp {

namespace {

// The residual filter also reads back into this history, so it must hold at least kOrder samples.
constexpr int kSpeechHistory = 48;
constexpr int kAnalysisLength = kSpeechHistory + kFrameSamples;  // 240
constexpr int kBlocks = 24;
constexpr int kBlockSamples = 8;
// OpenLoopLag reads this far behind the frame, so it must not be smaller than kMaxLag.
constexpr int kWeightedHistory = 142;
constexpr int16_t kGamma = 15500;
// CodeSubframe treats this like any other lag and searches from 140 up to the smaller of 146 and
// kMaxLag.
constexpr int kOpenLoopNone = 143;

// Automatic gain constants.
constexpr int16_t kGainLow = 512, kGainHigh = 2048, kGainDecay = 32512, kGainGrowth = 16512, kLevelWeight = 2048;
// At this shift the gain stops growing altogether, mantissa included.
constexpr int kMaxGainShift = 6;
// Activity tracker constants.
constexpr int kFloorDecay = 13;

// The state of one encoding, owned by the call that encodes.
struct S_EncoderState {
  int16_t speech[kAnalysisLength];  // 48 of history, then the frame
  // block conditioning
  int16_t lastScaled;
  int32_t dcState;  // the DC filter's output, Q15
  int32_t energy;   // of the current frame
  // The gain for a frame is set before its samples are conditioned, so it works from the energy of
  // the frame before.
  int32_t previousEnergy;
  int blockCounter;
  // automatic gain
  int16_t gain;
  int shift;
  int16_t level;
  // activity tracker
  int floor;
  int loudInARow;
  int hangover;
  int hangoverLength;
  bool active;
  // analysis history
  int16_t previousLpc[kOrder + 1];
  int16_t previousLsp[kOrder];
  // Holds quantised values, the only ones a decoder has; predicting from the unquantised set would
  // make the two sides drift apart.
  int16_t previousQuantisedLsf[kOrder];
  bool firstFrame;
  // filter memories
  int16_t weightingMemory[kOrder];
  int16_t synthesisMemory[kOrder];
  int16_t weightedHistory[kWeightedHistory];
  int16_t excitation[kExcitationHistory + kSubframeSamples];

  void Reset() {
    // Allowed only while the members are plain numbers and arrays; a member with a constructor
    // would be destroyed by it.
    std::memset(this, 0, sizeof *this);
    // With shift 4 this is a gain of 16384 x 16 / 32768 = 8, which exactly undoes the division by
    // 8 in ConditionBlock.
    gain = 16384;
    shift = 4;
    level = 1280;
    floor = 3072;
    hangoverLength = 2;
    // 1.0 in Q12 with all other coefficients zero: the flat filter used when the very first
    // analysis fails.
    previousLpc[0] = 4096;
    LsfToLsp(kLsfMean, previousLsp);
    std::memcpy(previousQuantisedLsf, kLsfMean, sizeof previousQuantisedLsf);
    firstFrame = true;
  }
};

// What a frame's coding reports to the tracing and training entries.
struct S_FrameObserver {
  // Either hook may be left empty; EncodeFrame tests each before calling it.
  std::function<void(const int16_t* lsf)> onLsf;
  std::function<void(const S_SubframeTrace&)> onSubframe;
};

// ---- input conditioning, automatic gain, activity ----

void RunAutomaticGain(S_EncoderState& st) {
  const int16_t e = ExtractHigh(st.previousEnergy);
  // A running mean with weights 15/16 and 1/16: level 1280 followed by a silent frame becomes
  // 1200.
  st.level = static_cast<int16_t>((30720 * static_cast<int32_t>(st.level) + kLevelWeight * static_cast<int32_t>(e)) >> 15);
  const int16_t g2 = MultR(st.gain, st.gain);
  // Makes up for the Q15 square of the mantissa and for the power of two. At the reset values g2
  // is 8192 and scale is 2, so the products below reproduce e and st.level unchanged.
  const int scale = 2 * st.shift - 6;
  // The last frame alone would come out too strong, at the reset gain when e exceeds 16384.
  // Halving through the shift reacts at once, without waiting for the smoothed level.
  if (LAdd(LShl(LMult(e, g2), scale), 0x8000) > 0x4000FFFF) {
    --st.shift;
    return;
  }
  const int16_t lambda = ExtractHigh(LAdd(LShl(LMult(st.level, g2), scale), 0x8000));
  if (lambda > kGainHigh) {
    st.gain = MultR(st.gain, kGainDecay);
    // Keeps the mantissa normalised: 16384 decays to 16256, is doubled to 32512, and the shift
    // drops by one, so the total gain falls by 1/128.
    if (st.gain < 16384) {
      st.gain = Shl(st.gain, 1);
      --st.shift;
    }
  } else if (lambda < kGainLow && st.shift < kMaxGainShift) {
    // The factor is about 0.504, half of the wanted growth of 1.008. The other half comes from the
    // larger shift or, if the mantissa fell below 16384, from doubling it: 16384 gives 8256 and
    // then 16512.
    st.gain = MultR(st.gain, kGainGrowth);
    if (st.gain >= 16384)
      ++st.shift;
    else
      st.gain = Shl(st.gain, 1);
  }
}

void ConditionBlock(S_EncoderState& st, const int16_t* in, int16_t* out) {
  for (int n = 0; n < kBlockSamples; ++n) {
    const int16_t scaled = static_cast<int16_t>(in[n] >> 3);
    const int32_t difference = scaled - st.lastScaled;
    st.lastScaled = scaled;
    // A DC-blocking filter: the difference of neighbouring inputs plus 32640/32768 of the previous
    // output. Its state lives on across blocks and frames, so a block boundary causes no jump.
    st.dcState = Saturate32(static_cast<int64_t>(difference) * 32768 + ((static_cast<int64_t>(st.dcState) * 32640) >> 15));
    const int16_t y = Saturate16((static_cast<int64_t>(st.dcState) + 16384) >> 15);
    // Measured before the gain is applied; otherwise the gain control and the activity decision
    // would react to their own output.
    st.energy = LAdd(st.energy, LMult(y, y));
    out[n] = Saturate16(((static_cast<int64_t>(y) * st.gain * (int64_t{1} << st.shift)) + 16384) >> 15);
  }
  if (++st.blockCounter == kBlocks) st.blockCounter = 0;
}

void TrackActivity(S_EncoderState& st) {
  // A logarithmic quietness measure: each halving of the energy adds 512, from 0 for the loudest
  // frame to 7680 when the upper half is zero.
  const int v = 512 * LeadingZeros16(static_cast<uint16_t>(ExtractHigh(st.energy))) - 512;
  // Follows a quieter frame at once, so the floor describes the background and loudness is judged
  // against it.
  if (v > st.floor) st.floor = v;
  if (v > st.floor / 2 && st.floor > 11264) st.floor -= kFloorDecay;
  // With the starting floor of 3072, v must be 1536 or less, which means an upper energy half of
  // at least 2048.
  const bool loud = v < st.floor - 1024;
  st.loudInARow = loud ? st.loudInARow + 1 : 0;
  // A single loud frame counts as active itself but earns no hangover; two in a row do, so a click
  // does not hold the state.
  if (st.loudInARow >= 2) st.hangover = st.hangoverLength;
  if (loud) {
    st.active = true;
  } else if (st.hangover > 0) {
    st.active = true;
    --st.hangover;
  } else {
    st.active = false;
  }
  // The first inactive frame shortens the hangover from two frames to one for the rest of the
  // encoding.
  if (!st.active) st.hangoverLength = 1;
}

// ---- LPC analysis and LSPs ----

// Levinson-Durbin on the 16-bit autocorrelation; false when the recursion
// stops early (the caller keeps the previous coefficients).
bool Levinson(const int16_t r[kOrder + 1], int16_t a[kOrder + 1]) {
  // Silence ends here, so the division by error below never sees a zero start.
  if (r[0] <= 0) return false;
  double c[kOrder + 1] = {1.0};
  double error = r[0];
  for (int i = 1; i <= kOrder; ++i) {
    double numerator = r[i];
    for (int j = 1; j < i; ++j) numerator += c[j] * r[i - j];
    // A reflection coefficient of magnitude 1 or more would give an unstable synthesis filter. The
    // test also catches an error that has shrunk to zero.
    if (std::fabs(numerator) >= error) return false;
    const double k = -numerator / error;
    if (i == 1 && std::fabs(k) >= 32767.0 / 32768.0) return false;
    // A separate array is needed because c[j] and c[i - j] both feed each other's update.
    double next[kOrder + 1];
    for (int j = 1; j < i; ++j) next[j] = c[j] + k * c[i - j];
    for (int j = 1; j < i; ++j) c[j] = next[j];
    c[i] = k;
    error *= 1.0 - k * k;
  }
  // Filled completely before it is copied, so a failure leaves the caller's array untouched.
  int16_t out[kOrder + 1];
  out[0] = 4096;
  for (int i = 1; i <= kOrder; ++i) {
    const double v = std::nearbyint(c[i] * 4096.0);
    // Q12 in 16 bits covers -8 up to just under 8; a coefficient of 8.0 would need 32768.
    if (v > 32767.0 || v < -32768.0) return false;  // does not fit Q12
    out[i] = static_cast<int16_t>(v);
  }
  std::memcpy(a, out, sizeof out);
  return true;
}

void AnalyseLpc(S_EncoderState& st, int16_t a[kOrder + 1]) {
  const int16_t* window = FormulaTables().analysisWindow;
  int16_t x[kAnalysisLength];
  for (int n = 0; n < kAnalysisLength; ++n) x[n] = MultR(st.speech[n], window[n]);
  int64_t r0 = 0;
  // Scales the windowed speech down until its energy fits 32 bits. Each pass divides the samples
  // by 4 and so the energy by about 16; the filter depends only on ratios, so nothing has to be
  // scaled back.
  for (;;) {
    r0 = 0;
    for (int n = 0; n < kAnalysisLength; ++n) r0 += 2 * static_cast<int64_t>(x[n]) * x[n];
    if (r0 <= kMax32) break;
    for (int n = 0; n < kAnalysisLength; ++n) x[n] = static_cast<int16_t>(x[n] >> 2);
  }
  const int norm = Norm32(static_cast<int32_t>(r0));
  int16_t r[kOrder + 1];
  // All lags share the shift taken from r0, which keeps their ratios. A silent frame leaves r[0]
  // at 0, Levinson refuses it, and the previous coefficients are used.
  r[0] = ExtractHigh(static_cast<int32_t>(r0 << norm));
  for (int k = 1; k <= kOrder; ++k) {
    int64_t sum = 0;
    for (int n = k; n < kAnalysisLength; ++n) sum += 2 * static_cast<int64_t>(x[n]) * x[n - k];
    const int64_t scaled = sum << norm;  // |sum| <= r0, so it fits 32 bits
    // One shift does two jobs: 15 bits for the Q15 lag window and 16 to take the upper half.
    r[k] = static_cast<int16_t>((scaled * kLagWindow[k - 1]) >> 31);
  }
  if (Levinson(r, a))
    std::memcpy(st.previousLpc, a, sizeof st.previousLpc);
  else
    std::memcpy(a, st.previousLpc, sizeof st.previousLpc);
}

// Chebyshev form of a sum or difference polynomial (Q12 coefficients) at x (Q15); Q24.
int64_t Chebyshev(int32_t x, const int32_t f[6]) {
  // Clenshaw's recurrence, which needs no cosines: each step forms 2x b1 - b2 plus the next
  // coefficient. The last step uses x instead of 2x and half of f[5], hence the shift by 11.
  int64_t b2 = static_cast<int64_t>(f[0]) << 12;
  int64_t b1 = ((2 * x * b2) >> 15) + (static_cast<int64_t>(f[1]) << 12);
  for (int i = 2; i <= 4; ++i) {
    const int64_t b0 = ((2 * x * b1) >> 15) - b2 + (static_cast<int64_t>(f[i]) << 12);
    b2 = b1;
    b1 = b0;
  }
  return ((x * b1) >> 15) - b2 + (static_cast<int64_t>(f[5]) << 11);
}

// A zero at either end counts as a change, so a root lying exactly on a grid point is not missed.
bool SignChange(int64_t a, int64_t b) { return (a <= 0 && b >= 0) || (a >= 0 && b <= 0); }

// Roots of the sum and difference polynomials on the grid; false when fewer
// than ten are found.
bool LpcToLsp(const int16_t a[kOrder + 1], int16_t lsp[kOrder]) {
  int32_t f1[6], f2[6];
  f1[0] = f2[0] = 4096;
  for (int i = 0; i < 5; ++i) {
    // Subtracting f1[i] here and adding f2[i] below divides out the fixed roots at -1 and +1,
    // leaving five wanted roots in each polynomial.
    f1[i + 1] = a[i + 1] + a[kOrder - i] - f1[i];
    f2[i + 1] = a[i + 1] - a[kOrder - i] + f2[i];
  }
  const int16_t* grid = FormulaTables().rootGrid;
  const int32_t* coef = f1;
  int found = 0;
  int32_t xLow = grid[0];
  int64_t yLow = Chebyshev(xLow, coef);
  for (int j = 1; j < kGridPoints && found < kOrder; ++j) {
    int32_t xHigh = xLow;
    int64_t yHigh = yLow;
    xLow = grid[j];
    yLow = Chebyshev(xLow, coef);
    if (!SignChange(yLow, yHigh)) continue;
    // Four bisections narrow the grid interval to a sixteenth; the straight line through its ends
    // then places the root.
    for (int b = 0; b < 4; ++b) {
      const int32_t xMid = (xLow + xHigh) / 2;
      const int64_t yMid = Chebyshev(xMid, coef);
      if (SignChange(yLow, yMid)) {
        yHigh = yMid;
        xHigh = xMid;
      } else {
        yLow = yMid;
        xLow = xMid;
      }
    }
    int32_t root = xLow;
    // Equal end values would divide by zero; the lower end is then taken as the root.
    if (yHigh != yLow) root = static_cast<int32_t>(xLow - (yLow * (xHigh - xLow)) / (yHigh - yLow));
    lsp[found++] = static_cast<int16_t>(std::clamp(root, -32767, 32767));
    // The roots of the two polynomials alternate for a stable filter, so the search switches
    // polynomial after each root and goes on from there. The value at the new start has to be
    // recomputed for the other polynomial.
    coef = (coef == f1) ? f2 : f1;
    xLow = root;
    yLow = Chebyshev(xLow, coef);
  }
  // On false the output may be partly filled; EncodeFrame overwrites it with the previous LSPs.
  return found == kOrder;
}

// ---- LSF quantisation ----

void QuantiseLsf(S_EncoderState& st, const int16_t lsf[kOrder], int indices[3], int16_t quantised[kOrder]) {
  int32_t weights[kOrder];
  LsfWeights(lsf, weights);
  int32_t target[kOrder];
  for (int i = 0; i < kOrder; ++i) {
    // Predicts from the previous quantised set, because ReconstructLsf has to repeat the same
    // prediction.
    const int16_t prediction = MultR(kLsfPrediction[i], Sub(st.previousQuantisedLsf[i], kLsfMean[i]));
    // The codebooks are compared in units of an eighth: an LSF 20 above its mean with a prediction
    // of 4 gives 8 x 16 = 128.
    target[i] = 8 * (static_cast<int32_t>(lsf[i]) - kLsfMean[i] - prediction);
  }
  indices[0] = SearchLsfCodebook(kLsfCodebook1, target, weights);
  indices[1] = SearchLsfCodebook(kLsfCodebook2, target + 3, weights + 3);
  indices[2] = SearchLsfCodebook4(kLsfCodebook3, target + 6, weights + 6);
  // Rebuilt with the decoder's own routine, so that both sides hold identical LSFs for the next
  // prediction.
  ReconstructLsf(indices[0], indices[1], indices[2], st.previousQuantisedLsf, quantised);
}

// ---- pitch ----

int OpenLoopLag(const int16_t* weighted /* 142 of history, then 192 */) {
  constexpr int kTotal = kWeightedHistory + kFrameSamples;
  int16_t peak = 0;
  for (int n = 0; n < kTotal; ++n) peak = std::max(peak, Abs(weighted[n]));
  if (peak == 0) return kOpenLoopNone;
  // Normalising to the peak lets quiet frames keep precision in the 16-bit correlations.
  const int scale = Norm16(peak);
  int16_t s[kTotal];
  for (int n = 0; n < kTotal; ++n) s[n] = static_cast<int16_t>(weighted[n] * (1 << scale));
  int16_t c[kMaxLag + 2] = {};
  for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
    const int16_t* x = s + kWeightedHistory;
    // 192 products of at most 2^30 stay below 2^38, so after the shift by 8 the sum fits 32 bits
    // without saturating.
    c[lag] = ExtractHigh(DotProduct(x, 1, x - lag, 1, kFrameSamples, -8));
  }
  int current = kOpenLoopNone;
  int recorded = kOpenLoopNone;
  int best = 0;
  // A coarse pass over every second lag; the odd neighbours of its winner are tried afterwards. On
  // equal values the shorter lag is kept.
  int n = 63;
  for (;;) {
    recorded = current;
    int lag = kMinLag;
    for (int l = kMinLag; l <= kMinLag + 2 * (n - 1); l += 2)
      if (c[l] > c[lag]) lag = l;
    int candidate = lag;
    int value = c[lag];
    if (lag > kMinLag) {
      candidate = lag - 1;
      value = c[lag - 1];
    }
    if (c[lag] > value) {
      candidate = lag;
      value = c[lag];
    }
    if (lag < kMaxLag && c[lag + 1] > value) {
      candidate = lag + 1;
      value = c[lag + 1];
    }
    // A later, shorter candidate wins with as little as about 79 per cent of the best correlation.
    // This prefers the true period over its multiples, which correlate almost equally well.
    if (value > (best * 26000) / 32768 && candidate - kMinLag > 3) {
      best = value;
      current = candidate;
      // Restricts the next pass to about half the offset: a candidate 60 above kMinLag gives n =
      // 16, so offsets 0 to 30 are tried. The range shrinks on each round, so the loop ends.
      n = (candidate - kMinLag + 4) / 4;
      continue;
    }
    // A first candidate at the bottom of the range (a pitch above about
    // 420 Hz at 8 kHz) ends the search but is the lag, not "none".
    if (current == kOpenLoopNone && value > 0) return candidate;
    break;
  }
  return recorded;
}

// The nearest table entry; the first of equal distances.
int NearestPitchGain(int gain) {
  int best = 0;
  for (int i = 1; i < kPitchGains; ++i)
    if (std::abs(gain - kPitchGain[i]) < std::abs(gain - kPitchGain[best])) best = i;
  return best;
}

// 8192 <x, y> / <y, y> in Q14, by the normalised division.
int PitchGain(const int16_t* x, const int16_t* y) {
  int64_t xy = 0, yy = 0;
  for (int n = 0; n < kSubframeSamples; ++n) {
    xy += static_cast<int32_t>(x[n]) * y[n];
    yy += static_cast<int32_t>(y[n]) * y[n];
  }
  if (xy <= 0) return 0;
  // Both are halved together, which keeps their ratio.
  while (xy > kMax32 || yy > kMax32) {
    xy >>= 1;
    yy >>= 1;
  }
  // 22937 is 1.4 in Q14, the answer when the quotient cannot be formed or would be too large.
  if (yy == 0) return 22937;
  const int sxy = Norm32(static_cast<int32_t>(xy));
  const int syy = Norm32(static_cast<int32_t>(yy));
  // From a difference of 3 the ratio exceeds 4, and 8192 times that no longer fits 16 bits.
  if (syy - sxy >= 3) return 22937;
  // The extra halving keeps the numerator below the denominator's scale, as Divide expects.
  const int32_t numerator = static_cast<int32_t>((xy << sxy) >> 1);
  const int32_t denominator = ExtractHigh(static_cast<int32_t>(yy << syy));
  const int16_t q = Divide(numerator, denominator);
  // Undoes the two normalisations and the halving. For equal xy and yy, q is about 16384 and s is
  // -1, giving 8192.
  const int s = syy - sxy - 1;
  return s >= 0 ? Shl(q, s) : Shr(q, -s);
}

// ---- subframe coding ----

struct S_SubframeInput {
  const int16_t* a;         // Q12, A(z)
  const int16_t* weighted;  // Q12, A(z / gamma)
  const int16_t* residual;  // 64 samples of A(z) speech
  const int16_t* weightedSpeech;
};

struct S_SubframeResult {
  int lag, fraction, gainIndex;
  uint16_t stageWords[3];
};

void ImpulseResponse(const int16_t aw[kOrder + 1], int16_t h[kSubframeSamples]) {
  // 1.0 in Q14. The convolutions below shift by 15, so their results are half size, which is why
  // PitchGain scales by 8192 and not 16384.
  int16_t impulse[kSubframeSamples] = {16384};
  int16_t memory[kOrder] = {};
  SynthesisFilter(aw, impulse, h, kSubframeSamples, memory);
}

// Runs in a fixed order: target, lag, pitch gain, then the pulse stages, each working on what the
// earlier steps left over. The excitation is built with the shared routines
// BuildAdaptiveExcitation, ScaleAdaptiveExcitation and AddPulseVector, using quantised values
// only, so the history matches the one a decoder builds.
void CodeSubframe(S_EncoderState& st, const S_SubframeInput& in, int subframe, int mode, int openLoop,
                  int previousLag, S_SubframeResult* out) {
  int16_t* current = st.excitation + kExcitationHistory;

  // Target: weighted speech less the zero-input response of 1/A(z/gamma).
  int16_t zeros[kSubframeSamples] = {};
  int16_t zir[kSubframeSamples];
  int16_t memory[kOrder];
  // Works on a copy, as this run with zero input must not advance the real filter memory; that
  // happens at the end with the finished excitation.
  std::memcpy(memory, st.synthesisMemory, sizeof memory);
  SynthesisFilter(in.weighted, zeros, zir, kSubframeSamples, memory);
  int16_t x[kSubframeSamples];
  for (int n = 0; n < kSubframeSamples; ++n) x[n] = Sub(in.weightedSpeech[n], zir[n]);
  int16_t h[kSubframeSamples];
  ImpulseResponse(in.weighted, h);

  // Closed-loop lag: correlations of x with the filtered past excitation;
  // the residual stands in for the subframe itself at lags below 64.
  std::memcpy(current, in.residual, sizeof(int16_t) * kSubframeSamples);
  const int lo = std::max(kMinLag, openLoop - 3);
  const int hi = std::min(kMaxLag, openLoop + 3);
  int64_t corr[kMaxLag + 2] = {};
  int64_t y[kSubframeSamples];
  // Only the first lag needs the full convolution; the loop below derives each following lag from
  // the one before.
  for (int n = 0; n < kSubframeSamples; ++n) {
    int64_t sum = 0;
    for (int k = 0; k <= n; ++k) sum += static_cast<int32_t>(h[k]) * current[n - k - lo];
    y[n] = sum;
  }
  for (int lag = lo; lag <= hi; ++lag) {
    if (lag > lo) {
      const int16_t u = current[-lag];
      // One lag further back delays the filtered signal by a sample and brings in one new oldest
      // sample u. It has to run downwards, since y[n - 1] must still be the value of the previous
      // lag.
      for (int n = kSubframeSamples - 1; n > 0; --n) y[n] = y[n - 1] + static_cast<int64_t>(h[n]) * u;
      y[0] = static_cast<int64_t>(h[0]) * u;
    }
    int64_t c = 0;
    for (int n = 0; n < kSubframeSamples; ++n) c += x[n] * y[n];
    corr[lag] = c >> 15;
  }
  // Subframes 1 and 2 send a difference code: only lags it can carry.
  int first = lo, last = hi;
  if (subframe > 0) {
    // The previous lag came from the same window lo..hi, so the narrowed range always contains at
    // least that lag.
    first = std::max(lo, previousLag - 5);
    last = std::min(hi, previousLag + 5);
  }
  int lag = first;
  for (int l = first + 1; l <= last; ++l)
    if (corr[l] > corr[lag]) lag = l;
  int fraction = 0;
  // At the edges of the window one neighbour has no correlation, so the lag stays whole.
  if (lag > lo && lag < hi) {
    // Brings the integer lag to the scale of the Q15 weights. If both fractions qualify, the
    // second test wins.
    const int64_t atInteger = 32768 * corr[lag];
    const int64_t minus = kFractionDecision[0] * corr[lag - 1] + kFractionDecision[1] * corr[lag] +
                          kFractionDecision[2] * corr[lag + 1];
    const int64_t plus = kFractionDecision[0] * corr[lag + 1] + kFractionDecision[1] * corr[lag] +
                         kFractionDecision[2] * corr[lag - 1];
    if (minus >= atInteger) fraction = -1;
    if (plus > atInteger) fraction = 1;
  }
  // A fraction the 5-bit code cannot carry is dropped before the excitation is built; otherwise
  // the decoder would build a different one.
  if (subframe > 0 && !LagDifferenceRepresentable(lag, fraction, previousLag)) fraction = 0;

  // Adaptive excitation and its gain.
  BuildAdaptiveExcitation(current, lag, fraction);
  int16_t filtered[kSubframeSamples];
  for (int n = 0; n < kSubframeSamples; ++n) {
    int64_t sum = 0;
    for (int k = 0; k <= n; ++k) sum += static_cast<int32_t>(h[k]) * current[n - k];
    filtered[n] = Saturate16((sum + 16384) >> 15);
  }
  const int gainIndex = NearestPitchGain(PitchGain(x, filtered));
  // From here on the table value counts, not the exact gain, so the pulses also correct the
  // quantisation error.
  const int gain = kPitchGain[gainIndex];
  ScaleAdaptiveExcitation(current, gain);

  // Pulse target in the residual domain, with the pitch sharpening undone.
  int16_t t[kSubframeSamples];
  // What the pitch part leaves of the residual is what the pulses have to supply.
  for (int n = 0; n < kSubframeSamples; ++n) t[n] = Sub(in.residual[n], current[n]);
  // Only samples from lag onwards change, and j % lag is always below lag, so each correction
  // reads an unmodified sample. At lag 40, sample 45 loses the gain times sample 5.
  if (lag < kSubframeSamples)
    for (int j = lag; j < kSubframeSamples; ++j) t[j] = Sub(t[j], Saturate16((static_cast<int32_t>(gain) * t[j % lag]) >> 14));

  int16_t r[kOrder];
  {
    int32_t r32[kOrder];
    for (int k = 0; k < kOrder; ++k) {
      int64_t sum = 0;
      // Uses just the first kOrder samples of h, so pulses more than 9 apart are treated as
      // independent.
      for (int i = 0; i + k < kOrder; ++i) sum += static_cast<int32_t>(h[i]) * h[i + k];
      r32[k] = Saturate32(2 * sum);
    }
    // Puts r[0] near full scale. For h with only its first sample of 16384, the doubled square is
    // 2^29, its upper half 8192, the shift 1 and r[0] 16384.
    const int norm = LeadingZeros16(static_cast<uint16_t>(ExtractHigh(r32[0]))) - 1;
    for (int k = 0; k < kOrder; ++k) r[k] = ExtractHigh(LShl(r32[k], norm));
  }
  // The target correlated with the response to a pulse at each position. The stages below choose
  // from it and then subtract what they used.
  int64_t d[kSubframeSamples];
  for (int i = 0; i < kSubframeSamples; ++i) {
    int64_t sum = 0;
    for (int k = 0; k <= std::min(9, kSubframeSamples - 1 - i); ++k) sum += static_cast<int64_t>(t[i + k]) * r[k];
    for (int k = 1; k <= std::min(9, i); ++k) sum += static_cast<int64_t>(t[i - k]) * r[k];
    d[i] = sum;
  }

  for (int stage = 0; stage < mode; ++stage) {
    int set = 0;
    int64_t bestScore = -1;
    for (int i = 0; i < kPulseSets; ++i) {
      int64_t score = 0;
      for (int j = 0; j < 4; ++j) score += std::llabs(d[kPulsePositions[i][j]]) / 2;
      // The greater-or-equal test makes the last of equal sets win, unlike in the other searches
      // here.
      if (score >= bestScore) {
        bestScore = score;
        set = i;
      }
    }
    const uint8_t* p = kPulsePositions[set];
    int signs = 0;
    int64_t correlation = 0;
    for (int j = 0; j < 4; ++j) {
      if (d[p[j]] < 0) signs |= 1 << j;
      correlation += std::llabs(d[p[j]]);
    }
    // Energy of the four pulses together: each contributes r[0], and each pair within 9 samples
    // adds 2 r[distance] for equal signs or subtracts it for opposite ones.
    int64_t energy = 4 * static_cast<int64_t>(r[0]);
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        const int distance = std::abs(p[i] - p[j]);
        if (distance > 9) continue;
        const bool same = ((signs >> i) & 1) == ((signs >> j) & 1);
        energy += (same ? 2 : -2) * static_cast<int64_t>(r[distance]);
      }
    int gainCode = 0;
    // Picks the gain nearest to correlation / energy without dividing. Without a positive energy,
    // code 0 stays.
    if (energy > 0)
      for (int i = 1; i < kPulseGains; ++i)
        if (std::llabs(correlation - kPulseGain[i] * energy) < std::llabs(correlation - kPulseGain[gainCode] * energy))
          gainCode = i;
    // Set from bit 0, gain code from bit 6, signs from bit 12: set 5, gain code 3 and only the
    // second pulse negative give 5 + 192 + 8192 = 8389.
    const uint16_t word = static_cast<uint16_t>(set | (gainCode << 6) | (signs << 12));
    out->stageWords[stage] = word;
    AddPulseVector(current, word, lag, gain);
    for (int j = 0; j < 4; ++j) {
      const int64_t g = ((signs >> j) & 1) ? -kPulseGain[gainCode] : kPulseGain[gainCode];
      // Removes each pulse's share from d, so that the next stage sees only the remaining error.
      for (int k = std::max(0, p[j] - 9); k <= std::min(kSubframeSamples - 1, p[j] + 9); ++k)
        d[k] -= g * r[std::abs(k - p[j])];
    }
  }

  // The excitation through 1/A(z/gamma) keeps the memory of the next zero-input response.
  int16_t scratch[kSubframeSamples];
  SynthesisFilter(in.weighted, current, scratch, kSubframeSamples, st.synthesisMemory);
  std::memmove(st.excitation, st.excitation + kSubframeSamples, sizeof(int16_t) * kExcitationHistory);
  out->lag = lag;
  out->fraction = fraction;
  out->gainIndex = gainIndex;
}

// Multiplies coefficient i by the i-th power of gamma, about 0.473: the factors are 15500, then
// 7332, and so on in Q15.
void WeightCoefficients(const int16_t a[kOrder + 1], int16_t aw[kOrder + 1]) {
  aw[0] = a[0];
  int16_t power = kGamma;
  for (int i = 1; i <= kOrder; ++i) {
    aw[i] = MultR(a[i], power);
    power = MultR(power, kGamma);
  }
}

// Codes the 192 samples into `frame` (8 + 6 x mode bytes).
void EncodeFrame(S_EncoderState& st, const int16_t* samples, int mode, uint8_t* frame, const S_FrameObserver* observer) {
  S_SubframeTrace trace{};
  // Uses the activity and energy left by the previous frame, so it has to come before both are
  // renewed below.
  if (st.active) RunAutomaticGain(st);
  trace.gain = st.gain;
  trace.shift = st.shift;
  st.energy = 0;
  for (int b = 0; b < kBlocks; ++b)
    ConditionBlock(st, samples + b * kBlockSamples, st.speech + kSpeechHistory + b * kBlockSamples);
  TrackActivity(st);
  st.previousEnergy = st.energy;
  trace.active = st.active;

  int16_t a[kOrder + 1], lsp[kOrder], lsf[kOrder];
  AnalyseLpc(st, a);
  if (LpcToLsp(a, lsp))
    std::memcpy(st.previousLsp, lsp, sizeof lsp);
  else
    std::memcpy(lsp, st.previousLsp, sizeof lsp);
  LspToLsf(lsp, lsf);
  if (observer && observer->onLsf) observer->onLsf(lsf);

  int indices[3];
  int16_t quantised[kOrder];
  QuantiseLsf(st, lsf, indices, quantised);

  // Per subframe: coefficients, residual and weighted speech of the whole frame.
  int16_t aq[kSubframes][kOrder + 1], aw[kSubframes][kOrder + 1];
  int16_t residual[kFrameSamples];
  int16_t weighted[kWeightedHistory + kFrameSamples];
  // History and frame are placed in one array so that the lag search can step back across the
  // frame start.
  std::memcpy(weighted, st.weightedHistory, sizeof st.weightedHistory);
  for (int s = 0; s < kSubframes; ++s) {
    int16_t sub[kOrder], subLsp[kOrder];
    // The first frame has no real predecessor to interpolate from; the decoder makes the same
    // exception.
    if (st.firstFrame)
      std::memcpy(sub, quantised, sizeof sub);
    else
      InterpolateLsf(st.previousQuantisedLsf, quantised, s, sub);
    LsfToLsp(sub, subLsp);
    LspToLpc(subLsp, aq[s]);
    WeightCoefficients(aq[s], aw[s]);
    const int16_t* speech = st.speech + kSpeechHistory + s * kSubframeSamples;
    int16_t* e = residual + s * kSubframeSamples;
    for (int n = 0; n < kSubframeSamples; ++n) {
      int64_t sum = 0;
      // The first subframe reads up to kOrder samples before the frame, which is why st.speech
      // keeps history in front.
      for (int i = 0; i <= kOrder; ++i) sum += static_cast<int32_t>(aq[s][i]) * speech[n - i];
      e[n] = Saturate16((sum + 2048) >> 12);
    }
    SynthesisFilter(aw[s], e, weighted + kWeightedHistory + s * kSubframeSamples, kSubframeSamples, st.weightingMemory);
  }
  // Needs the weighted speech of all three subframes, hence a second loop for the coding.
  const int openLoop = OpenLoopLag(weighted);

  uint16_t w[kMaxFrameWords] = {};
  int previousLag = 0;
  for (int s = 0; s < kSubframes; ++s) {
    S_SubframeInput in{aq[s], aw[s], residual + s * kSubframeSamples, weighted + kWeightedHistory + s * kSubframeSamples};
    S_SubframeResult result{};
    CodeSubframe(st, in, s, mode, openLoop, previousLag, &result);
    if (s == 0) {
      // Coded bit 0, fraction in bits 1-2, lag offset from bit 3: a lag 20 above kMinLag adds 160.
      w[0] = static_cast<uint16_t>(w[0] | (CodeFromFraction(result.fraction) << 1) | ((result.lag - kMinLag) << 3));
    } else {
      const int code = LagDifferenceCode(result.lag, result.fraction, previousLag);
      if (s == 1)
        w[0] = static_cast<uint16_t>(w[0] | (code << 10));
      else
        w[2] = static_cast<uint16_t>(w[2] | (code << 8));
    }
    w[3] = static_cast<uint16_t>(w[3] | (result.gainIndex << (5 * s)));
    for (int k = 0; k < mode; ++k) w[4 + 3 * k + s] = result.stageWords[k];
    previousLag = result.lag;
    if (observer && observer->onSubframe) {
      trace.openLoopLag = openLoop;
      trace.lag = result.lag;
      trace.fraction = result.fraction;
      trace.gainIndex = result.gainIndex;
      observer->onSubframe(trace);
    }
  }
  w[1] = static_cast<uint16_t>(indices[0] | (indices[1] << 8));
  // Merged with OR, since the lag code of subframe 2 is already in the upper byte.
  w[2] = static_cast<uint16_t>(w[2] | indices[2]);

  // Replaced only now, because the interpolation above needed the old set.
  std::memcpy(st.previousQuantisedLsf, quantised, sizeof quantised);
  std::memmove(st.speech, st.speech + kFrameSamples, sizeof(int16_t) * kSpeechHistory);
  std::memcpy(st.weightedHistory, weighted + kFrameSamples, sizeof st.weightedHistory);
  st.firstFrame = false;
  // Bit 0 tells the decoder that the frame is coded; the unused top bits of this word and of words
  // 2 and 3 are cleared.
  w[0] = static_cast<uint16_t>((w[0] | 1) & 0x7FFF);
  w[2] &= 0x1FFF;
  w[3] &= 0x7FFF;
  WriteFrameWords(w, 4 + 3 * mode, frame);
}

// Codes every whole frame, handing each to `sink`; false when the sink fails.
bool EncodeAll(const int16_t* samples, size_t count, int mode, const std::function<bool(const uint8_t*, int)>& sink,
               const S_FrameObserver* observer) {
  S_EncoderState state;
  state.Reset();
  const int bytes = FrameBytes(mode);
  uint8_t frame[2 * kMaxFrameWords];
  // Samples after the last whole frame are dropped: 500 samples give two frames and leave 116
  // uncoded.
  for (size_t f = 0; f < count / kFrameSamples; ++f) {
    EncodeFrame(state, samples + f * kFrameSamples, mode, frame, observer);
    if (!sink(frame, bytes)) return false;
  }
  return true;
}

}  // namespace

void LsfWeights(const int16_t lsf[kOrder], int32_t weights[kOrder]) {
  for (int i = 0; i < kOrder; ++i) {
    // A gap of at least 1 avoids a division by zero, and keeps LSFs that are out of order from
    // giving a negative weight.
    const int left = std::max(1, lsf[i] - (i ? lsf[i - 1] : 0));
    const int right = std::max(1, (i + 1 < kOrder ? lsf[i + 1] : 16384) - lsf[i]);
    // Close neighbours weigh more, as they mark a sharp resonance: gaps of 256 and 512 give 256 +
    // 128 = 384.
    weights[i] = std::max(1, 65536 / left + 65536 / right);
  }
}

namespace {
template <int D>
int SearchCodebook(const int16_t (*codebook)[D], const int32_t* target, const int32_t* weights) {
  int best = 0;
  int64_t bestDistance = INT64_MAX;
  for (int i = 0; i < kLsfCodebookSize; ++i) {
    int64_t distance = 0;
    for (int j = 0; j < D; ++j) {
      const int64_t e = target[j] - codebook[i][j];
      // The shift makes differences of up to 3 count as zero. On equal distances the first entry
      // is kept.
      distance += weights[j] * ((e * e) >> 4);
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}
}  // namespace

int SearchLsfCodebook(const int16_t (*codebook)[3], const int32_t* target, const int32_t* weights) {
  return SearchCodebook<3>(codebook, target, weights);
}
int SearchLsfCodebook4(const int16_t (*codebook)[4], const int32_t* target, const int32_t* weights) {
  return SearchCodebook<4>(codebook, target, weights);
}

// Returns one unquantised set per whole frame. The mode does not matter, as the LSFs never depend
// on the pulse coding, and the coded bytes are discarded.
std::vector<LsfSet> AnalyseLsfs(const int16_t* samples, size_t count) {
  std::vector<LsfSet> out;
  S_FrameObserver observer;
  observer.onLsf = [&](const int16_t* lsf) {
    LsfSet set;
    std::copy(lsf, lsf + kOrder, set.begin());
    out.push_back(set);
  };
  EncodeAll(samples, count, 1, [](const uint8_t*, int) { return true; }, &observer);
  return out;
}

std::vector<S_SubframeTrace> TraceEncoder(const int16_t* samples, size_t count, int mode) {
  std::vector<S_SubframeTrace> out;
  S_FrameObserver observer;
  observer.onSubframe = [&](const S_SubframeTrace& t) { out.push_back(t); };
  // An unsupported mode gives an empty list; otherwise there are three entries per whole frame.
  if (FrameBytes(mode)) EncodeAll(samples, count, mode, [](const uint8_t*, int) { return true; }, &observer);
  return out;
}

}  // namespace clp

using namespace clp;

int ClpEncodeFrames(const int16_t* samples, size_t count, int mode, std::vector<uint8_t>* frames) {
  // Null samples are accepted for less than one frame, since none are read; the call then succeeds
  // with an empty result. A refused call leaves the vector as it was.
  if (!frames || !FrameBytes(mode) || (count >= kFrameSamples && !samples)) return 0;
  frames->clear();
  frames->reserve(count / kFrameSamples * static_cast<size_t>(FrameBytes(mode)));
  EncodeAll(samples, count, mode,
            [&](const uint8_t* frame, int bytes) {
              frames->insert(frames->end(), frame, frame + bytes);
              return true;
            },
            nullptr);
  return 1;
}

int ClpEncodeToFile(const int16_t* samples, uint32_t count, int mode, const char* path) {
  if (!FrameBytes(mode) || !path || (count >= kFrameSamples && !samples)) return 0;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return 0;
  const bool ok = EncodeAll(samples, count, mode,
                            [&](const uint8_t* frame, int bytes) {
                              return std::fwrite(frame, 1, static_cast<size_t>(bytes), file) == static_cast<size_t>(bytes);
                            },
                            nullptr);
  // Buffered frames can still fail to reach the file when it is closed.
  struct stat info;
  // Asked before the close, as the descriptor is gone afterwards.
  const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
  const bool closed = std::fclose(file) == 0;
  if (ok && closed) return 1;
  // A failed encoding leaves no truncated file behind.
  if (regular) std::remove(path);  // never a device or pipe the caller named
  return 0;
}
