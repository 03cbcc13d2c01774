#pragma once
// Curves that span several pins. A ColorFlyer group animates a colour over
// three pins, one per colour channel; the ColorFlyer curves on those pins
// each follow their own channel of it.
#include <cstdint>
#include <vector>

#include "foundation/cu_list.h"

// A key point of a colour animation: channel 0 in bits 0-7 of the colour,
// channel 1 in bits 8-15, channel 2 in bits 16-23.
struct S_TSOColorKeyPoint {
  uint32_t time;
  uint32_t colour;
  uint32_t interpolate;  // 1: run toward the next key point's colour
};

class C_TSOGroupUnitCtrlCurve : public C_CUItem {
 public:
  enum : int { kUnknown = 0, kColorFlyer = 1 };
  static constexpr int kMaxMembers = 16;

  C_TSOGroupUnitCtrlCurve(uint32_t start, uint32_t end) : m_start(start), m_end(end) {}
  C_TSOGroupUnitCtrlCurve(const C_TSOGroupUnitCtrlCurve&) = delete;
  C_TSOGroupUnitCtrlCurve& operator=(const C_TSOGroupUnitCtrlCurve&) = delete;
  virtual ~C_TSOGroupUnitCtrlCurve() = default;

  virtual int GetType() const = 0;

  uint8_t GetMemberCount() const { return m_memberCount; }
  // The pin number of member k; 0 for k outside the used members.
  uint8_t GetMember(int k) const { return k >= 0 && k < m_memberCount ? m_members[k] : 0; }
  uint32_t GetStart() const { return m_start; }
  uint32_t GetEnd() const { return m_end; }

 protected:
  uint8_t m_memberCount = 0;
  uint8_t m_members[kMaxMembers] = {};
  uint32_t m_start;
  uint32_t m_end;
};

class C_TSOGroupUnknownCtrlCurve : public C_TSOGroupUnitCtrlCurve {
 public:
  C_TSOGroupUnknownCtrlCurve(uint32_t start, uint32_t end) : C_TSOGroupUnitCtrlCurve(start, end) { m_memberCount = 1; }
  int GetType() const override { return kUnknown; }
};

class C_TSOGroupColorFlyerCtrlCurve : public C_TSOGroupUnitCtrlCurve {
 public:
  C_TSOGroupColorFlyerCtrlCurve(uint8_t member0, uint8_t member1, uint8_t member2, uint32_t start, uint32_t end);

  // A group with its own copy of the key points (none for a null array or
  // a count below 1); null when memory runs out.
  static C_TSOGroupColorFlyerCtrlCurve* New(uint8_t member0, uint8_t member1, uint8_t member2, uint32_t start,
                                            uint32_t end, const S_TSOColorKeyPoint* keyPoints, int count);

  int GetType() const override { return kColorFlyer; }

  int GetKeyPointCount() const { return static_cast<int>(m_keyPoints.size()); }
  const S_TSOColorKeyPoint* GetKeyPoints() const { return m_keyPoints.data(); }
  // The colour channel (0, 1 or 2) a pin follows: its first place among the
  // three members; -1 for a pin that is none of them.
  int ChannelOf(uint8_t pin) const;
  static uint8_t ChannelLevel(const S_TSOColorKeyPoint& key, int channel) {
    return static_cast<uint8_t>(key.colour >> (8 * channel));
  }

 private:
  std::vector<S_TSOColorKeyPoint> m_keyPoints;
};
