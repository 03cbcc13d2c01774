#pragma once
// IO-control wizard data, the "TSOW" chunk of an IO-control sound: the pin
// settings of the host's pin map when the sound was made, as versioned
// records (little-endian, deciphered first):
//
//   header (32)   "TSO", u16 header size 32, version 1.0, u32 offset of the
//                 global record, u32 first pin record, u32 first point
//                 record, 13 zero bytes
//   global (16)   u16 size, 4 bytes PWM timer text (zero-padded), u32 PWM
//                 frequency, u16 used RAM, u16 used stack, u16 pin records R
//   pin (17)      u16 size, pin, kind (1: a pin with a convert record), u16
//                 out-port index, out-port pin index, PWM type, stop value,
//                 keep level, map event index, u16 X resolution, Y
//                 resolution, level, u16 point count k
//   point (8)     u16 size, u32 time, value, 0; the points of all pin
//                 records one after another, k per pin in pin-record order
//
// The layout is what hosts store: it is fixed. Reading takes the whole chunk
// (each record checked to lie inside it) before anything reaches the pin
// map, so a damaged chunk changes nothing there.
#include <cstdint>
#include <memory>
#include <vector>

#include "project/i_module_stat_info_mgr.h"
#include "tonalis/project.h"

struct S_TSOWizardHeader {
  uint32_t globalOffset = 32;
  uint32_t pinOffset = 48;
  uint32_t pointOffset = 48;
};

struct S_TSOWizardGlobal {
  char timer[5] = {};  // at most 4 characters, zero-terminated
  uint32_t frequency = 0;
  uint16_t usedRAMSize = 0;
  uint16_t usedStackSize = 0;
  uint16_t pinRecordCount = 0;
};

// One pin record as read, with its points.
struct S_TSOWizardPin {
  uint8_t pin = 0;
  uint8_t kind = 0;
  uint16_t outPortIndex = 0;
  uint8_t outPortPinIndex = 0;
  uint8_t pwmType = 0;
  uint8_t stopValue = 0;
  uint8_t keepLevel = 0;
  uint8_t mapEventIndex = 0;
  uint16_t xResolution = 0;
  uint8_t yResolution = 0;
  uint8_t level = 0;
  std::vector<S_TSOPinCurvePoint> points;
};

// Results: 0 done, 1 memory exhausted, 2 a record beyond the chunk's end,
// 4 no pin map, 6 not version 1.0 of the format.
class C_TSOWizardFileData {
 public:
  enum : int { kDone = 0, kNoMemory = 1, kOutOfRange = 2, kNoPinMap = 4, kBadVersion = 6 };

  // The module manager is borrowed; its QueryInfo(8) gives the pin map.
  explicit C_TSOWizardFileData(I_ModuleStatInfoMgr* moduleMgr) : m_moduleMgr(moduleMgr) {}
  C_TSOWizardFileData(const C_TSOWizardFileData&) = delete;
  C_TSOWizardFileData& operator=(const C_TSOWizardFileData&) = delete;
  virtual ~C_TSOWizardFileData() = default;

  // The writers append to out from the pin map; false when memory runs out
  // (or, for the global record and the pins, without a pin map).
  virtual bool WriteHeader(std::vector<uint8_t>* out) = 0;
  virtual int ReadHeader(const std::vector<uint8_t>& chunk) = 0;
  virtual uint32_t GetHeaderSize() = 0;
  virtual uint32_t GetGlobalRecordSize() = 0;
  virtual uint32_t GetPinRecordSize() = 0;
  virtual uint32_t GetPointRecordSize() = 0;
  virtual uint32_t GetGlobalRecordsSize() = 0;
  // 17 x the pins whose convert flag is 1; that number becomes R.
  virtual uint32_t GetPinRecordsSize() = 0;
  // 8 x the points of those pins.
  virtual uint32_t GetPointRecordsSize() = 0;
  virtual bool WriteGlobal(std::vector<uint8_t>* out) = 0;
  // The pin records to pins, their points to points.
  virtual bool WritePins(std::vector<uint8_t>* pins, std::vector<uint8_t>* points) = 0;
  // The reads take the records into this object only.
  virtual int ReadGlobal(const std::vector<uint8_t>& chunk) = 0;
  virtual int ReadPins(const std::vector<uint8_t>& chunk) = 0;
  virtual I_TessioPinMapInfoMgr* GetPinMap() = 0;

  // Hands what the reads took to the pin map: the firmware settings, then
  // SetPin for each record of kind 1 for one of the 32 pins. 0, or 4.
  int Apply();

  const S_TSOWizardHeader& GetHeader() const { return m_header; }
  void SetHeader(const S_TSOWizardHeader& header) { m_header = header; }
  const S_TSOWizardGlobal& GetGlobal() const { return m_global; }
  const std::vector<S_TSOWizardPin>& GetPins() const { return m_pins; }

 protected:
  I_ModuleStatInfoMgr* m_moduleMgr;
  S_TSOWizardHeader m_header;
  S_TSOWizardGlobal m_global;
  std::vector<S_TSOWizardPin> m_pins;
};

class C_TSOWizardFileDataV1_00 : public C_TSOWizardFileData {
 public:
  using C_TSOWizardFileData::C_TSOWizardFileData;
  ~C_TSOWizardFileDataV1_00() override = default;

  bool WriteHeader(std::vector<uint8_t>* out) override;
  int ReadHeader(const std::vector<uint8_t>& chunk) override;
  uint32_t GetHeaderSize() override { return 32; }
  uint32_t GetGlobalRecordSize() override { return 16; }
  uint32_t GetPinRecordSize() override { return 17; }
  uint32_t GetPointRecordSize() override { return 8; }
  uint32_t GetGlobalRecordsSize() override { return GetGlobalRecordSize(); }
  uint32_t GetPinRecordsSize() override;
  uint32_t GetPointRecordsSize() override;
  bool WriteGlobal(std::vector<uint8_t>* out) override;
  bool WritePins(std::vector<uint8_t>* pins, std::vector<uint8_t>* points) override;
  int ReadGlobal(const std::vector<uint8_t>& chunk) override;
  int ReadPins(const std::vector<uint8_t>& chunk) override;
  I_TessioPinMapInfoMgr* GetPinMap() override;
};

class C_TSOWizardFile {
 public:
  explicit C_TSOWizardFile(I_ModuleStatInfoMgr* moduleMgr) : m_moduleMgr(moduleMgr) {}
  C_TSOWizardFile(const C_TSOWizardFile&) = delete;
  C_TSOWizardFile& operator=(const C_TSOWizardFile&) = delete;
  virtual ~C_TSOWizardFile() = default;

  // Read, then Apply.
  int Load(const uint8_t* bytes, uint32_t length);
  // Deciphers the chunk as stored and takes all of it, changing nothing:
  // 0, 1, 2, 4 (no pin map) or 6.
  int Read(const uint8_t* bytes, uint32_t length);
  // Hands what Read took to the pin map: 0, or 4 (also without a Read).
  int Apply();

 private:
  I_ModuleStatInfoMgr* m_moduleMgr;
  std::unique_ptr<C_TSOWizardFileDataV1_00> m_data;
};
