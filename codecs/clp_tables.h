#pragma once
// Tables of the CLP vocoder (Q15 unless stated). Those given by a formula are
// computed from it once, on first use; the others are the chip tools' values.
#include <cstdint>

namespace clp {

constexpr int kOrder = 10;
constexpr int kWindowLength = 240;
constexpr int kCosineEntries = 65;
constexpr int kGridPoints = 61;
constexpr int kFractionTaps = 31;
constexpr int kPitchGains = 32;
constexpr int kPulseSets = 64;
constexpr int kPulseGains = 64;
constexpr int kLsfCodebookSize = 256;

struct S_FormulaTables {
  // floor(32767 (0.54 - 0.46 cos(2 pi n / 399))) for n < 200, then
  // floor(32767 cos(2 pi (n - 200) / 159)).
  int16_t analysisWindow[kWindowLength];
  // round(32768 cos(k pi / 64)), c[0] = 32767: LSF (16384 = pi) to LSP.
  int16_t cosine[kCosineEntries];
  // round(2^20 / (c[k + 1] - c[k])), with c[0] taken as 32768: LSP to LSF.
  int16_t slope[kCosineEntries - 1];
  // trunc(32768 cos(k pi / 60)), ends +-32760: the grid of the root search.
  int16_t rootGrid[kGridPoints];
};
const S_FormulaTables& FormulaTables();

extern const int16_t kLagWindow[kOrder];          // lags 1-10 of the autocorrelation
extern const int16_t kLsfMean[kOrder];            // LSF units, 16384 = pi
extern const int16_t kLsfPrediction[kOrder];      // weight of the previous frame's residual
extern const int16_t kInterpolationWeight[3];     // previous frame's share in subframes 0-2
extern const int16_t kFractionFilter[kFractionTaps];  // forwards for +1/3, backwards for -1/3
extern const int16_t kFractionDecision[3];
extern const int16_t kPitchGain[kPitchGains];     // Q14
extern const uint8_t kPulsePositions[kPulseSets][4];
extern const int16_t kPulseGain[kPulseGains];     // excitation units

// Split vector quantiser of the LSF prediction residual, in 1/8 LSF units:
// LSFs 0-2, 3-5 and 6-9.
extern const int16_t kLsfCodebook1[kLsfCodebookSize][3];
extern const int16_t kLsfCodebook2[kLsfCodebookSize][3];
extern const int16_t kLsfCodebook3[kLsfCodebookSize][4];

}  // namespace clp
