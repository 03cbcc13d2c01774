/*
 * Turns frames of 16-bit samples into step-table entries and codes, steering the coding noise with
 * a filter fitted to the signal. Encode appends input behind 48 samples of history and, once
 * enough is buffered, has CodeOldestFrame code the front of the queue. That refreshes the filter
 * through AnalyseWindow, picks a step, searches the codes sample by sample and shifts the buffer
 * so the next frame starts at the same index. Reconstruction level and filter memory run on across
 * frames, so a new signal needs Reset first.
 */
#include "codecs/shaped_frame_encoder.h"

#if !TN_RESCONV_BUILD

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Rounds to the nearest multiple of 2^(16 - bits), halves upward: with 12 bits, 100 becomes 96 and
// 104 becomes 112.
int RoundToResolution(int value, int bits) {
  if (bits >= 16 || bits <= 0) return value;
  const int s = 16 - bits;
  return ((value + (1 << (s - 1))) >> s) << s;
}

}  // namespace

void C_ShapedFrameEncoder::Reset(int16_t reconstruction) {
  for (int n = 0; n < kWindow; ++n)
    m_window[n] = static_cast<float>(0.54 - 0.46 * std::cos(2.0 * M_PI * n / (kWindow - 1)));
  std::memset(m_buffer, 0, sizeof m_buffer);
  std::memset(m_queue, 0, sizeof m_queue);
  std::memset(m_lpc, 0, sizeof m_lpc);
  std::memset(m_previousLpc, 0, sizeof m_previousLpc);
  std::memset(m_numerator, 0, sizeof m_numerator);
  std::memset(m_denominator, 0, sizeof m_denominator);
  std::memset(m_filterState, 0, sizeof m_filterState);
  m_fill = kHistory;
  m_queued = 0;
  m_reconstruction = reconstruction;
}

// LPC of the analysis window; keeps the last good set when the recursion
// would become unstable.
void C_ShapedFrameEncoder::AnalyseWindow() {
  float x[kWindow];
  for (int n = 0; n < kWindow; ++n) x[n] = static_cast<float>(m_buffer[n]) * m_window[n];
  float r[kOrder + 1];
  for (int k = 0; k <= kOrder; ++k) {
    float sum = 0.0f;
    for (int n = k; n < kWindow; ++n) sum += x[n] * x[n - k];
    r[k] = sum;
  }
  // A near-silent window gets zero correlations, which avoids dividing by almost nothing and gives
  // all-zero coefficients, so errors go unweighted.
  if (r[0] <= 0.1f) {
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
    // num / error is the next reflection coefficient; near magnitude 1 the remaining error would
    // shrink to almost zero and spoil the later divisions.
    if (std::fabs(num) >= 0.999f * error) {
      stable = false;
      break;
    }
    const float k = num / error;
    float next[kOrder + 1];
    // Each new a[j] needs the old a[i - j], so the row is built aside first.
    for (int j = 1; j < i; ++j) next[j] = a[j] - k * a[i - j];
    for (int j = 1; j < i; ++j) a[j] = next[j];
    a[i] = k;
    error *= 1.0f - k * k;
  }
  if (stable) {
    for (int i = 0; i < kOrder; ++i) m_lpc[i] = m_previousLpc[i] = a[i + 1];
  } else {
    std::memcpy(m_lpc, m_previousLpc, sizeof m_lpc);
  }
  // The powers start at one: the tenth coefficient is scaled by 0.9^10, about 0.35, and by 0.5^10,
  // about 0.001.
  float g9 = 1.0f, g5 = 1.0f;
  for (int i = 0; i < kOrder; ++i) {
    g9 *= 0.9f;
    g5 *= 0.5f;
    m_numerator[i] = m_lpc[i] * g9;
    m_denominator[i] = m_lpc[i] * g5;
  }
}

void C_ShapedFrameEncoder::CodeOldestFrame(int* tableIndex, int* frameLength, int16_t* codes, int* mode,
                                           int* auxiliary, const int16_t* thresholds, const int16_t* steps,
                                           int resolutionBits) {
  const S_QueuedFrame frame = m_queue[0];
  const int m = frame.length;
  const bool firstValue = frame.mode == kShapedFrameModeFirstValue;
  *frameLength = m;
  *mode = frame.mode;
  *auxiliary = m_reconstruction;

  AnalyseWindow();

  // The step follows the largest jump between neighbouring input samples, the first measured from
  // the last reconstructed level. Entry 15 stays when no threshold reaches the peak.
  int peak = 0;
  int previous = m_reconstruction;
  for (int k = 0; k < m; ++k) {
    const int x = m_buffer[kHistory + k];
    peak = std::max(peak, std::min(std::abs(x - previous), 32767));
    previous = x;
  }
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
    const int x = m_buffer[kHistory + k];
    const bool round = firstValue && k == 0;
    auto candidateOf = [&](int c) {
      const int v = m_reconstruction + c * step;
      return round ? RoundToResolution(v, resolutionBits) : v;
    };
    // The filter's memory part does not depend on the candidate: sum it once.
    float feedback = 0.0f, feedforward = 0.0f;
    for (int i = 0; i < kOrder; ++i) {
      feedback += m_denominator[i] * m_filterState[i];
      feedforward += m_numerator[i] * m_filterState[i];
    }
    int best = 0;
    float bestError = std::numeric_limits<float>::infinity();
    for (int c = -15; c <= 15; ++c) {
      const float e = static_cast<float>(x - candidateOf(c));
      const float shaped = std::fabs((e + feedback) - feedforward);
      if (shaped < bestError) {
        bestError = shaped;
        best = c;
      }
    }
    // Keep the reconstruction a 16-bit value; the search may overshoot near the rails.
    int value = candidateOf(best);
    // Moves the code toward 0 one step at a time; code 0 ends the loop whatever value it gives.
    while ((value > 32766 || value < -32766) && best != 0) {
      best += best > 0 ? -1 : 1;
      value = candidateOf(best);
    }
    m_reconstruction = value;
    // The filter remembers the error of the code finally used, after the range limit, so later
    // choices take it into account.
    const float w = static_cast<float>(x - value) + feedback;
    for (int i = kOrder - 1; i > 0; --i) m_filterState[i] = m_filterState[i - 1];
    m_filterState[0] = w;
    // For example, -5 is stored as 16 | 5 = 21.
    codes[k] = static_cast<int16_t>(best < 0 ? (16 | -best) : best);
    if (round) codes[k] = static_cast<int16_t>(value);
  }

  // The coded input becomes history for the next frame; the zeroed tail stands in for look-ahead
  // that has not arrived.
  std::memmove(m_buffer, m_buffer + m, sizeof(int16_t) * static_cast<size_t>(kBufferSize - m));
  std::memset(m_buffer + kBufferSize - m, 0, sizeof(int16_t) * static_cast<size_t>(m));
  m_fill -= m;
  std::memmove(m_queue, m_queue + 1, sizeof(S_QueuedFrame) * static_cast<size_t>(kQueueSize - 1));
  --m_queued;
}

int C_ShapedFrameEncoder::Encode(int* tableIndex, int* frameLength, int16_t* codes, int inputCount,
                                 const int16_t* samples, int* mode, int* auxiliary, const int16_t* thresholds,
                                 const int16_t* steps, int resolutionBits) {
  int flags = 0;
  // Input that does not fit is not queued and its flag stays clear, so the caller has to offer it
  // again.
  if (inputCount > 0 && samples && inputCount <= kBufferSize - m_fill && m_queued < kQueueSize) {
    std::memcpy(m_buffer + m_fill, samples, sizeof(int16_t) * static_cast<size_t>(inputCount));
    // The mode is read here because a returned frame overwrites it below with its own.
    m_queue[m_queued++] = {inputCount, mode ? *mode : 0, auxiliary ? *auxiliary : 0};
    m_fill += inputCount;
    std::memset(m_buffer + m_fill, 0, sizeof(int16_t) * static_cast<size_t>(kBufferSize - m_fill));
    flags |= kShapedInputTaken;
  }
  // A flush call returns at most one frame, so draining takes repeated calls until
  // kShapedFrameReturned stays clear.
  const bool flush = inputCount == 0;
  // A full queue codes its oldest frame early rather than stall.
  const bool ready = m_fill >= kWindow || (flush && m_fill > kHistory) || m_queued == kQueueSize;
  if (!ready || m_queued == 0 || !tableIndex || !frameLength || !codes || !mode || !auxiliary || !thresholds ||
      !steps)
    return flags;
  CodeOldestFrame(tableIndex, frameLength, codes, mode, auxiliary, thresholds, steps, resolutionBits);
  return flags | kShapedFrameReturned;
}

#endif
