#pragma once
// The project's IO-control pin map as Sonbay and the host see it. Sonbay
// reads the 32 convert records in memory when it turns IO-control curves into
// action events, and its wizard data writes pins through SetPin, so the
// record layout and the slot order are calling interfaces: keep both.
#include <cstdint>

class I_ProfileStore;

constexpr int kTessioPinCount = 32;

#pragma pack(push, 1)
// One point of a pin's adjust curve.
struct S_TSOPinCurvePoint {
  int32_t x;
  uint8_t y;
};

// The convert record of one IO-control pin, packed without padding (the
// points pointer takes its natural 8 bytes on 64-bit builds).
struct S_TSOPinConvert {
  uint8_t convertFlag;    // 0: the pin is not converted
  uint8_t mapEventIndex;  // action-event type of the pin's events
  uint16_t xResolution;   // level samples per 8000 sound samples
  uint8_t yResolution;    // number of level steps
  uint8_t level;          // output value of the top step, set by GetConvertTable
  uint32_t pointCount;
  S_TSOPinCurvePoint* points;  // pointCount points, owned by the pin map
};
#pragma pack(pop)

static_assert(sizeof(S_TSOPinCurvePoint) == 5);
static_assert(sizeof(S_TSOPinConvert) == 10 + sizeof(void*));

class I_TessioPinMapInfoMgr {
 public:
  // 1 when every key was written, 0 at the first failed write.
  virtual int Save(I_ProfileStore* store) = 0;  // 0
  virtual int Load(I_ProfileStore* store) = 0;  // 1
  // Stores the pin's port settings and copies the record's curve settings
  // (not its level) and points. 0 and nothing changed for a pin of 32 or
  // more, a null record, or points missing for a nonzero count.
  virtual int SetPin(uint16_t pin, uint16_t outPortIndex, uint8_t outPortPinIndex, uint8_t pwmType,
                     uint8_t stopValue, uint8_t keepLevel, const S_TSOPinConvert* convert) = 0;  // 2
  // The pin's convert record (owned by the pin map) and its port settings;
  // null and nothing written for a pin of 32 or more.
  virtual S_TSOPinConvert* GetPin(uint16_t pin, uint16_t* outPortIndex, uint8_t* outPortPinIndex,
                                  uint8_t* pwmType, uint8_t* stopValue, uint8_t* keepLevel) = 0;  // 3
  // The 32 records, pin 0 first, with every pin's level derived from its
  // PWM type.
  virtual S_TSOPinConvert* GetConvertTable() = 0;  // 4
  virtual void SetFirmwarePWMTimer(const char* timer) = 0;  // 5
  virtual const char* GetFirmwarePWMTimer() = 0;  // 6
  virtual void SetFirmwarePWMFrequency(int frequency) = 0;  // 7
  virtual int GetFirmwarePWMFrequency() = 0;  // 8
  virtual void SetUsedRAMSize(uint16_t size) = 0;  // 9
  virtual uint16_t GetUsedRAMSize() = 0;  // 10
  virtual void SetUsedStackSize(uint16_t size) = 0;  // 11
  virtual uint16_t GetUsedStackSize() = 0;  // 12

 protected:
  ~I_TessioPinMapInfoMgr() = default;
};
