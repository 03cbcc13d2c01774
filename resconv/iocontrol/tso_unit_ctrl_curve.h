#pragma once
// The curves that lie on one IO-control pin. Each covers the samples start
// to end of the sound (both included) and renders a level 0-255 for every
// one of them. Curves are made by the add operations of the pin's curve
// list, which check their arguments; Render itself never writes outside
// the end - start + 1 levels it is given, whatever the curve holds.
#include <cstdint>

#include "foundation/cu_list.h"

#pragma pack(push, 1)
// One control point as the curve records store it: 5 bytes, no padding.
struct tagTSOCurveCtrlPoint {
  uint32_t time;  // sample index
  uint8_t value;  // level
};
#pragma pack(pop)
static_assert(sizeof(tagTSOCurveCtrlPoint) == 5);

class C_TSOUnitCtrlCurve : public C_CUItem {
 public:
  enum : int {
    kLevel = 1,
    kFlash = 2,
    kRamp = 3,
    kEnvelop = 4,
    kSpline = 5,
    kPolyline = 6,
    kSpot = 7,
    kColorFlyer = 129,
  };

  C_TSOUnitCtrlCurve(uint32_t start, uint32_t end) : m_start(start), m_end(end) {}
  C_TSOUnitCtrlCurve(const C_TSOUnitCtrlCurve&) = delete;
  C_TSOUnitCtrlCurve& operator=(const C_TSOUnitCtrlCurve&) = delete;
  virtual ~C_TSOUnitCtrlCurve() = default;

  virtual int GetType() const = 0;
  // Writes end - start + 1 levels. 1 done; 0 when the curve's working
  // memory cannot be had, and then nothing is written.
  virtual int Render(int16_t* levels) = 0;
  virtual int IsValid() { return 1; }

  uint32_t GetStart() const { return m_start; }
  uint32_t GetEnd() const { return m_end; }
  // Number of levels Render writes (0 for a curve whose end lies before
  // its start, which the lists never hold).
  uint64_t GetLength() const { return m_end >= m_start ? uint64_t{m_end} - m_start + 1 : 0; }

 protected:
  uint32_t m_start;
  uint32_t m_end;
};

class C_TSOLevelCtrlCurve : public C_TSOUnitCtrlCurve {
 public:
  C_TSOLevelCtrlCurve(uint32_t start, uint32_t end, uint8_t level) : C_TSOUnitCtrlCurve(start, end), m_level(level) {}
  int GetType() const override { return kLevel; }
  int Render(int16_t* levels) override;
  uint8_t GetLevel() const { return m_level; }

 protected:
  uint8_t m_level;
};

class C_TSOSpotCtrlCurve : public C_TSOLevelCtrlCurve {
 public:
  C_TSOSpotCtrlCurve(uint32_t position, uint8_t level) : C_TSOLevelCtrlCurve(position, position, level) {}
  int GetType() const override { return kSpot; }
};

// A straight run from the start level; the last level is one step short of
// the end level.
class C_TSORampCtrlCurve : public C_TSOUnitCtrlCurve {
 public:
  C_TSORampCtrlCurve(uint32_t start, uint32_t end, uint8_t startLevel, uint8_t endLevel)
      : C_TSOUnitCtrlCurve(start, end), m_startLevel(startLevel), m_endLevel(endLevel) {}
  int GetType() const override { return kRamp; }
  int Render(int16_t* levels) override;
  uint8_t GetStartLevel() const { return m_startLevel; }
  uint8_t GetEndLevel() const { return m_endLevel; }

 private:
  uint8_t m_startLevel;
  uint8_t m_endLevel;
};

// A square wave whose phase starts with the curve's first sample.
class C_TSOFlashCtrlCurve : public C_TSOUnitCtrlCurve {
 public:
  C_TSOFlashCtrlCurve(uint32_t start, uint32_t end, uint32_t sampleRate, uint16_t frequency, uint8_t duty,
                      uint8_t onLevel, uint8_t offLevel, uint16_t fraction, uint8_t fractionDigits)
      : C_TSOUnitCtrlCurve(start, end),
        m_sampleRate(sampleRate),
        m_frequency(frequency),
        m_fraction(fraction),
        m_fractionDigits(fractionDigits),
        m_duty(duty),
        m_onLevel(onLevel),
        m_offLevel(offLevel) {}
  int GetType() const override { return kFlash; }
  int Render(int16_t* levels) override;

  // Samples of one period and of its "on" part. A period below one sample
  // counts as one; a frequency of 0 Hz gives a period longer than any sound,
  // so the curve stays on (or off with a duty of 0).
  uint64_t GetPeriod() const;
  uint64_t GetOnSamples() const;

  uint32_t GetSampleRate() const { return m_sampleRate; }
  uint16_t GetFrequency() const { return m_frequency; }
  uint16_t GetFraction() const { return m_fraction; }
  uint8_t GetFractionDigits() const { return m_fractionDigits; }
  uint8_t GetDuty() const { return m_duty; }
  uint8_t GetOnLevel() const { return m_onLevel; }
  uint8_t GetOffLevel() const { return m_offLevel; }

 private:
  uint32_t m_sampleRate;
  uint16_t m_frequency;
  uint16_t m_fraction;
  uint8_t m_fractionDigits;
  uint8_t m_duty;  // percent
  uint8_t m_onLevel;
  uint8_t m_offLevel;
};

namespace tso_curve {
// Rounding of the curves: add 0.5, truncate toward zero.
inline int64_t Round(double value) { return static_cast<int64_t>(value + 0.5); }
inline int16_t ClampLevel(int64_t level) { return static_cast<int16_t>(level < 0 ? 0 : (level > 255 ? 255 : level)); }
}  // namespace tso_curve
