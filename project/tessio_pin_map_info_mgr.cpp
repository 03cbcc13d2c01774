/*
 * Keeps one slot per pin across parallel arrays, plus a convert record that owns its array of
 * curve points. SetPin and Load both fill the slots through ReplacePoints, the one place where
 * points are swapped. GetPin and GetConvertTable hand out pointers into the object's own storage,
 * so a later SetPin or Load shows through them and frees the points they led to. Levels are worked
 * out only in GetConvertTable, so call it after the last change of types or resolutions. Save and
 * Load share their key names, which must be changed together.
 */
#include "project/tessio_pin_map_info_mgr.h"

#include <new>

#include "project/profile_store_util.h"

namespace {
constexpr const char* kSection = "TessioPinMapInfo";
}  // namespace

C_TessioPinMapInfoMgr::C_TessioPinMapInfoMgr() {
  for (int pin = 0; pin < kTessioPinCount; ++pin) {
    m_outPortIndex[pin] = 0xFFFF;
    m_outPortPinIndex[pin] = 255;
    m_pwmType[pin] = 0;
    m_stopValue[pin] = 0;
    m_keepLevel[pin] = 0;
    // The whole record is reset before the level is set; the other way round the reset would wipe
    // out the 255.
    m_convert[pin] = S_TSOPinConvert{};
    m_convert[pin].level = 255;
  }
}

C_TessioPinMapInfoMgr::~C_TessioPinMapInfoMgr() {
  // Each record owns its points. A pin without points holds null, which delete[] accepts.
  for (S_TSOPinConvert& convert : m_convert) delete[] convert.points;
}

// The copy is made before the old array is freed. A failed allocation therefore leaves the pin as
// it was, and the points passed in may be the pin's own.
bool C_TessioPinMapInfoMgr::ReplacePoints(int pin, const S_TSOPinCurvePoint* points, uint32_t count) {
  S_TSOPinCurvePoint* copy = nullptr;
  if (count > 0) {
    copy = new (std::nothrow) S_TSOPinCurvePoint[count];
    if (!copy) return false;
    // With a count but no source points the array is filled with default points; Load uses this to
    // get a buffer that it then fills itself.
    for (uint32_t i = 0; i < count; ++i) copy[i] = points ? points[i] : S_TSOPinCurvePoint{};
  }
  S_TSOPinConvert& convert = m_convert[pin];
  // Pointer and count change together, so the count tells how many entries the array holds. A
  // count of 0 leaves a null pointer.
  delete[] convert.points;
  convert.points = copy;
  convert.pointCount = count;
  return true;
}

// Returns 1 when the pin was taken over and 0 when it was refused, in which case the pin keeps its
// former settings.
int C_TessioPinMapInfoMgr::SetPin(uint16_t pin, uint16_t outPortIndex, uint8_t outPortPinIndex, uint8_t pwmType,
                                  uint8_t stopValue, uint8_t keepLevel, const S_TSOPinConvert* convert) {
  if (pin >= kTessioPinCount || !convert) return 0;
  // A count without its points would be read from nowhere.
  if (convert->pointCount > 0 && !convert->points) return 0;
  // The one step that can fail for want of memory comes before the plain assignments, so a pin is
  // never left half changed. The record that GetPin returned for this pin may be passed back in.
  if (!ReplacePoints(pin, convert->points, convert->pointCount)) return 0;
  m_outPortIndex[pin] = outPortIndex;
  m_outPortPinIndex[pin] = outPortPinIndex;
  m_pwmType[pin] = pwmType;
  m_stopValue[pin] = stopValue;
  m_keepLevel[pin] = keepLevel;
  S_TSOPinConvert& own = m_convert[pin];
  own.convertFlag = convert->convertFlag;
  own.mapEventIndex = convert->mapEventIndex;
  own.xResolution = convert->xResolution;
  own.yResolution = convert->yResolution;
  // The level is derived, never taken from the caller.
  return 1;
}

// Output pointers may be null for values the caller does not want. The result is the live record,
// not a copy; its level is that of the last GetConvertTable call, or 255 before the first.
S_TSOPinConvert* C_TessioPinMapInfoMgr::GetPin(uint16_t pin, uint16_t* outPortIndex, uint8_t* outPortPinIndex,
                                               uint8_t* pwmType, uint8_t* stopValue, uint8_t* keepLevel) {
  if (pin >= kTessioPinCount) return nullptr;
  if (outPortIndex) *outPortIndex = m_outPortIndex[pin];
  if (outPortPinIndex) *outPortPinIndex = m_outPortPinIndex[pin];
  if (pwmType) *pwmType = m_pwmType[pin];
  if (stopValue) *stopValue = m_stopValue[pin];
  if (keepLevel) *keepLevel = m_keepLevel[pin];
  return &m_convert[pin];
}

S_TSOPinConvert* C_TessioPinMapInfoMgr::GetConvertTable() {
  // Pins of type 2 share one scale: the finest Y resolution among them.
  uint8_t sharedLevel = 0;
  // The maximum has to be known before any level is set, hence two passes. With type 2 pins of Y
  // resolution 16 and 64, both get level 64.
  for (int pin = 0; pin < kTessioPinCount; ++pin) {
    if (m_pwmType[pin] == 2 && m_convert[pin].yResolution > sharedLevel) sharedLevel = m_convert[pin].yResolution;
  }
  for (int pin = 0; pin < kTessioPinCount; ++pin) {
    switch (m_pwmType[pin]) {
      case 0: m_convert[pin].level = 1; break;
      case 1: m_convert[pin].level = 255; break;
      case 2: m_convert[pin].level = sharedLevel; break;
      // A type other than 0, 1 or 2 keeps the level it had.
      default: break;
    }
  }
  return m_convert;
}

// Stops at the first write that fails and returns 0; the values written up to then have already
// gone to the store.
int C_TessioPinMapInfoMgr::Save(I_ProfileStore* store) {
  if (!store) return 0;
  for (int pin = 0; pin < kTessioPinCount; ++pin) {
    const S_TSOPinConvert& convert = m_convert[pin];
    auto write = [&](const char* format, int value) {
      return StoreWriteInt(store, kSection, ProfileKey(format, pin).c_str(), value);
    };
    if (!write("Pin%d_Convert", convert.convertFlag)) return 0;
    // For a pin with convert flag 0 the flag is its only key written; its port, type and points
    // are not saved.
    if (convert.convertFlag == 0) continue;
    if (!write("Pin%d_OutPortIndex", m_outPortIndex[pin]) || !write("Pin%d_OutPortPinIndex", m_outPortPinIndex[pin]) ||
        !write("Pin%d_OutPinPWMType", m_pwmType[pin]) || !write("Pin%d_OutPinStopValue", m_stopValue[pin]) ||
        !write("Pin%d_OutPinKeepLevel", m_keepLevel[pin]) || !write("Pin%d_MapEventIndex", convert.mapEventIndex) ||
        !write("Pin%d_XResolution", convert.xResolution) || !write("Pin%d_YResolution", convert.yResolution) ||
        !write("Pin%d_AdjustCurveCtrlPointNum", static_cast<int>(convert.pointCount))) {
      return 0;
    }
    // The points follow their count, numbered from 0, as Load expects them.
    for (uint32_t i = 0; i < convert.pointCount; ++i) {
      const S_TSOPinCurvePoint& point = convert.points[i];
      const int n = static_cast<int>(i);
      if (!StoreWriteInt(store, kSection, ProfileKey("Pin%d_AdjustCurveCtrlPoint%d_X", pin, n).c_str(), point.x) ||
          !StoreWriteInt(store, kSection, ProfileKey("Pin%d_AdjustCurveCtrlPoint%d_Y", pin, n).c_str(), point.y)) {
        return 0;
      }
    }
  }
  return StoreWriteString(store, kSection, "FirmwarePWMTimer", m_firmwarePWMTimer.c_str()) &&
                 StoreWriteInt(store, kSection, "FirmwarePWMFrequency", m_firmwarePWMFrequency) &&
                 StoreWriteInt(store, kSection, "UsedRAMSize", m_usedRAMSize) &&
                 StoreWriteInt(store, kSection, "UsedStackSize", m_usedStackSize)
             ? 1
             : 0;
}

// Overwrites each pin in turn. Keys that are missing read as 0, so a pin without entries ends up
// with port index 0 and not the constructor's 0xFFFF.
int C_TessioPinMapInfoMgr::Load(I_ProfileStore* store) {
  if (!store) return 0;
  int result = 1;
  for (int pin = 0; pin < kTessioPinCount; ++pin) {
    auto read = [&](const char* format) { return StoreReadInt(store, kSection, ProfileKey(format, pin).c_str(), 0); };
    S_TSOPinConvert& convert = m_convert[pin];
    // The casts keep only the low bits of what is stored: 300 read into an 8-bit field becomes 44.
    convert.convertFlag = static_cast<uint8_t>(read("Pin%d_Convert"));
    m_outPortIndex[pin] = static_cast<uint16_t>(read("Pin%d_OutPortIndex"));
    m_outPortPinIndex[pin] = static_cast<uint8_t>(read("Pin%d_OutPortPinIndex"));
    m_pwmType[pin] = static_cast<uint8_t>(read("Pin%d_OutPinPWMType"));
    m_stopValue[pin] = static_cast<uint8_t>(read("Pin%d_OutPinStopValue"));
    m_keepLevel[pin] = static_cast<uint8_t>(read("Pin%d_OutPinKeepLevel"));
    convert.mapEventIndex = static_cast<uint8_t>(read("Pin%d_MapEventIndex"));
    convert.xResolution = static_cast<uint16_t>(read("Pin%d_XResolution"));
    convert.yResolution = static_cast<uint8_t>(read("Pin%d_YResolution"));
    // Taken as 16 bits, so at most 65535 points are ever read.
    const uint32_t count = static_cast<uint16_t>(read("Pin%d_AdjustCurveCtrlPointNum"));
    if (!ReplacePoints(pin, nullptr, count)) {
      // Asking for 0 points allocates nothing and so cannot fail. It drops the pin's old curve,
      // which would not match the values just read; the other pins are still loaded, but the
      // result is 0.
      ReplacePoints(pin, nullptr, 0);
      result = 0;
      continue;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const int n = static_cast<int>(i);
      convert.points[i].x = StoreReadInt(store, kSection, ProfileKey("Pin%d_AdjustCurveCtrlPoint%d_X", pin, n).c_str(), 0);
      convert.points[i].y = static_cast<uint8_t>(
          StoreReadInt(store, kSection, ProfileKey("Pin%d_AdjustCurveCtrlPoint%d_Y", pin, n).c_str(), 0));
    }
  }
  m_firmwarePWMTimer = StoreReadString(store, kSection, "FirmwarePWMTimer");
  // The fallback of 30 equals the member's initial value, so a store without this key gives the
  // same frequency as a new object.
  m_firmwarePWMFrequency = StoreReadInt(store, kSection, "FirmwarePWMFrequency", 30);
  m_usedRAMSize = static_cast<uint16_t>(StoreReadInt(store, kSection, "UsedRAMSize", 0));
  m_usedStackSize = static_cast<uint16_t>(StoreReadInt(store, kSection, "UsedStackSize", 0));
  return result;
}
