#pragma once
// The curves shaped by control points: the Catmull-Rom spline, the
// polyline through the same points, and the envelope, a spline through
// points it takes from the loudness of the sound under it.
#include <cstdint>
#include <vector>

#include "resconv/iocontrol/cu_element_array.h"
#include "resconv/iocontrol/tso_unit_ctrl_curve.h"

// The points are kept in the order given, which must not go back in time:
// the renders walk them from the first on. The levels are the part of the
// curve through all points that lies between start and end; only that part
// is ever computed into the caller's levels, however far the points reach.
class C_TSOSplineCtrlCurve : public C_CUElementArray<tagTSOCurveCtrlPoint>, public C_TSOUnitCtrlCurve {
 public:
  C_TSOSplineCtrlCurve(uint32_t start, uint32_t end) : C_TSOUnitCtrlCurve(start, end) {}
  ~C_TSOSplineCtrlCurve() override = default;

  // A curve holding a copy of the points; null when memory runs out.
  static C_TSOSplineCtrlCurve* New(uint32_t start, uint32_t end, const tagTSOCurveCtrlPoint* points, uint16_t count);
  // 0 when the points can shape a curve over start .. end: at least two,
  // none earlier in time than the one before it, the first at or before
  // start and the last at or after end (and start not after end); else 2.
  static int CheckPoints(uint32_t start, uint32_t end, const tagTSOCurveCtrlPoint* points, uint16_t count);

  int GetType() const override { return kSpline; }
  // With fewer than two points the curve is flat at the one point's level
  // (0 without points).
  int Render(int16_t* levels) override;

  // Appends copies of the points; false (none added) when memory runs out.
  bool AddPoints(const tagTSOCurveCtrlPoint* points, uint16_t count);
};

class C_TSOPolylineCtrlCurve : public C_TSOSplineCtrlCurve {
 public:
  C_TSOPolylineCtrlCurve(uint32_t start, uint32_t end) : C_TSOSplineCtrlCurve(start, end) {}
  ~C_TSOPolylineCtrlCurve() override = default;

  static C_TSOPolylineCtrlCurve* New(uint32_t start, uint32_t end, const tagTSOCurveCtrlPoint* points, uint16_t count);

  int GetType() const override { return kPolyline; }
  int Render(int16_t* levels) override;
};

class C_TSOEnvelopCtrlCurve : public C_TSOUnitCtrlCurve {
 public:
  // The samples are the sound's own (signed 16-bit mono), borrowed; they
  // must reach at least to the curve's end.
  C_TSOEnvelopCtrlCurve(uint32_t start, uint32_t end, uint16_t window, const int16_t* samples)
      : C_TSOUnitCtrlCurve(start, end), m_samples(samples), m_window(window) {}

  int GetType() const override { return kEnvelop; }
  // A window of 0 samples is taken as 1. Without samples the levels are 0.
  int Render(int16_t* levels) override;

  // The control points the envelope lays over start .. end; false when
  // memory runs out.
  bool MakePoints(std::vector<tagTSOCurveCtrlPoint>* points) const;
  // A sample's magnitude as a level: |s| x 255 / 32768, rounded.
  static int LevelOf(int16_t sample);

  const int16_t* GetSamples() const { return m_samples; }
  uint16_t GetWindow() const { return m_window; }

 private:
  const int16_t* m_samples;
  uint16_t m_window;
};
