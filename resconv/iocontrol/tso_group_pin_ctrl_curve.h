#pragma once
// The group curves of one sound. ColorFlyer curves on the pins name their
// group by its place in this list, counted from 0.
#include <cstdint>

#include "foundation/cu_list.h"
#include "resconv/iocontrol/tso_group_unit_ctrl_curve.h"

class C_TSOWaveformPresentationData;

class C_TSOGroupPinCtrlCurve
    : public C_CUCustomList<I_CUList<C_TSOGroupUnitCtrlCurve>, C_TSOGroupUnitCtrlCurve, C_TSOGroupUnitCtrlCurve, 1> {
 public:
  ~C_TSOGroupPinCtrlCurve() override = default;

  // Empties the list (identifiers start again at 1) and takes the last
  // sample of the sound; 0.
  int Prepare(C_TSOWaveformPresentationData* source);
  // 0, or 1 when memory runs out (nothing added).
  int AddUnknownGroup(uint32_t start, uint32_t end);
  int AddColorFlyerGroup(uint8_t member0, uint8_t member1, uint8_t member2, uint32_t start, uint32_t end,
                         const S_TSOColorKeyPoint* keyPoints, int count);

  // N - 1 of the sound of the last Prepare; -1 for none.
  int GetLastSample() const { return m_lastSample; }

 private:
  int Append(C_TSOGroupUnitCtrlCurve* group);

  int m_lastSample = -1;
};
