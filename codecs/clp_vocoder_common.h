#pragma once
// Building blocks that the CLP encoder and decoder share: the frame layout,
// LSF reconstruction and interpolation, the LSF / LSP / LPC conversions, the
// adaptive excitation and the pulse vector.
#include <cstddef>
#include <cstdint>

#include "codecs/clp_tables.h"

namespace clp {

constexpr int kFrameSamples = 192;
constexpr int kSubframeSamples = 64;
constexpr int kSubframes = 3;
constexpr int kExcitationHistory = 158;  // the longest lag (142) plus the fractional filter's reach
constexpr int kMinLag = 16;
constexpr int kMaxLag = 142;
constexpr int kMinLsfDistance = 205;
constexpr int kMaxFrameWords = 4 + 3 * 3;

// Bytes of one frame of the mode (1..3 pulse stages), 0 for another mode.
inline int FrameBytes(int mode) { return mode >= 1 && mode <= 3 ? 8 + 6 * mode : 0; }

// Little-endian words of a frame.
void ReadFrameWords(const uint8_t* bytes, int words, uint16_t* out);
void WriteFrameWords(const uint16_t* words, int count, uint8_t* out);

// Lag fraction in thirds: -1, 0, +1. Codes of subframe 0 (word 0 bits 1-2).
int FractionFromCode(int code);
int CodeFromFraction(int fraction);
// The difference code of subframes 1 and 2, and its decoding against the
// previous subframe's integer lag (the lag is not yet limited here).
int LagDifferenceCode(int lag, int fraction, int previousLag);
void DecodeLagDifference(int code, int previousLag, int* lag, int* fraction);
// The encoder writes only differences whose code gives them back.
bool LagDifferenceRepresentable(int lag, int fraction, int previousLag);
// Lags out of 16..142 (only corrupt frames carry them) would address
// excitation that does not exist: they are held to the range.
int LimitLag(int lag);

// Quantised LSFs of a frame from its codebook indices and the previous
// frame's quantised LSFs: prediction, one ordering pass, spread of 205.
void ReconstructLsf(int index1, int index2, int index3, const int16_t previous[kOrder], int16_t out[kOrder]);
// One exchange pass over neighbours, then LSF 0 at least 205 and each next
// at least 205 above the one before.
void OrderAndSpreadLsf(int16_t lsf[kOrder]);
// LSFs of subframe 0..2 from the previous and the current frame's sets.
void InterpolateLsf(const int16_t previous[kOrder], const int16_t current[kOrder], int subframe,
                    int16_t out[kOrder]);
void LsfToLsp(const int16_t lsf[kOrder], int16_t lsp[kOrder]);
void LspToLsf(const int16_t lsp[kOrder], int16_t lsf[kOrder]);
// Q12 coefficients a[0..10], a[0] = 4096, of A(z) = sum a_i z^-i.
void LspToLpc(const int16_t lsp[kOrder], int16_t a[kOrder + 1]);

// Builds the adaptive excitation of one subframe at `current` (the 158
// samples before it are the history) and scales it by the pitch gain (Q14).
void BuildAdaptiveExcitation(int16_t* current, int lag, int fraction);
void ScaleAdaptiveExcitation(int16_t* current, int gainQ14);
// The four signed pulses of a stage word, sharpened by the pitch for lags
// below 64 (from the first lag period only), into `vector` (64 values).
void MakePulseVector(uint16_t stageWord, int lag, int gainQ14, int16_t vector[kSubframeSamples]);
// Adds the stage's pulse vector to the excitation (saturating).
void AddPulseVector(int16_t* current, uint16_t stageWord, int lag, int gainQ14);

// y = x filtered by 1/A(z) with Q12 coefficients; `memory` holds the last
// 10 outputs (memory[9] the newest) and is updated. x and y may be the same.
void SynthesisFilter(const int16_t a[kOrder + 1], const int16_t* x, int16_t* y, int n, int16_t memory[kOrder]);

}  // namespace clp
