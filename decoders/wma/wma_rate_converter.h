#pragma once
// The decoder's output-rate converter: a polyphase windowed-sinc filter for
// any ratio of integers. Input is pushed a block at a time (planar float
// channels), output is pulled as far as the input reaches; at the end of the
// stream the input is taken as silent beyond its last sample, and the output
// has round(input length x ratio) samples, as a resampling of the whole
// stream would.
#include <cstdint>
#include <vector>

namespace tn_wma {

class C_WmaRateConverter {
 public:
  static constexpr int kMaxChannels = 2;

  // Output sample j stands for input position j x down / up + offset (offset
  // in input samples, -1 < offset <= 0). max_push is the most input samples
  // pushed at once. False for arguments out of range or a lack of memory.
  bool Init(uint32_t up, uint32_t down, double offset, int channels, uint32_t max_push);
  // Back to the state right after Init: silence before the next input.
  void Reset();

  // Appends n samples per channel; false when they do not fit (more than
  // max_push while output that was ready is still waiting).
  bool Push(const float* const* in, uint32_t n);
  // The input has ended: pads it with silence and fixes the output's length.
  void Finish();
  // Output samples that can be pulled now.
  uint32_t Available() const;
  // Pulls n <= Available() samples per channel.
  void Pull(float* const* out, uint32_t n);

  // For tests: the reduced ratio, the filter's length and phases kept.
  uint32_t Up() const { return up_; }
  uint32_t Down() const { return down_; }
  int Taps() const { return taps_; }
  uint32_t Phases() const { return phases_; }
  bool Interpolated() const { return interpolated_; }

 private:
  void Run(float* const* out, uint32_t n);
  // Drops the input no output needs any more; false when n more samples
  // per channel still do not fit.
  bool MakeRoom(uint32_t n);

  uint32_t up_ = 1, down_ = 1;
  uint32_t step_whole_ = 1, step_part_ = 0;  // down = whole x up + part
  int channels_ = 0;
  int taps_ = 0;  // a multiple of 8
  bool interpolated_ = false;
  uint32_t phases_ = 0;  // table rows: up (exact), or phases + 1 (interpolated)
  uint64_t phase_scale_ = 0;  // interpolated: phases x 2^32 / up
  std::vector<float> table_;  // rows of taps_ coefficients

  std::vector<float> history_[kMaxChannels];
  int64_t start_ = 0;  // input index of history_[c][0]
  uint32_t fill_ = 0;
  uint32_t capacity_ = 0;
  int64_t in_pos_ = 0;  // integer input index of the next output
  uint32_t phase_ = 0;  // its fraction, in units of 1 / up
  uint64_t produced_ = 0;
  uint64_t pushed_ = 0;
  uint64_t limit_ = 0;  // output length, once finished
  bool finished_ = false;
};

}  // namespace tn_wma
