/*
 * Turns control points into one level per sample over a curve's stretch. New copies the caller's
 * points through AddPoints without testing them, which is CheckPoints' part, and Render reads them
 * back; the envelope makes its own points from the samples at each render. Spline and envelope
 * share RenderSplinePoints, while the polyline draws straight pieces itself. They all write
 * through a C_LevelWindow, which clears the stretch, then drops times outside it and clamps
 * levels.
 */
#include "resconv/iocontrol/tso_spline_ctrl_curve.h"

#include <algorithm>
#include <new>
#include <vector>

using tso_curve::ClampLevel;
using tso_curve::Round;

namespace {

// The levels of one stretch. The curves work in the time of their control
// points; whatever falls outside start .. end is dropped here, so a point
// far beyond the sound never sizes a table or moves a write.
class C_LevelWindow {
 public:
  C_LevelWindow(uint32_t start, uint32_t end, int16_t* levels) : m_start(start), m_end(end), m_levels(levels) {
    // Times that no point reaches stay at level 0. The 64-bit counter lets the loop finish even
    // when end is the largest 32-bit value.
    for (int64_t t = m_start; t <= m_end; ++t) m_levels[t - m_start] = 0;
  }
  void Put(int64_t time, int64_t level) {
    // The index counts from the stretch's start: with start 1000, time 1003 goes to levels[3].
    if (time >= m_start && time <= m_end) m_levels[time - m_start] = ClampLevel(level);
  }
  int64_t Start() const { return m_start; }
  int64_t End() const { return m_end; }
  // Whether anything of time lo .. hi falls inside.
  bool Touches(int64_t lo, int64_t hi) const { return hi >= m_start && lo <= m_end; }

 private:
  int64_t m_start;
  int64_t m_end;
  int16_t* m_levels;
};

// Gives b at s = 0 and c at s = 1; a and d only bend the way between, the slope at b being (c - a)
// / 2. The result can overshoot all four inputs, so callers must limit it.
double CatmullRom(double a, double b, double c, double d, double s) {
  return 0.5 *
         (2.0 * b + (c - a) * s + (2.0 * a - 5.0 * b + 4.0 * c - d) * s * s + (3.0 * b - a - 3.0 * c + d) * s * s * s);
}

// The running value from `from` by `step`, rounded, for the times first ..
// last (only those inside the window are written; the walk stops at its end).
void PutRun(C_LevelWindow& window, int64_t first, int64_t last, double from, double step) {
  // The value is built up by adding, so the walk begins at first even when that lies before the
  // window.
  last = std::min(last, window.End());
  double value = from;
  for (int64_t t = first; t <= last; ++t) {
    window.Put(t, Round(value));
    value += step;
  }
}

// A spline through count points, given by their index, into the levels of
// start .. end.
template <class PointAt>
void RenderSplinePoints(uint32_t start, uint32_t end, size_t count, PointAt pointAt, int16_t* levels) {
  if (end < start) return;
  C_LevelWindow window(start, end, levels);
  if (count == 0) return;
  const tagTSOCurveCtrlPoint first = pointAt(0);
  const tagTSOCurveCtrlPoint last = pointAt(count - 1);
  if (count == 1) {
    for (int64_t t = start; t <= end; ++t) window.Put(t, first.value);
    return;
  }
  if (count == 2) {
    // From (0, 0) to (10, 100) the step is 10, so time 3 gets 30. Equal times take step 0 instead
    // of dividing by zero.
    const int64_t d = int64_t{last.time} - first.time;
    const double step = d > 0 ? (static_cast<double>(last.value) - first.value) / static_cast<double>(d) : 0.0;
    PutRun(window, first.time, last.time, first.value, step);
  } else {
    for (size_t k = 0; k + 1 < count; ++k) {
      // The end points have no outer neighbour and stand in for it: the first segment has a equal
      // to b, the last has d equal to c.
      const tagTSOCurveCtrlPoint a = pointAt(k > 0 ? k - 1 : 0);
      const tagTSOCurveCtrlPoint b = pointAt(k);
      const tagTSOCurveCtrlPoint c = pointAt(k + 1);
      const tagTSOCurveCtrlPoint d = pointAt(k + 2 < count ? k + 2 : count - 1);
      // A segment writes from B's time to C's time only.
      if (!window.Touches(b.time, std::max(b.time, c.time))) continue;
      window.Put(b.time, b.value);
      int64_t lastTime = b.time;
      int64_t lastValue = b.value;
      double s = 0.0;
      // Fifty steps of 0.02 lead from b to c, each joined to the one before by a straight run.
      for (int i = 0; i < 50 && lastTime <= window.End(); ++i) {
        s += 0.02;
        // Time runs through the same spline as the level, so unevenly spaced points can make it
        // overshoot or turn back. It is held at c's time, and a step that does not advance by a
        // whole sample is skipped, which also keeps the divisor below above zero.
        int64_t m = Round(CatmullRom(a.time, b.time, c.time, d.time, s));
        if (m > int64_t{c.time}) m = c.time;
        if (m <= lastTime) continue;
        // The level is carried on unclamped; Put limits only what is stored. From time 100, level
        // 40 to time 104, level 60 the step is 5, and times 101 .. 104 get 45, 50, 55, 60.
        const int64_t l = Round(CatmullRom(a.value, b.value, c.value, d.value, s));
        const double step = static_cast<double>(l - lastValue) / static_cast<double>(m - lastTime);
        PutRun(window, lastTime + 1, m, static_cast<double>(lastValue) + step, step);
        lastTime = m;
        lastValue = l;
      }
    }
  }
  // No segment begins at the last point, so its exact level is set here.
  window.Put(first.time, first.value);
  window.Put(last.time, last.value);
}

}  // namespace

C_TSOSplineCtrlCurve* C_TSOSplineCtrlCurve::New(uint32_t start, uint32_t end, const tagTSOCurveCtrlPoint* points,
                                                uint16_t count) {
  auto* curve = new (std::nothrow) C_TSOSplineCtrlCurve(start, end);
  if (curve && !curve->AddPoints(points, count)) {
    delete curve;
    return nullptr;
  }
  return curve;
}

C_TSOPolylineCtrlCurve* C_TSOPolylineCtrlCurve::New(uint32_t start, uint32_t end, const tagTSOCurveCtrlPoint* points,
                                                    uint16_t count) {
  auto* curve = new (std::nothrow) C_TSOPolylineCtrlCurve(start, end);
  if (curve && !curve->AddPoints(points, count)) {
    delete curve;
    return nullptr;
  }
  return curve;
}

int C_TSOSplineCtrlCurve::CheckPoints(uint32_t start, uint32_t end, const tagTSOCurveCtrlPoint* points,
                                      uint16_t count) {
  // The count must be tested before points[count - 1] is read.
  if (!points || count < 2 || start > end) return 2;
  // The points must span the stretch: for 100 .. 500, times 100, 300, 500 pass, while a first time
  // of 101 gives 2.
  if (points[0].time > start || points[count - 1].time < end) return 2;
  for (uint16_t k = 1; k < count; ++k) {
    if (points[k].time < points[k - 1].time) return 2;
  }
  return 0;
}

bool C_TSOSplineCtrlCurve::AddPoints(const tagTSOCurveCtrlPoint* points, uint16_t count) {
  if (count == 0) return true;
  if (!points) return false;
  const int before = GetCount();
  // Room for all points is taken before the first is added, so running out here leaves the records
  // as they were.
  try {
    Records().reserve(Records().size() + count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint16_t k = 0; k < count; ++k) Add(points[k], nullptr);
  return GetCount() == before + count;
}

int C_TSOSplineCtrlCurve::Render(int16_t* levels) {
  const auto& records = Records();
  RenderSplinePoints(
      m_start, m_end, records.size(), [&records](size_t k) { return records[k].value; }, levels);
  return 1;
}

int C_TSOPolylineCtrlCurve::Render(int16_t* levels) {
  if (m_end < m_start) return 1;
  C_LevelWindow window(m_start, m_end, levels);
  const auto& records = Records();
  const size_t count = records.size();
  if (count == 0) return 1;
  if (count == 1) {
    for (int64_t t = m_start; t <= m_end; ++t) window.Put(t, records[0].value.value);
    return 1;
  }
  // Each piece stops one sample before its second point, which begins the next piece: (0, 0) to
  // (4, 100) gives 0, 25, 50, 75 at times 0 .. 3. Of points with equal times the last one
  // therefore counts.
  for (size_t k = 0; k + 1 < count; ++k) {
    const tagTSOCurveCtrlPoint p = records[k].value;
    const tagTSOCurveCtrlPoint q = records[k + 1].value;
    // Tk .. Tk+1 - 1; a pair with equal times adds nothing.
    if (q.time <= p.time || !window.Touches(p.time, int64_t{q.time} - 1)) continue;
    const double step = (static_cast<double>(q.value) - p.value) / static_cast<double>(q.time - p.time);
    PutRun(window, p.time, int64_t{q.time} - 1, p.value, step);
  }
  const tagTSOCurveCtrlPoint last = records[count - 1].value;
  window.Put(last.time, last.value);
  return 1;
}

int C_TSOEnvelopCtrlCurve::LevelOf(int16_t sample) {
  // -32768 becomes 32768, which fits an int and gives 255; 16384 gives 127.5, rounded to 128.
  const int magnitude = sample < 0 ? -static_cast<int>(sample) : sample;
  return static_cast<int>(Round(magnitude * 255.0 / 32768.0));
}

bool C_TSOEnvelopCtrlCurve::MakePoints(std::vector<tagTSOCurveCtrlPoint>* points) const {
  points->clear();
  if (!m_samples || m_end < m_start) return true;
  const int64_t end = m_end;
  const int64_t w = m_window == 0 ? 1 : m_window;
  auto peak = [this](int64_t from, int64_t to) {
    int level = 0;
    for (int64_t i = from; i <= to; ++i) level = std::max(level, LevelOf(m_samples[i]));
    return level;
  };
  auto add = [points](int64_t time, int level) {
    points->push_back(tagTSOCurveCtrlPoint{static_cast<uint32_t>(time), static_cast<uint8_t>(level)});
  };
  try {
    // Enough for the whole windows plus the first, the rest's and the last point, so the vector
    // need not grow later.
    points->reserve(static_cast<size_t>((end - m_start) / w + 3));
    add(m_start, LevelOf(m_samples[m_start]));
    // Whole windows after the first sample, as long as one more sample
    // remains after the window (counted without wrapping below 0).
    int64_t i = int64_t{m_start} + 1;
    // For 0 .. 12 and a window of 4, the peaks of 1 .. 4 and 5 .. 8 are placed at times 3 and 7,
    // and i stops at 9.
    for (; i + w + 1 <= end; i += w) add(i + w / 2, peak(i, i + w - 1));
    // A rest of three or more samples gets its own point: the peak of 9 .. 12 goes to 12 - 2 - 1 =
    // 9. That time is never before i, so the points stay in order.
    if (i + 1 < end) add(end - (end - i + 1) / 2 - 1, peak(i, end));
    add(end, LevelOf(m_samples[end]));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int C_TSOEnvelopCtrlCurve::Render(int16_t* levels) {
  std::vector<tagTSOCurveCtrlPoint> points;
  // The points are complete before any level is written, so a failure leaves the levels untouched.
  if (!MakePoints(&points)) return 0;
  RenderSplinePoints(
      m_start, m_end, points.size(), [&points](size_t k) { return points[k]; }, levels);
  return 1;
}
