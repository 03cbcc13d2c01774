/*
 * Builds ColorFlyer groups that own their key points, and finds which colour channel a pin
 * follows.
 */
#include "resconv/iocontrol/tso_group_unit_ctrl_curve.h"

#include <new>

C_TSOGroupColorFlyerCtrlCurve::C_TSOGroupColorFlyerCtrlCurve(uint8_t member0, uint8_t member1, uint8_t member2,
                                                             uint32_t start, uint32_t end)
    : C_TSOGroupUnitCtrlCurve(start, end) {
  m_memberCount = 3;
  m_members[0] = member0;
  m_members[1] = member1;
  m_members[2] = member2;
}

C_TSOGroupColorFlyerCtrlCurve* C_TSOGroupColorFlyerCtrlCurve::New(uint8_t member0, uint8_t member1, uint8_t member2,
                                                                  uint32_t start, uint32_t end,
                                                                  const S_TSOColorKeyPoint* keyPoints, int count) {
  auto* group = new (std::nothrow) C_TSOGroupColorFlyerCtrlCurve(member0, member1, member2, start, end);
  if (!group) return nullptr;
  if (keyPoints && count > 0) {
    // The allocation above reports failure as null, but the vector throws; catching it here gives
    // callers one failure form, a null, with the half-built group freed.
    try {
      group->m_keyPoints.assign(keyPoints, keyPoints + count);
    } catch (const std::bad_alloc&) {
      delete group;
      return nullptr;
    }
  }
  return group;
}

int C_TSOGroupColorFlyerCtrlCurve::ChannelOf(uint8_t pin) const {
  for (int k = 0; k < 3; ++k) {
    // The lowest channel wins when a pin is named twice: members 5, 5, 7 give channel 0 for pin 5.
    if (m_members[k] == pin) return k;
  }
  return -1;
}
