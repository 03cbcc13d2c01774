/*
 * Applies a compressor-like gain to float PCM in place. Init turns the four reference and target
 * amplitudes into dB and the two time constants into per-sample factors; Process then tracks the
 * peak across the channels, asks GainDb for the wanted gain and glides towards it. The envelope
 * and the current gain carry over from one Process call to the next, so Reset belongs at breaks in
 * the signal.
 */
#include "decoders/wma/wma_drc.h"

#include <algorithm>
#include <cmath>

namespace tn_wma {

namespace {

constexpr double kFullScale = 32768.0;
constexpr double kReleaseSeconds = 0.3;
constexpr double kSmoothSeconds = 0.005;
// Below this the level counts as silence (and takes the average's gain).
constexpr double kFloorDb = -140.0;

bool Valid(int32_t v) { return v >= 1 && v <= 32768; }
double Db(double amplitude) { return 20.0 * std::log10(amplitude / kFullScale); }

}  // namespace

bool C_WmaDrc::Init(int setting, int32_t peak_reference, int32_t average_reference, int32_t peak_target,
                    int32_t average_target, double sample_rate) {
  active_ = false;
  // Written as !(rate > 0) so that a NaN rate is refused too.
  if ((setting != 1 && setting != 2) || !(sample_rate > 0)) return false;
  if (!Valid(peak_reference) || !Valid(average_reference) || !Valid(peak_target) || !Valid(average_target))
    return false;
  // The average reference must be strictly lower: GainDb divides by the distance between the two
  // references.
  if (average_reference >= peak_reference || average_target > peak_target) return false;
  strength_ = setting == 2 ? 1.0 : 0.5;
  peak_ref_ = Db(peak_reference);
  average_ref_ = Db(average_reference);
  peak_target_ = Db(peak_target);
  average_target_ = Db(average_target);
  release_ = std::exp(-1.0 / (kReleaseSeconds * sample_rate));
  smooth_ = 1.0 - std::exp(-1.0 / (kSmoothSeconds * sample_rate));
  active_ = true;
  Reset();
  return true;
}

void C_WmaDrc::Reset() {
  envelope_ = 0;
  gain_db_ = 0;
}

double C_WmaDrc::GainDb(double level) const {
  double g;
  if (level <= average_ref_) {
    g = average_target_ - average_ref_;
  } else if (level >= peak_ref_) {
    g = peak_target_ - peak_ref_;
  } else {
    // With references -20 and 0 dB and targets -15 and -5 dB, a level of -5 gives out = -15 + 15 *
    // 10 / 20 = -7.5, so g is -2.5 dB, or -1.25 at half strength.
    const double out = average_target_ + (level - average_ref_) * (peak_target_ - average_target_) /
                                             (peak_ref_ - average_ref_);
    g = out - level;
  }
  return strength_ * g;
}

void C_WmaDrc::Process(float* const* ch, int count, uint32_t n) {
  if (!active_) return;
  for (uint32_t i = 0; i < n; ++i) {
    double peak = 0;
    for (int c = 0; c < count; ++c) peak = std::max(peak, static_cast<double>(std::fabs(ch[c][i])));
    envelope_ = std::max(peak, envelope_ * release_);
    // Digital silence never reaches the logarithm, which would give minus infinity and spoil
    // gain_db_ for good.
    const double level = envelope_ > 0 ? std::max(Db(envelope_), kFloorDb) : kFloorDb;
    gain_db_ += (GainDb(level) - gain_db_) * smooth_;
    const float scale = static_cast<float>(std::pow(10.0, gain_db_ / 20.0));
    for (int c = 0; c < count; ++c) ch[c][i] *= scale;
  }
}

}  // namespace tn_wma
