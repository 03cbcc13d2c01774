#pragma once
// The project's IO-control pin map: for each of the chip's 32 IO-control pins
// the output port and port pin it drives, how it is driven, and how its curve
// levels become action events. Saved under "TessioPinMapInfo".
#include <cstdint>

#include "foundation/cu_string.h"
#include "tonalis/project.h"

class C_TessioPinMapInfoMgr : public I_TessioPinMapInfoMgr {
 public:
  C_TessioPinMapInfoMgr();
  C_TessioPinMapInfoMgr(const C_TessioPinMapInfoMgr&) = delete;
  C_TessioPinMapInfoMgr& operator=(const C_TessioPinMapInfoMgr&) = delete;

  int Save(I_ProfileStore* store) override;
  int Load(I_ProfileStore* store) override;
  int SetPin(uint16_t pin, uint16_t outPortIndex, uint8_t outPortPinIndex, uint8_t pwmType, uint8_t stopValue,
             uint8_t keepLevel, const S_TSOPinConvert* convert) override;
  S_TSOPinConvert* GetPin(uint16_t pin, uint16_t* outPortIndex, uint8_t* outPortPinIndex, uint8_t* pwmType,
                          uint8_t* stopValue, uint8_t* keepLevel) override;
  S_TSOPinConvert* GetConvertTable() override;
  void SetFirmwarePWMTimer(const char* timer) override { m_firmwarePWMTimer = timer; }
  const char* GetFirmwarePWMTimer() override { return m_firmwarePWMTimer.c_str(); }
  void SetFirmwarePWMFrequency(int frequency) override { m_firmwarePWMFrequency = frequency; }
  int GetFirmwarePWMFrequency() override { return m_firmwarePWMFrequency; }
  void SetUsedRAMSize(uint16_t size) override { m_usedRAMSize = size; }
  uint16_t GetUsedRAMSize() override { return m_usedRAMSize; }
  void SetUsedStackSize(uint16_t size) override { m_usedStackSize = size; }
  uint16_t GetUsedStackSize() override { return m_usedStackSize; }
  virtual ~C_TessioPinMapInfoMgr();

 private:
  // Replaces the pin's points; false (nothing changed) when they cannot be had.
  bool ReplacePoints(int pin, const S_TSOPinCurvePoint* points, uint32_t count);

  uint16_t m_outPortIndex[kTessioPinCount];
  uint8_t m_outPortPinIndex[kTessioPinCount];
  uint8_t m_pwmType[kTessioPinCount];
  uint8_t m_stopValue[kTessioPinCount];
  uint8_t m_keepLevel[kTessioPinCount];
  S_TSOPinConvert m_convert[kTessioPinCount];
  C_CUString m_firmwarePWMTimer;
  int m_firmwarePWMFrequency = 30;
  uint16_t m_usedRAMSize = 0;
  uint16_t m_usedStackSize = 0;
};
