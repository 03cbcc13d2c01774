#pragma once
// A pin's part in a ColorFlyer group: the curve follows the colour channel
// that its pin carries in the group's animation.
#include <cstdint>

#include "resconv/iocontrol/tso_unit_ctrl_curve.h"

class C_TSOGroupPinCtrlCurve;
class C_TSOGroupColorFlyerCtrlCurve;

class C_TSOColorFlyerCtrlCurve : public C_TSOUnitCtrlCurve {
 public:
  // The group list is borrowed; it outlives the curve.
  C_TSOColorFlyerCtrlCurve(uint32_t start, uint32_t end, uint8_t member, int groupIndex, C_TSOGroupPinCtrlCurve* groups)
      : C_TSOUnitCtrlCurve(start, end), m_member(member), m_groupIndex(groupIndex), m_groups(groups) {}

  int GetType() const override { return kColorFlyer; }
  // Level 0 wherever the animation says nothing for the pin: a pin that is
  // none of the group's members, a group that is not a ColorFlyer group or
  // has no key points, and the samples before its first key point.
  int Render(int16_t* levels) override;
  // 1 when the group list holds an entry at the group index.
  int IsValid() override;

  uint8_t GetMember() const { return m_member; }
  int GetGroupIndex() const { return m_groupIndex; }
  C_TSOGroupPinCtrlCurve* GetGroupList() const { return m_groups; }

 private:
  uint8_t m_member;
  int m_groupIndex;
  C_TSOGroupPinCtrlCurve* m_groups;
};
