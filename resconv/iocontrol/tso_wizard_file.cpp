/*
 * Converts between the pin map's settings and a chunk of bytes made of a header, one global
 * record, pin records and point records. Reading deciphers the chunk, then takes header, global
 * record and pins in that order, because the offsets and the pin count come from the earlier
 * steps; Apply then hands the stored result to the pin map. Writing goes the other way, appending
 * records built from the pin map to byte vectors. Both directions visit pins and points in the
 * same order, which is all that ties a point to its pin.
 */
#include "resconv/iocontrol/tso_wizard_file.h"

#include <algorithm>
#include <new>

#include "audio/byte_reader.h"
#include "resconv/iocontrol/tso_chunk_cipher.h"

namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr uint16_t kGlobalSize = 16;
constexpr uint16_t kPinSize = 17;
constexpr uint16_t kPointSize = 8;
// The format counts a pin's points in 16 bits.
constexpr uint32_t kMaxPoints = 0xFFFF;

// Low byte first: 0x1234 is stored as 34 12, the order in which the records are laid out
// throughout.
void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// Runs the appends; on running out of memory each output is cut back.
template <class F>
bool Append(std::vector<uint8_t>* a, std::vector<uint8_t>* b, F fields) {
  // The sizes are taken before anything is appended, so a failure can cut away a partly written
  // record. A null output is simply left out.
  const size_t sizeA = a ? a->size() : 0;
  const size_t sizeB = b ? b->size() : 0;
  try {
    fields();
    return true;
  } catch (const std::bad_alloc&) {
    if (a) a->resize(sizeA);
    if (b) b->resize(sizeB);
    return false;
  }
}

// A record at the offset whose u16 size is at least minimum and which lies
// whole inside the chunk; its size, else 0.
uint16_t RecordAt(const std::vector<uint8_t>& chunk, size_t at, uint16_t minimum) {
  // The offset is compared first, since the subtraction would wrap for one beyond the chunk. Two
  // bytes must remain for the size field itself.
  if (at > chunk.size() || chunk.size() - at < 2) return 0;
  const uint16_t size = GetU16(chunk.data() + at);
  // A size above the minimum is accepted, so callers must step by the returned size. As the
  // minimums used are above 0, a result of 0 can only mean failure.
  return size >= minimum && size <= chunk.size() - at ? size : 0;
}

}  // namespace

int C_TSOWizardFileData::Apply() {
  I_TessioPinMapInfoMgr* map = GetPinMap();
  // Without a pin map nothing is applied; the check comes before the first setter.
  if (!map) return kNoPinMap;
  map->SetFirmwarePWMTimer(m_global.timer);
  map->SetFirmwarePWMFrequency(static_cast<int>(m_global.frequency));
  map->SetUsedRAMSize(m_global.usedRAMSize);
  map->SetUsedStackSize(m_global.usedStackSize);
  for (S_TSOWizardPin& pin : m_pins) {
    // Only kind 1 carries a convert record, and only 32 pins exist.
    if (pin.kind != 1 || pin.pin >= kTessioPinCount) continue;
    S_TSOPinConvert convert{};
    convert.convertFlag = 1;
    convert.mapEventIndex = pin.mapEventIndex;
    convert.xResolution = pin.xResolution;
    convert.yResolution = pin.yResolution;
    convert.level = 0;
    convert.pointCount = static_cast<uint32_t>(pin.points.size());
    // The convert record lives only for this turn of the loop, and its points pointer leads into
    // the vector held by m_pins.
    convert.points = pin.points.empty() ? nullptr : pin.points.data();
    map->SetPin(pin.pin, pin.outPortIndex, pin.outPortPinIndex, pin.pwmType, pin.stopValue, pin.keepLevel, &convert);
  }
  return kDone;
}

// ---- V1.00 ----

I_TessioPinMapInfoMgr* C_TSOWizardFileDataV1_00::GetPinMap() {
  // The map is asked for at each call and not kept, so each user must test the result for null.
  void* map = nullptr;
  if (!m_moduleMgr || !m_moduleMgr->QueryInfo(kModuleStatTessioPinMapInfo, &map)) return nullptr;
  return static_cast<I_TessioPinMapInfoMgr*>(map);
}

uint32_t C_TSOWizardFileDataV1_00::GetPinRecordsSize() {
  I_TessioPinMapInfoMgr* map = GetPinMap();
  uint32_t count = 0;
  for (uint16_t pin = 0; map && pin < kTessioPinCount; ++pin) {
    const S_TSOPinConvert* convert = map->GetPin(pin, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (convert && convert->convertFlag == 1) ++count;
  }
  // Besides returning the size, this stores the number of pins with convertFlag 1, which
  // WriteGlobal puts into the global record.
  m_global.pinRecordCount = static_cast<uint16_t>(count);
  return count * GetPinRecordSize();
}

uint32_t C_TSOWizardFileDataV1_00::GetPointRecordsSize() {
  I_TessioPinMapInfoMgr* map = GetPinMap();
  uint32_t points = 0;
  for (uint16_t pin = 0; map && pin < kTessioPinCount; ++pin) {
    const S_TSOPinConvert* convert = map->GetPin(pin, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!convert || convert->convertFlag != 1) continue;
    const uint32_t count = convert->pointCount;  // a packed field: read, never referred to
    // Limited per pin as in WritePins: a pin with 70000 points counts as 65535.
    points += std::min(count, kMaxPoints);
  }
  return points * GetPointRecordSize();
}

bool C_TSOWizardFileDataV1_00::WriteHeader(std::vector<uint8_t>* out) {
  if (!out) return false;
  // The fields add up to 3 + 2 + 1 + 1 + 12 + 13 = 32 bytes, the size stated in the header. The
  // three offsets are written as m_header holds them, so they must be set before this call; they
  // land at bytes 7, 11 and 15, where ReadHeader looks for them.
  return Append(out, nullptr, [&] {
    out->insert(out->end(), {'T', 'S', 'O'});
    Put16(out, kHeaderSize);
    out->push_back(1);
    out->push_back(0);
    Put32(out, m_header.globalOffset);
    Put32(out, m_header.pinOffset);
    Put32(out, m_header.pointOffset);
    out->insert(out->end(), 13, 0);
  });
}

bool C_TSOWizardFileDataV1_00::WriteGlobal(std::vector<uint8_t>* out) {
  I_TessioPinMapInfoMgr* map = GetPinMap();
  if (!out || !map) return false;
  // Called for its side effect: it refreshes pinRecordCount from the map, so the count written
  // below matches the pins WritePins will find as long as the map does not change.
  GetPinRecordsSize();
  // 2 + 4 + 4 + 2 + 2 + 2 = 16 bytes, in the order ReadGlobal takes them.
  return Append(out, nullptr, [&] {
    Put16(out, kGlobalSize);
    uint8_t timer[4] = {};
    const char* text = map->GetFirmwarePWMTimer();
    // At most three characters, so the field always ends in a zero.
    for (size_t i = 0; text && i < 3 && text[i]; ++i) timer[i] = static_cast<uint8_t>(text[i]);
    out->insert(out->end(), timer, timer + 4);
    Put32(out, static_cast<uint32_t>(map->GetFirmwarePWMFrequency()));
    Put16(out, map->GetUsedRAMSize());
    Put16(out, map->GetUsedStackSize());
    Put16(out, m_global.pinRecordCount);
  });
}

bool C_TSOWizardFileDataV1_00::WritePins(std::vector<uint8_t>* pins, std::vector<uint8_t>* points) {
  I_TessioPinMapInfoMgr* map = GetPinMap();
  if (!pins || !points || !map) return false;
  // Both outputs go through one Append, so running out of memory among the points also removes the
  // pin records already added.
  return Append(pins, points, [&] {
    for (uint16_t pin = 0; pin < kTessioPinCount; ++pin) {
      uint16_t outPort = 0;
      uint8_t outPin = 0, pwm = 0, stop = 0, keep = 0;
      const S_TSOPinConvert* convert = map->GetPin(pin, &outPort, &outPin, &pwm, &stop, &keep);
      if (!convert || convert->convertFlag != 1) continue;
      const uint32_t count = convert->pointCount;
      // The same k is stored in the pin record and drives the point loop, so the two cannot
      // disagree; a pin without a points array gets 0.
      const uint32_t k = convert->points ? std::min(count, kMaxPoints) : 0;
      Put16(pins, kPinSize);
      pins->push_back(static_cast<uint8_t>(pin));
      pins->push_back(1);
      Put16(pins, outPort);
      pins->insert(pins->end(), {outPin, pwm, stop, keep, convert->mapEventIndex});
      Put16(pins, convert->xResolution);
      pins->push_back(convert->yResolution);
      pins->push_back(convert->level);
      Put16(pins, static_cast<uint16_t>(k));
      for (uint32_t i = 0; i < k; ++i) {
        // A point record names no pin. If the first pin has 2 points and the second 3, records 0
        // .. 1 belong to the first and 2 .. 4 to the second.
        Put16(points, kPointSize);
        Put32(points, static_cast<uint32_t>(convert->points[i].x));
        points->push_back(convert->points[i].y);
        points->push_back(0);
      }
    }
  });
}

int C_TSOWizardFileDataV1_00::ReadHeader(const std::vector<uint8_t>& chunk) {
  // This covers the fixed reads below, the last of which ends at byte 18. The offsets themselves
  // are only stored here; the reads that use them do the bounds checks.
  if (chunk.size() < kHeaderSize) return kBadVersion;
  m_header.globalOffset = GetU32(chunk.data() + 7);
  m_header.pinOffset = GetU32(chunk.data() + 11);
  m_header.pointOffset = GetU32(chunk.data() + 15);
  return kDone;
}

int C_TSOWizardFileDataV1_00::ReadGlobal(const std::vector<uint8_t>& chunk) {
  // The map is not used for reading, but without one the read ends here with kNoPinMap.
  if (!GetPinMap()) return kNoPinMap;
  C_ByteReader in(chunk.data(), chunk.size());
  in.Seek(m_header.globalOffset);
  in.U16();  // the record's size: there is one global record, nothing to step over
  uint8_t timer[4];
  in.Bytes(timer, 4);
  S_TSOWizardGlobal global;
  // The text is taken from its four bytes only, whether or not they end in a zero.
  for (size_t i = 0; i < 4 && timer[i]; ++i) global.timer[i] = static_cast<char>(timer[i]);
  global.frequency = in.U32();
  global.usedRAMSize = in.U16();
  global.usedStackSize = in.U16();
  global.pinRecordCount = in.U16();
  // One check after the last field covers all the reads, and m_global is replaced only when they
  // succeeded.
  if (!in.Ok()) return kOutOfRange;
  m_global = global;
  return kDone;
}

// Needs ReadHeader for the two offsets and ReadGlobal for the record count. The pins are gathered
// in a local vector, so a failure leaves m_pins as it was.
int C_TSOWizardFileDataV1_00::ReadPins(const std::vector<uint8_t>& chunk) {
  if (!GetPinMap()) return kNoPinMap;
  std::vector<S_TSOWizardPin> pins;
  // Two positions advance side by side: one through the pin records, one through the point records
  // of all pins.
  size_t at = m_header.pinOffset;
  size_t pointAt = m_header.pointOffset;
  try {
    for (uint32_t r = 0; r < m_global.pinRecordCount; ++r) {
      const uint16_t size = RecordAt(chunk, at, kPinSize);
      if (size == 0) return kOutOfRange;
      const uint8_t* p = chunk.data() + at;
      S_TSOWizardPin pin;
      pin.pin = p[2];
      pin.kind = p[3];
      pin.outPortIndex = GetU16(p + 4);
      pin.outPortPinIndex = p[6];
      pin.pwmType = p[7];
      pin.stopValue = p[8];
      pin.keepLevel = p[9];
      pin.mapEventIndex = p[10];
      pin.xResolution = GetU16(p + 11);
      pin.yResolution = p[13];
      pin.level = p[14];
      const uint16_t k = GetU16(p + 15);
      // Each point record is at least 8 bytes: more than the rest of the
      // chunk holds cannot be there.
      if (pointAt > chunk.size() || size_t{k} * kPointSize > chunk.size() - pointAt) return kOutOfRange;
      // Every record's points are stepped over, so the next record's follow.
      if (pin.kind == 1) pin.points.reserve(k);
      for (uint16_t i = 0; i < k; ++i) {
        const uint16_t pointSize = RecordAt(chunk, pointAt, kPointSize);
        if (pointSize == 0) return kOutOfRange;
        const uint8_t* q = chunk.data() + pointAt;
        // Points of other kinds are checked and stepped over but not kept.
        if (pin.kind == 1) pin.points.push_back(S_TSOPinCurvePoint{static_cast<int32_t>(GetU32(q + 2)), q[6]});
        pointAt += pointSize;
      }
      pins.push_back(std::move(pin));
      // Steps by the record's own size, so a record of 20 bytes is read for its first 17 and then
      // passed whole.
      at += size;
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  m_pins = std::move(pins);
  return kDone;
}

// ---- the chunk ----

int C_TSOWizardFile::Read(const uint8_t* bytes, uint32_t length) {
  // The old data goes first, so after a failed Read there is nothing for Apply to use.
  m_data.reset();
  std::vector<uint8_t> chunk;
  if (!DecipherIOControlChunk(bytes, length, &chunk)) return C_TSOWizardFileData::kNoMemory;
  if (!IsIOControlHeaderV1_00(chunk, "TSO")) return C_TSOWizardFileData::kBadVersion;
  std::unique_ptr<C_TSOWizardFileDataV1_00> data(new (std::nothrow) C_TSOWizardFileDataV1_00(m_moduleMgr));
  if (!data) return C_TSOWizardFileData::kNoMemory;
  int result = data->ReadHeader(chunk);
  // Each step runs only when the one before gave 0, and the first failure becomes the result.
  if (result == 0) result = data->ReadGlobal(chunk);
  if (result == 0) result = data->ReadPins(chunk);
  // Only a completely read chunk is kept; otherwise the partly filled object is deleted on return.
  if (result == 0) m_data = std::move(data);
  return result;
}

// With nothing read, this gives the same result as a missing pin map.
int C_TSOWizardFile::Apply() { return m_data ? m_data->Apply() : C_TSOWizardFileData::kNoPinMap; }

int C_TSOWizardFile::Load(const uint8_t* bytes, uint32_t length) {
  // The pin map is not touched unless the whole chunk was read.
  const int result = Read(bytes, length);
  return result != 0 ? result : Apply();
}
