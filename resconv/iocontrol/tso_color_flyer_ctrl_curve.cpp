#include "resconv/iocontrol/tso_color_flyer_ctrl_curve.h"

#include <algorithm>

#include "resconv/iocontrol/tso_group_pin_ctrl_curve.h"

using tso_curve::ClampLevel;
using tso_curve::Round;

int C_TSOColorFlyerCtrlCurve::IsValid() {
  return m_groups && m_groupIndex >= 0 && m_groupIndex < m_groups->GetCount() && m_groups->GetAt(m_groupIndex) ? 1 : 0;
}

int C_TSOColorFlyerCtrlCurve::Render(int16_t* levels) {
  const uint64_t n = GetLength();
  for (uint64_t j = 0; j < n; ++j) levels[j] = 0;
  if (n == 0 || !IsValid()) return 1;
  const auto* group = dynamic_cast<const C_TSOGroupColorFlyerCtrlCurve*>(m_groups->GetAt(m_groupIndex));
  if (!group || group->GetKeyPointCount() < 1) return 1;
  const int channel = group->ChannelOf(m_member);
  if (channel < 0) return 1;

  // The animation runs in the time of its key points; only start .. end of
  // it is written.
  const int64_t start = m_start;
  const int64_t end = m_end;
  auto put = [&](int64_t time, int64_t level) {
    if (time >= start && time <= end) levels[time - start] = ClampLevel(level);
  };
  // The running value from `from` by `step` for first .. last, rounded.
  auto run = [&](int64_t first, int64_t last, double from, double step) {
    last = std::min(last, end);
    double value = from;
    for (int64_t t = first; t <= last; ++t) {
      put(t, Round(value));
      value += step;
    }
  };

  const S_TSOColorKeyPoint* keys = group->GetKeyPoints();
  const int count = group->GetKeyPointCount();
  for (int j = 0; j + 1 < count; ++j) {
    const int64_t t0 = keys[j].time;
    const int64_t t1 = keys[j + 1].time;
    // A key point that goes back in time starts no stretch.
    if (t1 <= t0 || t1 - 1 < start || t0 > end) continue;
    const double from = C_TSOGroupColorFlyerCtrlCurve::ChannelLevel(keys[j], channel);
    if (keys[j].interpolate) {
      const double to = C_TSOGroupColorFlyerCtrlCurve::ChannelLevel(keys[j + 1], channel);
      run(t0, t1 - 1, from, (to - from) / static_cast<double>(t1 - t0));
    } else {
      run(t0, t1 - 1, from, 0.0);
    }
  }

  // After the last key point the animation returns toward its first colour.
  const S_TSOColorKeyPoint& last = keys[count - 1];
  const int64_t lastTime = last.time;
  const uint8_t lastLevel = C_TSOGroupColorFlyerCtrlCurve::ChannelLevel(last, channel);
  if (end > lastTime) {
    const int64_t d = end - lastTime;
    if (last.interpolate) {
      const double firstLevel = C_TSOGroupColorFlyerCtrlCurve::ChannelLevel(keys[0], channel);
      const double step = (firstLevel - lastLevel) / static_cast<double>(d);
      double value = lastLevel;
      for (int64_t t = lastTime; t < end; ++t) {
        put(t, Round(value));
        value += step;
      }
      // The curve's last sample takes the value reached, truncated.
      put(end, static_cast<int64_t>(value));
    } else {
      for (int64_t t = std::max(lastTime, start); t <= end; ++t) put(t, lastLevel);
    }
  } else {
    put(lastTime, lastLevel);
  }
  return 1;
}
