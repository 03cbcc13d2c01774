/*
 * Stores a sound's IO-control curves as little-endian records in a chunk and reads them back into
 * the curve agent. Writing appends one record at a time to a byte vector and takes back a record
 * that fails halfway. Loading deciphers the chunk, tests its version, then walks it twice with the
 * same code: the first walk only checks, the second adds. Each walk goes through the group
 * records, then through a table of offsets to the pins, each pin having a small header followed by
 * its curves. A record carries its own length, and that length alone moves the walk to the next
 * one.
 */
#include "resconv/iocontrol/tso_info_file.h"

#include <new>

#include "audio/byte_reader.h"
#include "audio/wav_info.h"
#include "resconv/iocontrol/tso_chunk_cipher.h"

namespace {

// The sum of what WriteHeader appends: 24 bytes of fields and 8 zeros.
constexpr uint32_t kHeaderSize = 32;
// Type 1, length 2, start 4, end 4 and one zero byte.
constexpr uint16_t kCurveHeadSize = 12;
// Type, length, start and end: what every group record has.
constexpr uint16_t kGroupHeadSize = 11;
// The 11 bytes of the group head, three member pins, a zero byte and a 16-bit key point count.
constexpr uint16_t kColorFlyerGroupSize = 17;
// Time 4, one byte for each of three channels, interpolate 1.
constexpr uint16_t kKeyPointSize = 8;
// Time 4, level 1.
constexpr uint16_t kPointSize = 5;
// A Flash record before the frequency fraction was added ends after the off level.
constexpr uint16_t kShortFlashSize = 17;
// The 17 bytes of the short form, then a 16-bit fraction and its digit count.
constexpr uint16_t kFlashSize = 20;

// Appends little-endian fields; a write that runs out of memory leaves out
// as it was.
class C_RecordWriter {
 public:
  // The size is noted at construction and is the point a failed Write returns to, so a writer
  // serves one record and must be made just before it is written.
  explicit C_RecordWriter(std::vector<uint8_t>* out) : m_out(out), m_before(out ? out->size() : 0) {}
  // Runs the callback, which appends the fields in order. A null vector is refused here, so the
  // field methods need no test of their own.
  template <class F>
  bool Write(F fields) {
    if (!m_out) return false;
    try {
      fields(*this);
      return true;
    } catch (const std::bad_alloc&) {
      // Shrinking needs no new memory, so the way back cannot itself fail.
      m_out->resize(m_before);
      return false;
    }
  }
  void U8(uint8_t v) { m_out->push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Zeros(size_t n) { m_out->insert(m_out->end(), n, 0); }

 private:
  std::vector<uint8_t>* m_out;
  size_t m_before;
};

// The head every curve record starts with.
void CurveHead(C_RecordWriter& w, int type, uint32_t size, C_TSOUnitCtrlCurve* curve) {
  w.U8(static_cast<uint8_t>(type));
  // The length covers the whole record, head included. It is cut to 16 bits here, so writers of
  // records with a variable size must test the size first.
  w.U16(static_cast<uint16_t>(size));
  w.U32(curve->GetStart());
  w.U32(curve->GetEnd());
  // Readers skip this byte; it brings the head to 12 bytes.
  w.U8(0);
}

// The start and end of a record, read after its type and length.
struct S_Stretch {
  uint32_t start;
  uint32_t end;
};
// Skips the type byte and the 16-bit length, and leaves the reader at byte 11. Nothing is tested
// here: each caller asks Ok() once its fixed fields are read.
S_Stretch ReadStretch(C_ByteReader& in) {
  in.Seek(3);
  S_Stretch s;
  s.start = in.U32();
  s.end = in.U32();
  return s;
}

}  // namespace

// Picks the writer by the curve's type number. A curve whose class does not match its number
// becomes null in the cast, which the version 1.0 writers refuse. A type without a writer adds
// nothing and still counts as success.
bool C_TSOInfoFileData::WriteCurve(std::vector<uint8_t>* out, C_TSOUnitCtrlCurve* curve) {
  if (!curve) return false;
  switch (curve->GetType()) {
    case C_TSOUnitCtrlCurve::kLevel: return WriteLevel(out, dynamic_cast<C_TSOLevelCtrlCurve*>(curve));
    case C_TSOUnitCtrlCurve::kSpot: return WriteSpot(out, dynamic_cast<C_TSOSpotCtrlCurve*>(curve));
    case C_TSOUnitCtrlCurve::kRamp: return WriteRamp(out, dynamic_cast<C_TSORampCtrlCurve*>(curve));
    case C_TSOUnitCtrlCurve::kFlash: return WriteFlash(out, dynamic_cast<C_TSOFlashCtrlCurve*>(curve));
    case C_TSOUnitCtrlCurve::kEnvelop: return WriteEnvelop(out, dynamic_cast<C_TSOEnvelopCtrlCurve*>(curve));
    case C_TSOUnitCtrlCurve::kSpline: return WriteSpline(out, dynamic_cast<C_TSOSplineCtrlCurve*>(curve));
    case C_TSOUnitCtrlCurve::kPolyline: return WritePolyline(out, dynamic_cast<C_TSOPolylineCtrlCurve*>(curve));
    case C_TSOUnitCtrlCurve::kColorFlyer:
      return WriteColorFlyer(out, dynamic_cast<C_TSOColorFlyerCtrlCurve*>(curve));
    default: return true;
  }
}

// ---- sizes and writers ----

uint32_t C_TSOInfoFileDataV1_00::GetCurveRecordSize(C_TSOUnitCtrlCurve* curve) {
  // These sizes must equal what the writers append, because the stored length is what leads a
  // reader to the next record. A polyline of 3 points takes 14 + 3 x 5 = 29 bytes.
  if (!curve) return 0;
  switch (curve->GetType()) {
    case C_TSOUnitCtrlCurve::kLevel:
    case C_TSOUnitCtrlCurve::kSpot: return 13;
    case C_TSOUnitCtrlCurve::kFlash: return kFlashSize;
    case C_TSOUnitCtrlCurve::kRamp:
    case C_TSOUnitCtrlCurve::kEnvelop:
    case C_TSOUnitCtrlCurve::kColorFlyer: return 14;
    case C_TSOUnitCtrlCurve::kSpline:
    case C_TSOUnitCtrlCurve::kPolyline: {
      auto* spline = dynamic_cast<C_TSOSplineCtrlCurve*>(curve);
      return spline ? 14 + kPointSize * static_cast<uint32_t>(spline->GetCount()) : 0;
    }
    default: return 0;
  }
}

// A ColorFlyer group with 2 key points takes 17 + 2 x 8 = 33 bytes; any other group counts as 0.
uint32_t C_TSOInfoFileDataV1_00::GetGroupRecordSize(C_TSOGroupUnitCtrlCurve* group) {
  auto* flyer = dynamic_cast<C_TSOGroupColorFlyerCtrlCurve*>(group);
  return flyer ? kColorFlyerGroupSize + kKeyPointSize * static_cast<uint32_t>(flyer->GetKeyPointCount()) : 0;
}

// The order and widths must stay in step with ReadHeader, which picks the fields by fixed
// position: pin count at byte 8, pin table offset at 9, group count at 18, group offset at 20.
bool C_TSOInfoFileDataV1_00::WriteHeader(std::vector<uint8_t>* out) {
  return C_RecordWriter(out).Write([this](C_RecordWriter& w) {
    w.U8('K');
    w.U8('I');
    w.U8('O');
    w.U16(kHeaderSize);
    // Three version bytes, 1, 0, 0, complete the first 8 bytes.
    w.U8(1);
    w.U8(0);
    w.U8(0);
    w.U8(m_header.pinCount);
    // Offsets count from the start of the chunk.
    w.U32(m_header.pinTableOffset);
    // Carried from a header that was read to one that is written, without being interpreted here.
    w.U8(m_header.keptByte);
    // Loading finds each pin through the offset table and does not use this field.
    w.U32(m_header.firstPinOffset);
    w.U16(m_header.groupCount);
    w.U32(m_header.groupOffset);
    w.Zeros(8);
  });
}

bool C_TSOInfoFileDataV1_00::WritePinHeader(std::vector<uint8_t>* out, uint8_t pin, int hasData,
                                            uint16_t curveCount) {
  return C_RecordWriter(out).Write([&](C_RecordWriter& w) {
    // The top bit is set when the pin has no data, so the sense is inverted: pin 5 gives 0x05 with
    // data and 0x85 without. The number itself keeps 7 bits.
    w.U8(static_cast<uint8_t>((pin & 0x7F) | (hasData ? 0 : 0x80)));
    w.U16(curveCount);
  });
}

bool C_TSOInfoFileDataV1_00::WriteLevel(std::vector<uint8_t>* out, C_TSOLevelCtrlCurve* curve) {
  if (!curve) return false;
  return C_RecordWriter(out).Write([&](C_RecordWriter& w) {
    CurveHead(w, C_TSOUnitCtrlCurve::kLevel, 13, curve);
    w.U8(curve->GetLevel());
  });
}

bool C_TSOInfoFileDataV1_00::WriteSpot(std::vector<uint8_t>* out, C_TSOSpotCtrlCurve* curve) {
  if (!curve) return false;
  return C_RecordWriter(out).Write([&](C_RecordWriter& w) {
    // Same layout as a level record; only the type byte tells them apart.
    CurveHead(w, C_TSOUnitCtrlCurve::kSpot, 13, curve);
    w.U8(curve->GetLevel());
  });
}

bool C_TSOInfoFileDataV1_00::WriteFlash(std::vector<uint8_t>* out, C_TSOFlashCtrlCurve* curve) {
  if (!curve) return false;
  return C_RecordWriter(out).Write([&](C_RecordWriter& w) {
    CurveHead(w, C_TSOUnitCtrlCurve::kFlash, kFlashSize, curve);
    w.U16(curve->GetFrequency());
    w.U8(curve->GetDuty());
    w.U8(curve->GetOnLevel());
    w.U8(curve->GetOffLevel());
    // The fraction follows the off level, so the first 17 bytes are laid out as in the short form.
    w.U16(curve->GetFraction());
    w.U8(curve->GetFractionDigits());
  });
}

bool C_TSOInfoFileDataV1_00::WriteRamp(std::vector<uint8_t>* out, C_TSORampCtrlCurve* curve) {
  if (!curve) return false;
  return C_RecordWriter(out).Write([&](C_RecordWriter& w) {
    CurveHead(w, C_TSOUnitCtrlCurve::kRamp, 14, curve);
    w.U8(curve->GetStartLevel());
    w.U8(curve->GetEndLevel());
  });
}

bool C_TSOInfoFileDataV1_00::WriteEnvelop(std::vector<uint8_t>* out, C_TSOEnvelopCtrlCurve* curve) {
  if (!curve) return false;
  return C_RecordWriter(out).Write([&](C_RecordWriter& w) {
    CurveHead(w, C_TSOUnitCtrlCurve::kEnvelop, 14, curve);
    w.U16(curve->GetWindow());
  });
}

bool C_TSOInfoFileDataV1_00::WriteSpline(std::vector<uint8_t>* out, C_TSOSplineCtrlCurve* curve) {
  if (!curve) return false;
  // 13104 points are the most that fit: 14 + 13104 x 5 = 65534, while one more gives 65539.
  const uint32_t size = GetCurveRecordSize(curve);
  // The record's length is 16 bits: more points than that carries cannot be stored.
  if (size > 0xFFFF) return false;
  return C_RecordWriter(out).Write([&](C_RecordWriter& w) {
    // The type is asked of the curve rather than fixed, because polylines are written through here
    // too.
    CurveHead(w, curve->GetType(), size, curve);
    const auto& points = curve->Records();
    w.U16(static_cast<uint16_t>(points.size()));
    for (const auto& p : points) {
      w.U32(p.value.time);
      w.U8(p.value.value);
    }
  });
}

bool C_TSOInfoFileDataV1_00::WritePolyline(std::vector<uint8_t>* out, C_TSOPolylineCtrlCurve* curve) {
  return WriteSpline(out, curve);
}

bool C_TSOInfoFileDataV1_00::WriteColorFlyer(std::vector<uint8_t>* out, C_TSOColorFlyerCtrlCurve* curve) {
  if (!curve) return false;
  return C_RecordWriter(out).Write([&](C_RecordWriter& w) {
    CurveHead(w, C_TSOUnitCtrlCurve::kColorFlyer, 14, curve);
    w.U16(static_cast<uint16_t>(curve->GetGroupIndex()));
  });
}

bool C_TSOInfoFileDataV1_00::WriteGroup(std::vector<uint8_t>* out, C_TSOGroupUnitCtrlCurve* group) {
  auto* flyer = dynamic_cast<C_TSOGroupColorFlyerCtrlCurve*>(group);
  if (!flyer) return group != nullptr;
  const uint32_t size = GetGroupRecordSize(flyer);
  // The limit is 8189 key points: 17 + 8189 x 8 = 65529.
  if (size > 0xFFFF) return false;
  return C_RecordWriter(out).Write([&](C_RecordWriter& w) {
    w.U8(C_TSOGroupUnitCtrlCurve::kColorFlyer);
    w.U16(static_cast<uint16_t>(size));
    w.U32(flyer->GetStart());
    w.U32(flyer->GetEnd());
    for (int k = 0; k < 3; ++k) w.U8(flyer->GetMember(k));
    w.U8(0);
    w.U16(static_cast<uint16_t>(flyer->GetKeyPointCount()));
    for (int k = 0; k < flyer->GetKeyPointCount(); ++k) {
      const S_TSOColorKeyPoint& key = flyer->GetKeyPoints()[k];
      w.U32(key.time);
      // The colour goes out lowest channel first: 0x030201 is stored as 1, 2, 3. Bits 24 to 31 are
      // not stored.
      w.U8(static_cast<uint8_t>(key.colour));
      w.U8(static_cast<uint8_t>(key.colour >> 8));
      w.U8(static_cast<uint8_t>(key.colour >> 16));
      w.U8(key.interpolate ? 1 : 0);
    }
  });
}

// ---- readers ----

int C_TSOInfoFileDataV1_00::ReadHeader(const std::vector<uint8_t>& chunk) {
  // Only the size is tested, which makes the fixed positions below readable. Load has already
  // tested the version, and Walk tests each offset when it uses it.
  if (chunk.size() < kHeaderSize) return kBadVersion;
  const uint8_t* h = chunk.data();
  m_header.pinCount = h[8];
  m_header.pinTableOffset = GetU32(h + 9);
  m_header.keptByte = h[13];
  m_header.firstPinOffset = GetU32(h + 14);
  m_header.groupCount = GetU16(h + 18);
  m_header.groupOffset = GetU32(h + 20);
  return kDone;
}

// The number has 7 bits and can be as high as 127, so the caller must still compare it with the
// pin count.
bool C_TSOInfoFileDataV1_00::ReadPinHeader(const uint8_t* bytes, size_t left, uint8_t* pin, int* hasData,
                                           uint16_t* count) {
  if (!bytes || left < GetPinHeaderSize()) return false;
  *pin = bytes[0] & 0x7F;
  *hasData = (bytes[0] & 0x80) ? 0 : 1;
  *count = GetU16(bytes + 1);
  return true;
}

int C_TSOInfoFileDataV1_00::ReadCurveType(const uint8_t* record, uint16_t length) {
  return record && length > 0 ? record[0] : 0;
}

// Cuts a stretch to the pin's sound and tells whether any of it is left. With 1000 samples, 900 ..
// 1500 becomes 900 .. 999, and a start of 1000 gives false. The signed 64-bit last sample is -1
// for an empty sound or a missing pin, so every start is then refused.
bool C_TSOInfoFileDataV1_00::FitToPin(uint8_t pin, uint32_t start, uint32_t* end) {
  C_TSOPwmPinCtrlCurve* list = m_agent ? m_agent->GetPin(pin) : nullptr;
  const int64_t last = list ? static_cast<int64_t>(list->GetSampleCount()) - 1 : -1;
  if (start > last) return false;
  if (*end > last) *end = static_cast<uint32_t>(last);
  return true;
}

// The pattern the other curve readers follow: decode the fixed fields, fail if the record is too
// short for them, stop there in the checking walk, and only then touch the pin. A curve that
// starts beyond the sound is left out and still counts as done.
int C_TSOInfoFileDataV1_00::ReadLevel(const uint8_t* record, uint16_t length, uint8_t pin) {
  C_ByteReader in(record, length);
  S_Stretch s = ReadStretch(in);
  in.Skip(1);
  const uint8_t level = in.U8();
  if (!in.Ok()) return kOutOfRange;
  if (!m_apply || !FitToPin(pin, s.start, &s.end)) return kDone;
  return m_agent->GetPin(pin)->AddLevel(s.start, s.end, level);
}

// A spot covers one sample, so the stored end is read but not passed on.
int C_TSOInfoFileDataV1_00::ReadSpot(const uint8_t* record, uint16_t length, uint8_t pin) {
  C_ByteReader in(record, length);
  const S_Stretch s = ReadStretch(in);
  in.Skip(1);
  const uint8_t level = in.U8();
  if (!in.Ok()) return kOutOfRange;
  if (!m_apply) return kDone;
  C_TSOPwmPinCtrlCurve* list = m_agent ? m_agent->GetPin(pin) : nullptr;
  // Not skipped when it lies beyond the sound: the pin refuses it, and that
  // ends the load.
  return list ? list->AddSpot(s.start, level) : kOutOfRange;
}

int C_TSOInfoFileDataV1_00::ReadRamp(const uint8_t* record, uint16_t length, uint8_t pin) {
  C_ByteReader in(record, length);
  S_Stretch s = ReadStretch(in);
  in.Skip(1);
  const uint8_t startLevel = in.U8();
  const uint8_t endLevel = in.U8();
  if (!in.Ok()) return kOutOfRange;
  if (!m_apply || !FitToPin(pin, s.start, &s.end)) return kDone;
  return m_agent->GetPin(pin)->AddRamp(s.start, s.end, startLevel, endLevel);
}

int C_TSOInfoFileDataV1_00::ReadEnvelop(const uint8_t* record, uint16_t length, uint8_t pin) {
  C_ByteReader in(record, length);
  S_Stretch s = ReadStretch(in);
  in.Skip(1);
  const uint16_t window = in.U16();
  if (!in.Ok()) return kOutOfRange;
  if (!m_apply || !FitToPin(pin, s.start, &s.end)) return kDone;
  // The envelope is given the sound's samples as well as its window.
  return m_agent->GetPin(pin)->AddEnvelop(s.start, s.end, window, m_source ? m_source->GetSamples() : nullptr);
}

int C_TSOInfoFileDataV1_00::ReadFlash(const uint8_t* record, uint16_t length, uint8_t pin) {
  // A record cut before the off level is refused; 17 bytes are enough.
  if (length < kShortFlashSize) return kOutOfRange;
  C_ByteReader in(record, length);
  S_Stretch s = ReadStretch(in);
  in.Skip(1);
  const uint16_t frequency = in.U16();
  const uint8_t duty = in.U8();
  const uint8_t onLevel = in.U8();
  const uint8_t offLevel = in.U8();
  // Both stay 0 for lengths of 17 to 19, which means a plain whole frequency.
  uint16_t fraction = 0;
  uint8_t digits = 0;
  // Records written before the frequency fraction existed end here; the
  // fraction is taken only from a record that holds it whole.
  if (length >= kFlashSize) {
    fraction = in.U16();
    digits = in.U8();
  }
  if (!in.Ok()) return kOutOfRange;
  if (!m_apply || !FitToPin(pin, s.start, &s.end)) return kDone;
  // The sound's own rate, not cut to 16 bits.
  const uint32_t rate = m_source && m_source->GetFormat() ? m_source->GetFormat()->GetSampleRate() : 0;
  return m_agent->GetPin(pin)->AddFlash(s.start, s.end, rate, frequency, duty, onLevel, offLevel, fraction, digits);
}

int C_TSOInfoFileDataV1_00::ReadPoints(const uint8_t* record, uint16_t length, uint8_t pin, bool polyline) {
  C_ByteReader in(record, length);
  S_Stretch s = ReadStretch(in);
  in.Skip(1);
  const uint16_t n = in.U16();
  // The count comes from the chunk, so it is measured against the bytes left before anything is
  // allocated: 3 points need 15 bytes after the 14 fixed ones. This also lets the loop below read
  // without testing again.
  if (!in.Ok() || !in.Has(size_t{n} * kPointSize)) return kOutOfRange;
  if (!m_apply || !FitToPin(pin, s.start, &s.end)) return kDone;
  std::vector<tagTSOCurveCtrlPoint> points;
  // Reached only in the applying walk; the checking walk allocates nothing for points.
  try {
    points.resize(n);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  for (tagTSOCurveCtrlPoint& p : points) {
    p.time = in.U32();
    p.value = in.U8();
  }
  C_TSOPwmPinCtrlCurve* list = m_agent->GetPin(pin);
  return polyline ? list->AddPolyline(s.start, s.end, points.data(), n)
                  : list->AddSpline(s.start, s.end, points.data(), n);
}

int C_TSOInfoFileDataV1_00::ReadSpline(const uint8_t* record, uint16_t length, uint8_t pin) {
  return ReadPoints(record, length, pin, false);
}

int C_TSOInfoFileDataV1_00::ReadPolyline(const uint8_t* record, uint16_t length, uint8_t pin) {
  return ReadPoints(record, length, pin, true);
}

int C_TSOInfoFileDataV1_00::ReadColorFlyer(const uint8_t* record, uint16_t length, uint8_t pin) {
  C_ByteReader in(record, length);
  S_Stretch s = ReadStretch(in);
  in.Skip(1);
  const uint16_t group = in.U16();
  if (!in.Ok()) return kOutOfRange;
  if (!m_apply || !FitToPin(pin, s.start, &s.end)) return kDone;
  // The group number is passed as stored, a place counted from 0, together with the list it refers
  // to. That list has to be filled by now.
  return m_agent->GetPin(pin)->AddColorFlyer(s.start, s.end, pin, group, m_agent->GetGroupList());
}

// Takes any group type other than ColorFlyer. Only the 11 head bytes are needed, so no twelfth
// byte is skipped as in curve records; what follows the head is ignored.
int C_TSOInfoFileDataV1_00::ReadUnknownGroup(const uint8_t* record, uint16_t length) {
  C_ByteReader in(record, length);
  S_Stretch s = ReadStretch(in);
  if (!in.Ok()) return kOutOfRange;
  if (!m_apply) return kDone;
  C_TSOGroupPinCtrlCurve* groups = m_agent->GetGroupList();
  const int last = groups->GetLastSample();
  // For an empty sound the last sample is -1 and the end stays as stored.
  if (last >= 0 && s.end > static_cast<uint32_t>(last)) s.end = static_cast<uint32_t>(last);
  // Kept even when it starts beyond the sound: it holds its place in the list.
  return groups->AddUnknownGroup(s.start, s.end);
}

int C_TSOInfoFileDataV1_00::ReadColorFlyerGroup(const uint8_t* record, uint16_t length) {
  if (length < kColorFlyerGroupSize) return kOutOfRange;
  C_ByteReader in(record, length);
  S_Stretch s = ReadStretch(in);
  uint8_t members[3];
  for (uint8_t& m : members) m = in.U8();
  in.Skip(1);
  const uint16_t n = in.U16();
  // Two key points need 16 bytes after the 17 fixed ones, 33 in all.
  if (!in.Ok() || !in.Has(size_t{n} * kKeyPointSize)) return kOutOfRange;
  if (!m_apply) return kDone;
  C_TSOGroupPinCtrlCurve* groups = m_agent->GetGroupList();
  // Widened so that the unsigned start compares correctly with -1: in an empty sound every
  // ColorFlyer group takes the branch below.
  const int64_t last = groups->GetLastSample();
  if (s.start > last) {
    // The pins' ColorFlyer curves name groups by their place in the list; a
    // group left out would shift every later one onto the wrong curves. A
    // group without animation keeps the place (its curves stay at level 0).
    return groups->AddUnknownGroup(s.start, s.end);
  }
  // Only the group's end is cut to the sound; the key points keep their stored times.
  if (s.end > last) s.end = static_cast<uint32_t>(last);
  std::vector<S_TSOColorKeyPoint> keys;
  try {
    keys.resize(n);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  for (S_TSOColorKeyPoint& key : keys) {
    key.time = in.U32();
    const uint32_t c0 = in.U8();
    const uint32_t c1 = in.U8();
    const uint32_t c2 = in.U8();
    // Undoes the byte order of WriteGroup: bytes 1, 2, 3 give 0x030201.
    key.colour = c0 | c1 << 8 | c2 << 16;
    key.interpolate = in.U8() != 0 ? 1 : 0;
  }
  return groups->AddColorFlyerGroup(members[0], members[1], members[2], s.start, s.end, keys.data(), n);
}

// ---- the chunk ----

int C_TSOInfoFile::Load(const uint8_t* bytes, uint32_t length) {
  // Work is done on a deciphered copy; the caller's bytes are only read.
  std::vector<uint8_t> chunk;
  if (!DecipherIOControlChunk(bytes, length, &chunk)) return C_TSOInfoFileData::kNoMemory;
  if (!IsIOControlHeaderV1_00(chunk, "KIO")) return C_TSOInfoFileData::kBadVersion;
  // Comes after the version test, so a chunk of another version is reported as such even without
  // an agent.
  if (!m_agent) return C_TSOPwmPinCtrlCurve::kNoSound;
  C_TSOInfoFileDataV1_00 data(m_agent, m_source);
  // Every record is checked to lie whole inside the chunk before the first
  // curve is added, so a damaged chunk leaves the agent as it was.
  data.SetApply(false);
  // The checking walk takes the same path as the applying one, so a new record type needs its
  // length tests placed before the reader's apply test.
  const int checked = Walk(data, chunk);
  if (checked != 0) return checked;
  data.SetApply(true);
  // This walk can still fail, when memory runs out or a pin refuses a curve. Curves added before
  // that point stay in the agent.
  return Walk(data, chunk);
}

// Runs identically for both walks apart from the apply setting held in data. The first nonzero
// result ends it and is returned unchanged.
int C_TSOInfoFile::Walk(C_TSOInfoFileData& data, const std::vector<uint8_t>& chunk) {
  using D = C_TSOInfoFileData;
  int result = data.ReadHeader(chunk);
  if (result != 0) return result;
  const S_TSOInfoHeader header = data.GetHeader();
  const size_t size = chunk.size();
  // A record whose type and length lie inside the chunk, at least minimum
  // bytes long and whole inside the chunk.
  auto record = [&](size_t at, uint16_t minimum, uint16_t* length) {
    // The position is compared with the size first, since the unsigned subtraction would wrap if
    // it lay beyond the end. Three bytes are what type and length need.
    if (at > size || size - at < 3) return false;
    *length = GetU16(chunk.data() + at + 1);
    // The minimum is never 0 in the calls below, so each record moves the walk forward and a
    // damaged length cannot hold it in place. The upper bound keeps the next position within the
    // chunk.
    return *length >= minimum && *length <= size - at;
  };

  // Groups first: the pins' ColorFlyer curves refer to them.
  size_t at = header.groupOffset;
  for (uint32_t g = 0; g < header.groupCount; ++g) {
    uint16_t length = 0;
    if (!record(at, kGroupHeadSize, &length)) return D::kOutOfRange;
    const uint8_t* rec = chunk.data() + at;
    // Types other than ColorFlyer are still read, because each group record must take up one place
    // in the list.
    result = rec[0] == C_TSOGroupUnitCtrlCurve::kColorFlyer ? data.ReadColorFlyerGroup(rec, length)
                                                            : data.ReadUnknownGroup(rec, length);
    if (result != 0) return result;
    at += length;
  }

  // The table is a row of 32-bit offsets, one for each pin header. Pins may therefore lie anywhere
  // in the chunk and in any order.
  C_ByteReader table(chunk.data(), size);
  table.Seek(header.pinTableOffset);
  for (uint32_t p = 0; p < header.pinCount; ++p) {
    const uint32_t offset = table.U32();
    // An offset equal to the size passes here, but leaves 0 bytes and is refused by ReadPinHeader.
    if (!table.Ok() || offset > size) return D::kOutOfRange;
    uint8_t pin = 0;
    int hasData = 0;
    uint16_t count = 0;
    if (!data.ReadPinHeader(chunk.data() + offset, size - offset, &pin, &hasData, &count)) return D::kOutOfRange;
    // Only 32 pins exist; a record for another is not ours to apply.
    if (pin >= C_TSOCtrlCurveAgent::kPinCount) continue;
    // The curve records follow the pin header without a gap.
    at = offset + data.GetPinHeaderSize();
    for (uint32_t c = 0; c < count; ++c) {
      uint16_t length = 0;
      if (!record(at, kCurveHeadSize, &length)) return D::kOutOfRange;
      const uint8_t* rec = chunk.data() + at;
      // Every reader gets the whole record from its type byte on, so positions inside it count
      // from the record's start, not from the chunk's.
      switch (data.ReadCurveType(rec, length)) {
        case C_TSOUnitCtrlCurve::kLevel: result = data.ReadLevel(rec, length, pin); break;
        case C_TSOUnitCtrlCurve::kFlash: result = data.ReadFlash(rec, length, pin); break;
        case C_TSOUnitCtrlCurve::kRamp: result = data.ReadRamp(rec, length, pin); break;
        case C_TSOUnitCtrlCurve::kEnvelop: result = data.ReadEnvelop(rec, length, pin); break;
        case C_TSOUnitCtrlCurve::kSpline: result = data.ReadSpline(rec, length, pin); break;
        case C_TSOUnitCtrlCurve::kPolyline: result = data.ReadPolyline(rec, length, pin); break;
        case C_TSOUnitCtrlCurve::kSpot: result = data.ReadSpot(rec, length, pin); break;
        case C_TSOUnitCtrlCurve::kColorFlyer: result = data.ReadColorFlyer(rec, length, pin); break;
        // A type not listed does not end the load as long as SkipCurve gives 0; its length still
        // leads to the next record.
        default: result = data.SkipCurve(rec, length); break;
      }
      if (result != 0) return result;
      // Advances by the stored length, not by what the reader consumed, so extra bytes at a
      // record's end are passed over.
      at += length;
    }
    // Set only in the applying walk, after the pin's curves are in, and also for a pin with no
    // curves. A pin missing from the table keeps its earlier setting.
    if (data.GetApply()) m_agent->GetPin(pin)->SetEnabled(hasData);
  }
  return D::kDone;
}
