#pragma once
// One timed action event of a sound: a command (type, value, optional name)
// at a position kept either in milliseconds or in samples. I_ActionEvent
// crosses between the libraries and is declared in the public header.
#include <cstdint>

#include "foundation/cu_list.h"
#include "foundation/cu_string.h"
#include "tonalis/project.h"

class C_ActionEvent : public I_ActionEvent, public C_CUItem {
 public:
  enum : int32_t { kTimeMode = 0, kSampleMode = 1 };

  C_ActionEvent() = default;
  // Copies everything but the identifier, which the list that takes the copy gives.
  C_ActionEvent(const C_ActionEvent& other);
  C_ActionEvent& operator=(const C_ActionEvent&) = delete;

  int GetID() override { return m_itemID; }
  int GetType() override { return m_type; }
  void SetType(int type) override { m_type = type; }
  // In sample mode the time is derived: position x 1000 / rate, truncated.
  uint32_t GetTimeMs() override;
  void SetTimeMs(uint32_t timeMs) override;
  const char* GetName() override { return m_name.c_str(); }
  void SetName(const char* name) override { m_name = name; }
  int GetValue() override { return m_value; }
  void SetValue(int value) override { m_value = value; }
  // In time mode the position is derived: rate x time x 0.001, truncated.
  uint32_t GetSamplePos() override;
  void SetSamplePos(uint32_t pos) override;

  virtual ~C_ActionEvent() = default;

  // The rate only changes how the derived position is computed.
  void SetSampleRate(uint32_t rate) { m_sampleRate = rate; }
  uint32_t GetSampleRate() const { return m_sampleRate; }
  int32_t GetPositionMode() const { return m_positionMode; }

 private:
  friend class C_ActionEventMgr;

  int32_t m_type = 0;
  uint32_t m_timeMs = 0;
  uint32_t m_samplePos = 0;
  C_CUString m_name;
  int32_t m_value = 0;
  uint32_t m_sampleRate = 0;
  int32_t m_positionMode = kTimeMode;
};
