#pragma once
// IO-control info data, the "KIOD" chunk of an IO-control sound: the curves
// of every pin and the group curves laid over the sound, as versioned
// records (little-endian, deciphered first):
//
//   header (32)   "KIO", u16 header size 32, version 1.0, 0, u8 pin count P,
//                 u32 pin table offset, u8 kept byte, u32 first pin record,
//                 u16 group count G, u32 first group record, 8 zero bytes
//   pin table     P u32 offsets of the pin records
//   pin record    u8 pin number (bit 7: the pin has no data), u16 curve
//                 count C, then C curve records back to back
//   curve record  u8 type, u16 record length, u32 start, u32 end, 0, then
//                 the kind's fields
//   group record  u8 type (1 ColorFlyer), u16 record length, u32 start,
//                 u32 end, 3 member pins, 0, u16 key count n, n x {u32 time,
//                 3 colour bytes, u8 interpolate}
//
// Hosts have stored these records in project files for years: the layout
// is fixed. Every count, offset and length is checked against the chunk
// before it is used, and a chunk whose records do not fit is refused before
// anything reaches the agent.
#include <cstdint>
#include <vector>

#include "resconv/iocontrol/tso_color_flyer_ctrl_curve.h"
#include "resconv/iocontrol/tso_ctrl_curve_agent.h"
#include "resconv/iocontrol/tso_spline_ctrl_curve.h"
#include "resconv/iocontrol/tso_unit_ctrl_curve.h"

struct S_TSOInfoHeader {
  uint8_t pinCount = 0;
  uint32_t pinTableOffset = 32;
  uint8_t keptByte = 0;  // kept as read; nothing uses it
  uint32_t firstPinOffset = 32;
  uint16_t groupCount = 0;
  uint32_t groupOffset = 32;
};

// Results of the reads: 0 done, 1 memory exhausted, 2 out of range (a record
// that does not fit the chunk, or a curve an add operation refuses), 6 not
// version 1.0 of the format; and whatever else an add operation gives.
class C_TSOInfoFileData {
 public:
  enum : int { kDone = 0, kNoMemory = 1, kOutOfRange = 2, kBadVersion = 6 };

  // Both are borrowed: the curves go to the agent, the sound's samples and
  // rate come from the view.
  C_TSOInfoFileData(C_TSOCtrlCurveAgent* agent, C_TSOWaveformPresentationData* source)
      : m_agent(agent), m_source(source) {}
  C_TSOInfoFileData(const C_TSOInfoFileData&) = delete;
  C_TSOInfoFileData& operator=(const C_TSOInfoFileData&) = delete;
  virtual ~C_TSOInfoFileData() = default;

  // The writers append one record to out; false when memory runs out.
  virtual bool WriteHeader(std::vector<uint8_t>* out) = 0;
  // Takes the header fields of a chunk whose header was found whole.
  virtual int ReadHeader(const std::vector<uint8_t>& chunk) = 0;
  virtual uint32_t GetHeaderSize() = 0;
  virtual uint32_t GetPinHeaderSize() = 0;
  // The record's length for the curve's kind (0 for a kind without one).
  virtual uint32_t GetCurveRecordSize(C_TSOUnitCtrlCurve* curve) = 0;
  virtual uint32_t GetGroupRecordSize(C_TSOGroupUnitCtrlCurve* group) = 0;
  virtual bool WritePinHeader(std::vector<uint8_t>* out, uint8_t pin, int hasData, uint16_t curveCount) = 0;
  virtual bool WriteLevel(std::vector<uint8_t>* out, C_TSOLevelCtrlCurve* curve) = 0;
  virtual bool WriteFlash(std::vector<uint8_t>* out, C_TSOFlashCtrlCurve* curve) = 0;
  virtual bool WriteRamp(std::vector<uint8_t>* out, C_TSORampCtrlCurve* curve) = 0;
  virtual bool WriteEnvelop(std::vector<uint8_t>* out, C_TSOEnvelopCtrlCurve* curve) = 0;
  virtual bool WriteSpline(std::vector<uint8_t>* out, C_TSOSplineCtrlCurve* curve) = 0;
  virtual bool WritePolyline(std::vector<uint8_t>* out, C_TSOPolylineCtrlCurve* curve) = 0;
  virtual bool WriteSpot(std::vector<uint8_t>* out, C_TSOSpotCtrlCurve* curve) = 0;
  virtual bool WriteColorFlyer(std::vector<uint8_t>* out, C_TSOColorFlyerCtrlCurve* curve) = 0;
  // Groups of a kind without a record write nothing.
  virtual bool WriteGroup(std::vector<uint8_t>* out, C_TSOGroupUnitCtrlCurve* group) = 0;

  // The record readers get exactly the bytes of one record (its stored
  // length, already known to lie inside the chunk).
  // false when the 3-byte pin header is not there.
  virtual bool ReadPinHeader(const uint8_t* bytes, size_t left, uint8_t* pin, int* hasData, uint16_t* count) = 0;
  virtual int ReadCurveType(const uint8_t* record, uint16_t length) = 0;
  virtual int SkipCurve(const uint8_t* record, uint16_t length) = 0;
  virtual int ReadLevel(const uint8_t* record, uint16_t length, uint8_t pin) = 0;
  virtual int ReadFlash(const uint8_t* record, uint16_t length, uint8_t pin) = 0;
  virtual int ReadRamp(const uint8_t* record, uint16_t length, uint8_t pin) = 0;
  virtual int ReadEnvelop(const uint8_t* record, uint16_t length, uint8_t pin) = 0;
  virtual int ReadSpline(const uint8_t* record, uint16_t length, uint8_t pin) = 0;
  virtual int ReadPolyline(const uint8_t* record, uint16_t length, uint8_t pin) = 0;
  virtual int ReadSpot(const uint8_t* record, uint16_t length, uint8_t pin) = 0;
  virtual int ReadColorFlyer(const uint8_t* record, uint16_t length, uint8_t pin) = 0;
  virtual int ReadUnknownGroup(const uint8_t* record, uint16_t length) = 0;
  virtual int ReadColorFlyerGroup(const uint8_t* record, uint16_t length) = 0;

  // Writes the record of any kind of unit curve (nothing for a kind without one).
  bool WriteCurve(std::vector<uint8_t>* out, C_TSOUnitCtrlCurve* curve);

  const S_TSOInfoHeader& GetHeader() const { return m_header; }
  void SetHeader(const S_TSOInfoHeader& header) { m_header = header; }
  // Off: the reads only check that each record is whole and add nothing.
  void SetApply(bool apply) { m_apply = apply; }
  bool GetApply() const { return m_apply; }

 protected:
  C_TSOCtrlCurveAgent* m_agent;
  C_TSOWaveformPresentationData* m_source;
  S_TSOInfoHeader m_header;
  bool m_apply = true;
};

class C_TSOInfoFileDataV1_00 : public C_TSOInfoFileData {
 public:
  using C_TSOInfoFileData::C_TSOInfoFileData;
  ~C_TSOInfoFileDataV1_00() override = default;

  bool WriteHeader(std::vector<uint8_t>* out) override;
  int ReadHeader(const std::vector<uint8_t>& chunk) override;
  uint32_t GetHeaderSize() override { return 32; }
  uint32_t GetPinHeaderSize() override { return 3; }
  uint32_t GetCurveRecordSize(C_TSOUnitCtrlCurve* curve) override;
  uint32_t GetGroupRecordSize(C_TSOGroupUnitCtrlCurve* group) override;
  bool WritePinHeader(std::vector<uint8_t>* out, uint8_t pin, int hasData, uint16_t curveCount) override;
  bool WriteLevel(std::vector<uint8_t>* out, C_TSOLevelCtrlCurve* curve) override;
  bool WriteFlash(std::vector<uint8_t>* out, C_TSOFlashCtrlCurve* curve) override;
  bool WriteRamp(std::vector<uint8_t>* out, C_TSORampCtrlCurve* curve) override;
  bool WriteEnvelop(std::vector<uint8_t>* out, C_TSOEnvelopCtrlCurve* curve) override;
  bool WriteSpline(std::vector<uint8_t>* out, C_TSOSplineCtrlCurve* curve) override;
  bool WritePolyline(std::vector<uint8_t>* out, C_TSOPolylineCtrlCurve* curve) override;
  bool WriteSpot(std::vector<uint8_t>* out, C_TSOSpotCtrlCurve* curve) override;
  bool WriteColorFlyer(std::vector<uint8_t>* out, C_TSOColorFlyerCtrlCurve* curve) override;
  bool WriteGroup(std::vector<uint8_t>* out, C_TSOGroupUnitCtrlCurve* group) override;
  bool ReadPinHeader(const uint8_t* bytes, size_t left, uint8_t* pin, int* hasData, uint16_t* count) override;
  int ReadCurveType(const uint8_t* record, uint16_t length) override;
  int SkipCurve(const uint8_t* record, uint16_t length) override { return kDone; }
  int ReadLevel(const uint8_t* record, uint16_t length, uint8_t pin) override;
  int ReadFlash(const uint8_t* record, uint16_t length, uint8_t pin) override;
  int ReadRamp(const uint8_t* record, uint16_t length, uint8_t pin) override;
  int ReadEnvelop(const uint8_t* record, uint16_t length, uint8_t pin) override;
  int ReadSpline(const uint8_t* record, uint16_t length, uint8_t pin) override;
  int ReadPolyline(const uint8_t* record, uint16_t length, uint8_t pin) override;
  int ReadSpot(const uint8_t* record, uint16_t length, uint8_t pin) override;
  int ReadColorFlyer(const uint8_t* record, uint16_t length, uint8_t pin) override;
  int ReadUnknownGroup(const uint8_t* record, uint16_t length) override;
  int ReadColorFlyerGroup(const uint8_t* record, uint16_t length) override;

 private:
  // The stored stretch made to fit the pin's sound: false when the curve
  // starts beyond its last sample; else the end is lowered to it.
  bool FitToPin(uint8_t pin, uint32_t start, uint32_t* end);
  int ReadPoints(const uint8_t* record, uint16_t length, uint8_t pin, bool polyline);
};

// Reads an info chunk into the agent.
class C_TSOInfoFile {
 public:
  C_TSOInfoFile(C_TSOCtrlCurveAgent* agent, C_TSOWaveformPresentationData* source)
      : m_agent(agent), m_source(source) {}
  C_TSOInfoFile(const C_TSOInfoFile&) = delete;
  C_TSOInfoFile& operator=(const C_TSOInfoFile&) = delete;
  virtual ~C_TSOInfoFile() = default;

  // The chunk as stored (enciphered). Groups first, then each pin's curves
  // in stored order. A chunk that is not whole version-1.0 data gives 6 (or
  // 2 for records beyond its end) and adds nothing; a curve that an add
  // operation refuses ends the load with its result, and the curves before
  // it stay.
  int Load(const uint8_t* bytes, uint32_t length);

 private:
  int Walk(C_TSOInfoFileData& data, const std::vector<uint8_t>& chunk);

  C_TSOCtrlCurveAgent* m_agent;
  C_TSOWaveformPresentationData* m_source;
};
