#pragma once
// One IO-control pin: its curves in the order they were added, and its
// level signal, one level per sample of the sound, into which each curve is
// rendered as it is added (so a later curve covers an earlier one).
#include <cstdint>

#include "audio/wav_data.h"
#include "foundation/cu_list.h"
#include "resconv/iocontrol/tso_unit_ctrl_curve.h"
#include "resconv/iocontrol/tso_waveform_presentation_data.h"

class C_TSOGroupPinCtrlCurve;

// Results of the operations: 0 done, 1 memory exhausted, 2 an argument out
// of range, 7 no sound to work on.
class C_TSOPwmPinCtrlCurve : public C_CUList<C_TSOUnitCtrlCurve, C_TSOUnitCtrlCurve, 1> {
 public:
  enum : int { kDone = 0, kNoMemory = 1, kOutOfRange = 2, kNoSound = 7 };

  C_TSOPwmPinCtrlCurve() = default;
  ~C_TSOPwmPinCtrlCurve() override = default;

  // Empties the pin and gives it a level signal as long as the source's
  // sound, at level 0, with one Level curve at 0 over all of it, and
  // enables it. On a failure the pin is left empty, without a level signal.
  int Prepare(C_TSOWaveformPresentationData* source);

  // Each checks that its stretch lies in the sound (start < N, end < N,
  // start not after end; with no sound every check fails), adds the curve
  // and renders it. A refused or failed add changes nothing.
  virtual int AddLevel(uint32_t start, uint32_t end, uint8_t level);
  virtual int AddSpot(uint32_t position, uint8_t level);
  virtual int AddRamp(uint32_t start, uint32_t end, uint8_t startLevel, uint8_t endLevel);
  // Also refuses a duty above 100.
  virtual int AddFlash(uint32_t start, uint32_t end, uint32_t sampleRate, uint16_t frequency, uint8_t duty,
                       uint8_t onLevel, uint8_t offLevel, uint16_t fraction, uint8_t fractionDigits);
  // Also refuses points that cannot shape the stretch
  // (C_TSOSplineCtrlCurve::CheckPoints).
  virtual int AddSpline(uint32_t start, uint32_t end, const tagTSOCurveCtrlPoint* points, uint16_t count);
  virtual int AddPolyline(uint32_t start, uint32_t end, const tagTSOCurveCtrlPoint* points, uint16_t count);
  // The samples are the sound's (signed 16-bit mono, at least N of them);
  // refused when null.
  virtual int AddEnvelop(uint32_t start, uint32_t end, uint16_t window, const int16_t* samples);
  // A curve whose group does not exist is dropped, and the result is 0.
  virtual int AddColorFlyer(uint32_t start, uint32_t end, uint8_t member, int groupIndex,
                            C_TSOGroupPinCtrlCurve* groups);

  // Appends a checked curve (owned from now on) and renders it: 0, or 1
  // when memory runs out, and then the curve is deleted and nothing changed.
  int AddCurve(C_TSOUnitCtrlCurve* curve);
  // Renders the curve into the level signal over start .. end. 1 done (a
  // missing level signal or a curve outside it is left alone), 0 when the
  // curve's working memory runs out, with the level signal untouched.
  int RenderCurve(C_TSOUnitCtrlCurve* curve);

  // The level view gives N; the level signal holds N signed 16-bit levels
  // at 8000 Hz.
  C_TSOWaveformPresentationData* GetLevelView() { return &m_levelView; }
  C_WavData* GetLevelSignal() { return &m_levelSignal; }
  uint32_t GetSampleCount() const { return m_levelView.GetSampleCount(); }
  const int16_t* GetLevels() const { return m_levelView.GetSamples(); }

  int GetEnabled() const { return m_enabled; }
  void SetEnabled(int enabled) { m_enabled = enabled; }

  // Empties the pin, drops its level signal and enables it again.
  void Empty();

 private:
  bool InSound(uint32_t start, uint32_t end) const;

  C_TSOWaveformPresentationData m_levelView;
  C_WavData m_levelSignal;
  int m_enabled = 1;
};
