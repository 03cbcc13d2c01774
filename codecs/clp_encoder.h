#pragma once
// Inner parts of the CLP encoder that its tests and the codebook trainer
// reach (the coding entries are in clp_vocoder.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/clp_tables.h"

namespace clp {

using LsfSet = std::array<int16_t, kOrder>;

// Weights of the LSF quantiser's distance, 1 / (distance to the left
// neighbour) + 1 / (distance to the right one), with 0 and 16384 at the ends,
// scaled by 2^16 and never zero.
void LsfWeights(const int16_t lsf[kOrder], int32_t weights[kOrder]);

// Index of the nearest codebook vector to `target` (1/8 LSF units, `dimension`
// values) under the weights; the first of equal distances.
int SearchLsfCodebook(const int16_t (*codebook)[3], const int32_t* target, const int32_t* weights);
int SearchLsfCodebook4(const int16_t (*codebook)[4], const int32_t* target, const int32_t* weights);

// Runs the encoder over the samples (resetting its state) and returns the
// unquantised LSFs that its analysis found for each frame.
std::vector<LsfSet> AnalyseLsfs(const int16_t* samples, size_t count);

// What the encoder decided for one subframe (for the tests).
struct S_SubframeTrace {
  int openLoopLag;
  int lag, fraction, gainIndex;
  bool active;   // the activity tracker after the frame's blocks
  int gain, shift;  // automatic gain at the start of the frame
};
// Runs the encoder like ClpEncodeFrames and records every subframe.
std::vector<S_SubframeTrace> TraceEncoder(const int16_t* samples, size_t count, int mode);

}  // namespace clp
