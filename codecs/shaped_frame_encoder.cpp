/*
 * Codes queued frames of 16-bit samples as steps from a running reconstruction, choosing each code
 * by its filtered error. EncodeShapedFrame stores the input behind the samples already held and,
 * when enough follows the oldest frame, has CodeOldestFrame code it. That derives the filter from
 * the window around the frame, picks a step size, searches the codes and then shifts the frame
 * out. The buffer, queue, reconstruction and filter memory carry over between calls, so frames
 * must come in order and a new encoding must start with a reset.
 */
#include "codecs/shaped_frame_encoder.h"

#if !TN_RESCONV_BUILD

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The first kHistory samples are those just before the oldest frame, which therefore starts at
// index 48. The analysis window covers that history and the 112 samples after it.
constexpr int kBufferSize = 240;
constexpr int kHistory = 48;
constexpr int kWindow = 160;
constexpr int kOrder = 10;
constexpr int kQueueSize = 10;

struct S_QueuedFrame {
  int length;
  int mode;
  int auxiliary;
};

// The single state of the process (see the header).
struct S_ShapedFrameEncoderState {
  int16_t buffer[kBufferSize];
  // Counts the valid samples in buffer, history included, so it is never below kHistory; the
  // samples past it are kept zero.
  int fill;
  S_QueuedFrame queue[kQueueSize];
  int queued;
  int32_t reconstruction;
  float window[kWindow];
  float lpc[kOrder];
  float previousLpc[kOrder];
  float numerator[kOrder];
  float denominator[kOrder];
  float filterState[kOrder];

  S_ShapedFrameEncoderState() { Reset(0); }

  void Reset(int16_t start) {
    for (int n = 0; n < kWindow; ++n)
      window[n] = static_cast<float>(0.54 - 0.46 * std::cos(2.0 * M_PI * n / (kWindow - 1)));
    std::memset(buffer, 0, sizeof buffer);
    std::memset(queue, 0, sizeof queue);
    std::memset(lpc, 0, sizeof lpc);
    std::memset(previousLpc, 0, sizeof previousLpc);
    std::memset(numerator, 0, sizeof numerator);
    std::memset(denominator, 0, sizeof denominator);
    std::memset(filterState, 0, sizeof filterState);
    fill = kHistory;
    queued = 0;
    reconstruction = start;
  }
};

S_ShapedFrameEncoderState g_state;

int RoundToResolution(int value, int bits) {
  if (bits >= 16 || bits <= 0) return value;
  const int s = 16 - bits;
  // Rounds to the nearest multiple of 2^s, halves upwards: with 12 bits, 1000 becomes 1008 and
  // -1000 becomes -992.
  return ((value + (1 << (s - 1))) >> s) << s;
}

// LPC of the analysis window; keeps the last good set when the recursion
// would become unstable.
void AnalyseWindow(S_ShapedFrameEncoderState& st) {
  float x[kWindow];
  for (int n = 0; n < kWindow; ++n) x[n] = static_cast<float>(st.buffer[n]) * st.window[n];
  float r[kOrder + 1];
  for (int k = 0; k <= kOrder; ++k) {
    float sum = 0.0f;
    for (int n = k; n < kWindow; ++n) sum += x[n] * x[n - k];
    r[k] = sum;
  }
  if (r[0] <= 0.1f) {
    // Near silence the lags are zeroed, so all coefficients come out 0 and the error is left
    // unweighted.
    for (int k = 1; k <= kOrder; ++k) r[k] = 0.0f;
  } else {
    for (int k = 1; k <= kOrder; ++k) r[k] /= r[0];
  }
  r[0] = 1.0f;

  float a[kOrder + 1] = {};
  float error = r[0];
  bool stable = true;
  for (int i = 1; i <= kOrder; ++i) {
    float num = r[i];
    for (int j = 1; j < i; ++j) num -= a[j] * r[i - j];
    // Levinson-Durbin recursion: a reflection coefficient of magnitude 0.999 or more would make
    // the filter unstable or nearly so. The half-built set is then dropped for the previous one.
    if (std::fabs(num) >= 0.999f * error) {
      stable = false;
      break;
    }
    const float k = num / error;
    // The update reads a[i - j] as well as a[j], so it needs a copy; working in place would mix
    // old and new values.
    float next[kOrder + 1];
    for (int j = 1; j < i; ++j) next[j] = a[j] - k * a[i - j];
    for (int j = 1; j < i; ++j) a[j] = next[j];
    a[i] = k;
    error *= 1.0f - k * k;
  }
  if (stable) {
    for (int i = 0; i < kOrder; ++i) st.lpc[i] = st.previousLpc[i] = a[i + 1];
  } else {
    std::memcpy(st.lpc, st.previousLpc, sizeof st.lpc);
  }
  float g9 = 1.0f, g5 = 1.0f;
  for (int i = 0; i < kOrder; ++i) {
    // Coefficient i is scaled by 0.9 and by 0.5 to the power i + 1, so the second one gets 0.81
    // and 0.25.
    g9 *= 0.9f;
    g5 *= 0.5f;
    st.numerator[i] = st.lpc[i] * g9;
    st.denominator[i] = st.lpc[i] * g5;
  }
}

void CodeOldestFrame(S_ShapedFrameEncoderState& st, int* tableIndex, int* frameLength, int16_t* codes, int* mode,
                     int* auxiliary, const int16_t* thresholds, const int16_t* steps, int resolutionBits) {
  const S_QueuedFrame frame = st.queue[0];
  const int m = frame.length;
  const bool firstValue = frame.mode == kShapedFrameModeFirstValue;
  *frameLength = m;
  *mode = frame.mode;
  *auxiliary = st.reconstruction;

  AnalyseWindow(st);

  // The step size follows the largest jump between neighbouring samples, the first jump being
  // taken from the reconstruction. The cap at 32767 keeps the peak comparable with the 16-bit
  // thresholds.
  int peak = 0;
  int previous = st.reconstruction;
  for (int k = 0; k < m; ++k) {
    const int x = st.buffer[kHistory + k];
    peak = std::max(peak, std::min(std::abs(x - previous), 32767));
    previous = x;
  }
  // The first threshold that reaches the peak wins: with 100, 200, 400 and a peak of 150, entry 1.
  // A peak above them all keeps entry 15.
  int entry = 15;
  for (int i = 0; i < 16; ++i) {
    if (thresholds[i] >= peak) {
      entry = i;
      break;
    }
  }
  *tableIndex = entry;
  const int step = steps[entry];

  for (int k = 0; k < m; ++k) {
    const int x = st.buffer[kHistory + k];
    const bool round = firstValue && k == 0;
    auto candidateOf = [&](int c) {
      const int v = st.reconstruction + c * step;
      return round ? RoundToResolution(v, resolutionBits) : v;
    };
    // The filter's memory part does not depend on the candidate: sum it once.
    float feedback = 0.0f, feedforward = 0.0f;
    for (int i = 0; i < kOrder; ++i) {
      feedback += st.denominator[i] * st.filterState[i];
      feedforward += st.numerator[i] * st.filterState[i];
    }
    int best = 0;
    float bestError = std::numeric_limits<float>::infinity();
    for (int c = -15; c <= 15; ++c) {
      const float e = static_cast<float>(x - candidateOf(c));
      const float shaped = std::fabs((e + feedback) - feedforward);
      // Strictly less, so of two equally good codes the lower one is kept.
      if (shaped < bestError) {
        bestError = shaped;
        best = c;
      }
    }
    // Keep the reconstruction a 16-bit value; the search may overshoot near the rails.
    int value = candidateOf(best);
    // Moves the code towards 0 one step at a time: from 31000 with step 400, code 5 would give
    // 33000, so code 4 with 32600 is used.
    while ((value > 32766 || value < -32766) && best != 0) {
      best += best > 0 ? -1 : 1;
      value = candidateOf(best);
    }
    st.reconstruction = value;
    // Uses the error of the value really chosen, which may differ from the search's best after the
    // loop above. The filter memory must follow what a decoder will reconstruct.
    const float w = static_cast<float>(x - value) + feedback;
    for (int i = kOrder - 1; i > 0; --i) st.filterState[i] = st.filterState[i - 1];
    st.filterState[0] = w;
    // Sign and magnitude: -3 becomes 16 | 3 = 19.
    codes[k] = static_cast<int16_t>(best < 0 ? (16 | -best) : best);
    if (round) codes[k] = static_cast<int16_t>(value);
  }

  // Dropping m samples from the front leaves the last 48 before the next frame as its history and
  // puts that frame at index 48 again. The tail is zeroed because the analysis window may read
  // past fill during a flush.
  std::memmove(st.buffer, st.buffer + m, sizeof(int16_t) * static_cast<size_t>(kBufferSize - m));
  std::memset(st.buffer + kBufferSize - m, 0, sizeof(int16_t) * static_cast<size_t>(m));
  st.fill -= m;
  std::memmove(st.queue, st.queue + 1, sizeof(S_QueuedFrame) * static_cast<size_t>(kQueueSize - 1));
  --st.queued;
}

}  // namespace

void ResetShapedFrameEncoder(int16_t reconstruction) { g_state.Reset(reconstruction); }

int EncodeShapedFrame(int* tableIndex, int* frameLength, int16_t* codes, int inputCount, const int16_t* samples,
                      int* mode, int* auxiliary, const int16_t* thresholds, const int16_t* steps, int resolutionBits) {
  S_ShapedFrameEncoderState& st = g_state;
  int flags = 0;
  // Input that does not fit is left out and kShapedInputTaken stays clear, so the caller has to
  // offer it again. It is stored before any coding because mode and auxiliary are also outputs and
  // get overwritten below.
  if (inputCount > 0 && samples && inputCount <= kBufferSize - st.fill && st.queued < kQueueSize) {
    std::memcpy(st.buffer + st.fill, samples, sizeof(int16_t) * static_cast<size_t>(inputCount));
    st.queue[st.queued++] = {inputCount, mode ? *mode : 0, auxiliary ? *auxiliary : 0};
    st.fill += inputCount;
    std::memset(st.buffer + st.fill, 0, sizeof(int16_t) * static_cast<size_t>(kBufferSize - st.fill));
    flags |= kShapedInputTaken;
  }
  const bool flush = inputCount == 0;
  // A full queue codes its oldest frame early rather than stall.
  const bool ready = st.fill >= kWindow || (flush && st.fill > kHistory) || st.queued == kQueueSize;
  if (!ready || st.queued == 0 || !tableIndex || !frameLength || !codes || !mode || !auxiliary || !thresholds ||
      !steps)
    return flags;
  CodeOldestFrame(st, tableIndex, frameLength, codes, mode, auxiliary, thresholds, steps, resolutionBits);
  return flags | kShapedFrameReturned;
}

#endif
