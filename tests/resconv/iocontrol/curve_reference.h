/*
 * Computes expected levels as plain integer vectors. Ramp and Flash append one entry per sample,
 * while Spline, Polyline and ColorFlyer fill a Table addressed by absolute time and finish by
 * slicing out the wanted stretch. EnvelopPoints turns samples into the kind of control points that
 * Polyline and Spline take. Sloped values are built by repeated addition and converted only when
 * stored, so replacing the sums with multiplications could change a level. Point and key lists
 * must be non-empty and in time order.
 */
#pragma once
// The curve formulas written out plainly, to check the renders against: each
// works on a whole table from the first control point's time on, as the
// formulas are stated, and only stops early at the stretch's end so that
// far-away points stay cheap.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace iocontrol_ref {

struct Point {
  int64_t t;
  int v;
};

struct Key {
  int64_t t;
  uint32_t colour;
  bool interpolate;
};

// The cast cuts towards zero, so 2.5 gives 3 and 2.4 gives 2, while -1.7 gives -1.
inline int64_t RoundHalfUp(double x) { return static_cast<int64_t>(x + 0.5); }
inline int Clamp(int64_t x) { return static_cast<int>(std::clamp<int64_t>(x, 0, 255)); }

inline std::vector<int> Ramp(int from, int to, int n) {
  std::vector<int> out;
  double v = from;
  // Dividing by n and not n - 1 means the target is never reached: from 0 to 100 in 4 entries
  // gives 0, 25, 50, 75.
  const double step = static_cast<double>(to - from) / n;
  for (int j = 0; j < n; ++j, v += step) out.push_back(static_cast<int>(RoundHalfUp(v)));
  return out;
}

// Phase by modulo rather than by a counter.
inline std::vector<int> Flash(double rate, double hz, int duty, int on, int off, int n) {
  // At rate 8000 and 100 hz the period is 80, and a duty of 25 lights the first 20 samples of it.
  // The rate must not be below hz, or the period becomes 0 and the modulo divides by zero.
  const int64_t period = static_cast<int64_t>(rate / hz);
  const int64_t onSamples = period * duty / 100;
  std::vector<int> out;
  for (int j = 0; j < n; ++j) out.push_back(j % period < onSamples ? on : off);
  return out;
}

// A table from T0 up to the stretch's end (or the last time, if earlier).
class Table {
 public:
  // Cells start at -1, which marks them as unwritten since stored levels are not negative. The
  // last time may be at most one below t0, or the size would wrap round.
  Table(int64_t t0, int64_t last) : m_t0(t0), m_cells(static_cast<size_t>(last - t0 + 1), -1) {}
  void Set(int64_t t, int v) {
    // Times outside the table are dropped silently, which lets callers set a final point that lies
    // beyond the stretch.
    if (t >= m_t0 && t < m_t0 + static_cast<int64_t>(m_cells.size())) m_cells[static_cast<size_t>(t - m_t0)] = v;
  }
  int64_t Last() const { return m_t0 + static_cast<int64_t>(m_cells.size()) - 1; }
  // Entries start .. end; cells before T0 or never written read as 0.
  std::vector<int> Slice(int64_t start, int64_t end) const {
    std::vector<int> out;
    for (int64_t t = start; t <= end; ++t) {
      const int v = t >= m_t0 && t <= Last() ? m_cells[static_cast<size_t>(t - m_t0)] : 0;
      out.push_back(v < 0 ? 0 : v);
    }
    return out;
  }

 private:
  int64_t m_t0;
  std::vector<int> m_cells;
};

// Gives b at s = 0 and c at s = 1; a and d only shape the curve between them.
inline double CatmullRom(double a, double b, double c, double d, double s) {
  return 0.5 * (2 * b + (c - a) * s + (2 * a - 5 * b + 4 * c - d) * s * s + (3 * b - a - 3 * c + d) * s * s * s);
}

inline std::vector<int> Spline(const std::vector<Point>& p, int64_t start, int64_t end) {
  const size_t n = p.size();
  Table table(p[0].t, std::min(p[n - 1].t, end));
  if (n == 2) {
    const int64_t d = p[1].t - p[0].t;
    const double step = d > 0 ? static_cast<double>(p[1].v - p[0].v) / static_cast<double>(d) : 0.0;
    double v = p[0].v;
    for (int64_t t = p[0].t; t <= table.Last(); ++t, v += step) table.Set(t, static_cast<int>(RoundHalfUp(v)));
  } else {
    for (size_t k = 0; k + 1 < n; ++k) {
      // The first and last segments lack an outer neighbour, so the end point is used twice.
      const Point& A = p[k == 0 ? 0 : k - 1];
      const Point& B = p[k];
      const Point& C = p[k + 1];
      const Point& D = p[std::min(k + 2, n - 1)];
      if (B.t > table.Last()) break;
      table.Set(B.t, B.v);
      int64_t a = B.t;
      int64_t b = B.v;
      double s = 0;
      for (int i = 0; i < 50; ++i) {
        s += 0.02;
        // Time follows the spline as well as level, so it can overshoot or stand still. It is
        // capped at C.t, and a step that does not move past a is skipped, which keeps the writing
        // strictly forward.
        int64_t m = RoundHalfUp(CatmullRom(A.t, B.t, C.t, D.t, s));
        if (m > C.t) m = C.t;
        if (m > a) {
          const int64_t l = RoundHalfUp(CatmullRom(A.v, B.v, C.v, D.v, s));
          const double step = static_cast<double>(l - b) / static_cast<double>(m - a);
          double v = b + step;
          // Cell a is already written, so filling starts one later: from level 100 at 10 to 110 at
          // 12, cells 11 and 12 get 105 and 110. Clamping applies to the stored value only, and b
          // and l keep any overshoot for the next slope.
          for (int64_t t = a + 1; t <= m && t <= table.Last(); ++t, v += step) table.Set(t, Clamp(RoundHalfUp(v)));
          a = m;
          b = l;
        }
      }
    }
  }
  table.Set(p[0].t, p[0].v);
  table.Set(p[n - 1].t, p[n - 1].v);
  return table.Slice(start, end);
}

inline std::vector<int> Polyline(const std::vector<Point>& p, int64_t start, int64_t end) {
  const size_t n = p.size();
  Table table(p[0].t, std::min(p[n - 1].t, end));
  for (size_t k = 0; k + 1 < n; ++k) {
    // Equal times would divide by zero. Skipping them makes a jump in which the later point's
    // level wins, because the next segment or the final Set writes that cell.
    if (p[k + 1].t == p[k].t) continue;
    const double step = static_cast<double>(p[k + 1].v - p[k].v) / static_cast<double>(p[k + 1].t - p[k].t);
    double v = p[k].v;
    for (int64_t t = p[k].t; t < p[k + 1].t && t <= table.Last(); ++t, v += step)
      table.Set(t, static_cast<int>(RoundHalfUp(v)));
  }
  table.Set(p[n - 1].t, p[n - 1].v);
  return table.Slice(start, end);
}

// Widening to int first lets -32768 become 32768, which gives 255; 16384 gives 127.5 and so 128.
inline int MagnitudeLevel(int16_t s) { return static_cast<int>(RoundHalfUp(std::abs(int{s}) * 255.0 / 32768.0)); }

inline std::vector<Point> EnvelopPoints(const std::vector<int16_t>& s, int64_t start, int64_t end, int64_t w) {
  auto peak = [&](int64_t from, int64_t to) {
    int m = 0;
    for (int64_t i = from; i <= to; ++i) m = std::max(m, MagnitudeLevel(s[static_cast<size_t>(i)]));
    return m;
  };
  std::vector<Point> p{{start, MagnitudeLevel(s[static_cast<size_t>(start)])}};
  int64_t i = start + 1;
  // Windows begin after the start sample and w must be positive for the loop to end. With start 0,
  // end 20 and w 8, the windows 1..8 and 9..16 give points at 5 and 13, the remainder 17..20 gives
  // one at 17, and the two ends stand at 0 and 20.
  while (i <= end - w - 1) {
    p.push_back({i + w / 2, peak(i, i + w - 1)});
    i += w;
  }
  if (i < end - 1) p.push_back({end - (end - i + 1) / 2 - 1, peak(i, end)});
  p.push_back({end, MagnitudeLevel(s[static_cast<size_t>(end)])});
  return p;
}

inline std::vector<int> ColorFlyer(const std::vector<Key>& k, int channel, int64_t start, int64_t end) {
  // Channel 0 is the lowest byte of the colour.
  auto level = [channel](const Key& key) { return static_cast<int>((key.colour >> (8 * channel)) & 0xFF); };
  const Key& last = k.back();
  Table table(k[0].t, std::max(last.t, end));
  for (size_t j = 0; j + 1 < k.size(); ++j) {
    const int64_t d = k[j + 1].t - k[j].t;
    double v = level(k[j]);
    const double step = k[j].interpolate ? (level(k[j + 1]) - level(k[j])) / static_cast<double>(d) : 0.0;
    for (int64_t i = 0; i < d; ++i, v += step) table.Set(k[j].t + i, static_cast<int>(RoundHalfUp(v)));
  }
  if (end > last.t) {
    const int64_t d = end - last.t;
    double v = level(last);
    // After the last key an interpolating colour heads back to the first key's level: from 200 at
    // time 100 to 0 at 104 the cells are 200, 150, 100, 50, then 0. Otherwise the last level is
    // held.
    const double step = last.interpolate ? (level(k[0]) - level(last)) / static_cast<double>(d) : 0.0;
    for (int64_t i = 0; i < d; ++i, v += step) table.Set(last.t + i, static_cast<int>(RoundHalfUp(v)));
    // The closing value is cut, not rounded, so a sum that ends just short of a whole level gives
    // the one below.
    table.Set(end, last.interpolate ? static_cast<int>(v) : level(last));
  } else {
    table.Set(last.t, level(last));
  }
  return table.Slice(start, end);
}

}  // namespace iocontrol_ref
