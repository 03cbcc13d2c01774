#pragma once
// IO-control chunks written byte by byte from the record layout, apart from
// the classes under test, and ".kio" sounds that carry them. Header-only:
// each test binary enciphers and saves with the build of the shared code it
// links.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/pass_phrase_cipher.h"
#include "audio/wav_data.h"

namespace kio_test {

// The pass phrase the host environment writes with.
constexpr const char* kPhrase = "JeMuRaT FoSkEvL";

struct Bytes : std::vector<uint8_t> {
  Bytes& u8(uint32_t v) {
    push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  Bytes& add(const std::vector<uint8_t>& more) {
    insert(end(), more.begin(), more.end());
    return *this;
  }
  void set16(size_t at, uint32_t v) {
    (*this)[at] = static_cast<uint8_t>(v);
    (*this)[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void set32(size_t at, uint32_t v) {
    set16(at, v);
    set16(at + 2, v >> 16);
  }
};

using Points = std::vector<std::pair<uint32_t, uint8_t>>;

// The 12-byte head of a curve record of the given total length.
inline Bytes Head(uint8_t type, uint32_t length, uint32_t start, uint32_t end) {
  Bytes b;
  b.u8(type).u16(length).u32(start).u32(end).u8(0);
  return b;
}
inline Bytes Level(uint32_t start, uint32_t end, uint8_t level) { return Head(1, 13, start, end).u8(level); }
inline Bytes Spot(uint32_t at, uint8_t level) { return Head(7, 13, at, at).u8(level); }
inline Bytes Ramp(uint32_t start, uint32_t end, uint8_t from, uint8_t to) {
  return Head(3, 14, start, end).u8(from).u8(to);
}
inline Bytes Envelop(uint32_t start, uint32_t end, uint16_t window) { return Head(4, 14, start, end).u16(window); }
inline Bytes ColorFlyer(uint32_t start, uint32_t end, uint16_t group) { return Head(129, 14, start, end).u16(group); }
// length 20, or 17 for the form without the frequency fraction.
inline Bytes Flash(uint32_t start, uint32_t end, uint16_t frequency, uint8_t duty, uint8_t on, uint8_t off,
                   uint16_t fraction = 0, uint8_t digits = 0, uint32_t length = 20) {
  Bytes b = Head(2, length, start, end);
  b.u16(frequency).u8(duty).u8(on).u8(off);
  if (length >= 20) b.u16(fraction).u8(digits);
  return b;
}
inline Bytes Spline(uint8_t type, uint32_t start, uint32_t end, const Points& points) {
  Bytes b = Head(type, 14 + 5 * static_cast<uint32_t>(points.size()), start, end);
  b.u16(static_cast<uint32_t>(points.size()));
  for (const auto& p : points) b.u32(p.first).u8(p.second);
  return b;
}

struct Key {
  uint32_t time;
  uint8_t c0, c1, c2;
  uint8_t interpolate;
};
inline Bytes Group(uint8_t type, uint32_t start, uint32_t end, uint8_t m0, uint8_t m1, uint8_t m2,
                   const std::vector<Key>& keys) {
  Bytes b;
  b.u8(type).u16(17 + 8 * static_cast<uint32_t>(keys.size())).u32(start).u32(end).u8(m0).u8(m1).u8(m2).u8(0);
  b.u16(static_cast<uint32_t>(keys.size()));
  for (const Key& k : keys) b.u32(k.time).u8(k.c0).u8(k.c1).u8(k.c2).u8(k.interpolate);
  return b;
}

struct Pin {
  uint8_t header;  // pin number, bit 7 for "no data"
  std::vector<Bytes> curves;
};

// Header, pin table, the pin records, then the group records.
inline Bytes InfoChunk(const std::vector<Pin>& pins, const std::vector<Bytes>& groups = {}) {
  const uint32_t table = 32;
  const uint32_t firstPin = table + 4 * static_cast<uint32_t>(pins.size());
  Bytes body;
  std::vector<uint32_t> offsets;
  for (const Pin& p : pins) {
    offsets.push_back(firstPin + static_cast<uint32_t>(body.size()));
    body.u8(p.header).u16(static_cast<uint32_t>(p.curves.size()));
    for (const Bytes& c : p.curves) body.add(c);
  }
  const uint32_t groupOffset = firstPin + static_cast<uint32_t>(body.size());
  Bytes b;
  b.u8('K').u8('I').u8('O').u16(32).u8(1).u8(0).u8(0).u8(static_cast<uint32_t>(pins.size())).u32(table).u8(0x5A);
  b.u32(firstPin).u16(static_cast<uint32_t>(groups.size())).u32(groupOffset).u32(0).u32(0);
  for (uint32_t o : offsets) b.u32(o);
  b.add(body);
  for (const Bytes& g : groups) b.add(g);
  return b;
}

struct WizardPin {
  uint8_t pin;
  uint8_t kind;
  uint16_t outPort;
  uint8_t outPortPin, pwmType, stopValue, keepLevel, mapEvent;
  uint16_t xResolution;
  uint8_t yResolution, level;
  Points points;
};

// Header, global record, the pin records, then all their points.
inline Bytes WizardChunk(const char* timer, uint32_t frequency, uint16_t ram, uint16_t stack,
                         const std::vector<WizardPin>& pins) {
  const uint32_t pinAt = 48;
  const uint32_t pointAt = pinAt + 17 * static_cast<uint32_t>(pins.size());
  Bytes b;
  b.u8('T').u8('S').u8('O').u16(32).u8(1).u8(0).u32(32).u32(pinAt).u32(pointAt);
  for (int i = 0; i < 13; ++i) b.u8(0);
  b.u16(16);
  // At most three characters of the timer text, zero-padded to four bytes;
  // never read past the text's terminator.
  bool ended = false;
  for (int i = 0; i < 4; ++i) {
    if (i == 3 || !timer[i]) ended = true;
    b.u8(ended ? 0 : static_cast<uint8_t>(timer[i]));
  }
  b.u32(frequency).u16(ram).u16(stack).u16(static_cast<uint32_t>(pins.size()));
  for (const WizardPin& p : pins) {
    b.u16(17).u8(p.pin).u8(p.kind).u16(p.outPort).u8(p.outPortPin).u8(p.pwmType).u8(p.stopValue).u8(p.keepLevel);
    b.u8(p.mapEvent).u16(p.xResolution).u8(p.yResolution).u8(p.level).u16(static_cast<uint32_t>(p.points.size()));
  }
  for (const WizardPin& p : pins) {
    for (const auto& q : p.points) b.u16(8).u32(q.first).u8(q.second).u8(0);
  }
  return b;
}

inline std::vector<uint8_t> Encipher(const std::vector<uint8_t>& plain, const char* phrase = kPhrase) {
  std::vector<uint8_t> coded(plain.size());
  C_PassPhraseCipher cipher;
  cipher.SetHeaderPhrase(phrase);
  if (!plain.empty()) cipher.EncryptBuffer(plain.data(), coded.data(), static_cast<uint32_t>(plain.size()));
  return coded;
}

struct Event {
  uint32_t sample;
  int type;
  int value;
};

// A 16-bit mono ".kio" sound with the chunks as given (stored as they are:
// encipher them first) and events as labels.
inline bool WriteKio(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate,
                     const std::vector<uint8_t>& kiod, const std::vector<uint8_t>& tsow = {},
                     const std::vector<Event>& events = {}) {
  auto* d = new C_WavData;
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  if (bytes) d->SetData(samples.data(), bytes);
  d->SetFormat(rate, bytes, 1, 16, 16, 1);
  if (!kiod.empty()) d->ExtraChunkInfo()->AddChunkFromBytes("KIOD", kiod.data(), static_cast<uint32_t>(kiod.size()));
  if (!tsow.empty()) d->ExtraChunkInfo()->AddChunkFromBytes("TSOW", tsow.data(), static_cast<uint32_t>(tsow.size()));
  for (const Event& e : events) d->GetActionEventMgr()->AddEventAtSample(e.type, e.sample, nullptr, e.value);
  const bool ok = d->SaveAs(2, path.c_str()) != 0;
  d->Release();
  return ok;
}

}  // namespace kio_test
