#pragma once
// Dynamic range control of the decoder's output, driven by the four level
// values a stream may carry ("WM/WMADRCPeakReference", "...AverageReference",
// "...PeakTarget", "...AverageTarget"): amplitudes on the 16-bit scale, 32768
// being full scale. The law (see README.md in this folder):
//   level L of the signal (dBFS): a peak follower over all channels, instant
//   attack, release time constant 300 ms;
//   static gain G(L): At - Ar up to the average reference, Pt - Pr from the
//   peak reference on, and between them the gain that maps the references'
//   line onto the targets' line (level Ar comes out at At, Pr at Pt);
//   setting 1 applies G / 2 (in dB), setting 2 applies G; the gain applied
//   follows G with a 5 ms time constant.
#include <cstdint>

namespace tn_wma {

class C_WmaDrc {
 public:
  // False, and Process does nothing, unless the setting is 1 or 2 and the
  // values make a law: each 1 to 32768, average reference below peak
  // reference, average target not above peak target.
  bool Init(int setting, int32_t peak_reference, int32_t average_reference, int32_t peak_target,
            int32_t average_target, double sample_rate);
  bool Active() const { return active_; }
  void Reset();
  // Scales n samples of each channel in place (16-bit units).
  void Process(float* const* channels, int count, uint32_t n);
  // The gain the law gives a steady level, in dB (strength included).
  double GainDb(double level_db) const;

 private:
  bool active_ = false;
  double strength_ = 0;
  double peak_ref_ = 0, average_ref_ = 0, peak_target_ = 0, average_target_ = 0;  // dBFS
  double release_ = 0, smooth_ = 0;
  double envelope_ = 0;
  double gain_db_ = 0;
};

}  // namespace tn_wma
