/*
 * Translates a melody between a MIDI file and several small tagged containers, with one in-memory
 * S_Melody in the middle. Reading a MIDI file merges its tracks into a single list ordered by
 * absolute tick; the Format functions lay that list out as little-endian bytes, and the Parse
 * functions rebuild it through a bounds-checked reader. A melody embedded in a larger content is
 * first cut out by offsets and must then parse to its exact end. Writing a MIDI file turns ticks
 * back into deltas on one track. Events refer to their meta data by offset into a shared byte
 * vector, so the two must stay together.
 */
#include "stand-ins/common/melody_formats.h"

#include <algorithm>
#include <cstring>

#include "convert/midi/midi_file.h"
#include "convert/whole_file.h"

namespace standin {
namespace {

// A channel message's record: tick (4), status, two data bytes and one zero byte.
constexpr size_t kEventBytes = 8;
// What precedes the records: division (2), tempo (4) and event count (4).
constexpr size_t kBodyHead = 10;

void PutTag(std::vector<uint8_t>* out, const char* tag) {
  out->reserve(64);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(tag[i]));
}
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads little-endian values within the bytes; fails for good once short.
class C_Reader {
 public:
  C_Reader(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_length(bytes ? length : 0) {}
  // m_pos never passes m_length, so the subtraction cannot wrap, whereas m_pos + n could for a
  // huge n taken from the bytes.
  bool Has(size_t n) const { return m_ok && n <= m_length - m_pos; }
  // A failed take leaves the position alone but clears m_ok, and from then on even a take of zero
  // bytes gives null. Callers can therefore read several fields in a row, each 0 after the
  // failure, and check once.
  const uint8_t* Take(size_t n) {
    if (!Has(n)) {
      m_ok = false;
      return nullptr;
    }
    const uint8_t* p = m_bytes + m_pos;
    m_pos += n;
    return p;
  }
  uint8_t U8() {
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
  }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    if (!p) return 0;
    // Each byte is widened before the shift; a plain int would have its sign bit hit by a top byte
    // of 0x80 or more.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
  bool Ok() const { return m_ok; }
  size_t Pos() const { return m_pos; }
  size_t Left() const { return m_length - m_pos; }

 private:
  const uint8_t* m_bytes;
  size_t m_length;
  size_t m_pos = 0;
  bool m_ok = true;
};

constexpr uint8_t kMeta = 0xFF;
// A meta event's record before its data: tick (4), status, type and data length (4).
constexpr size_t kMetaHead = 10;

// Used for reserving only. Two channel messages and one tempo event of 3 data bytes give 10 + 3 x
// 8 + 2 + 3 = 39.
size_t BodySize(const S_Melody& melody) {
  return kBodyHead + melody.events.size() * kEventBytes +
         (kMetaHead - kEventBytes) * static_cast<size_t>(std::count_if(
                                         melody.events.begin(), melody.events.end(),
                                         [](const S_MelodyEvent& e) { return e.status == kMeta; })) +
         melody.metaData.size();
}

void PutBody(std::vector<uint8_t>* out, const S_Melody& melody) {
  out->reserve(out->size() + BodySize(melody) + 64);
  PutU16(out, melody.division);
  PutU32(out, melody.tempo);
  PutU32(out, static_cast<uint32_t>(melody.events.size()));
  for (const S_MelodyEvent& e : melody.events) {
    PutU32(out, e.tick);
    out->push_back(e.status);
    if (e.status == kMeta) {
      // Only data that is there: the length written is what follows it.
      const size_t held = melody.metaData.size();
      // The offset is tested first so that held - metaOffset cannot wrap. With 8 bytes held, an
      // event at offset 6 that claims 5 gets 2.
      const size_t length = e.metaOffset <= held ? std::min<size_t>(e.metaLength, held - e.metaOffset) : 0;
      out->push_back(e.data1);
      PutU32(out, static_cast<uint32_t>(length));
      // An event without data may carry an offset past the end, so it starts from the beginning to
      // keep the iterator valid.
      const auto from = melody.metaData.begin() + static_cast<ptrdiff_t>(length ? e.metaOffset : 0);
      out->insert(out->end(), from, from + static_cast<ptrdiff_t>(length));
      continue;
    }
    // A data byte with bit 7 set is no data byte: as it stands, the
    // message would not read back.
    out->push_back(static_cast<uint8_t>(e.data1 & 0x7F));
    out->push_back(static_cast<uint8_t>(e.data2 & 0x7F));
    out->push_back(0);
  }
}

// Appends to metaData and so expects a freshly reset melody; both callers reset it first. On false
// the melody may be partly filled.
bool ParseBody(C_Reader* in, S_Melody* melody) {
  if (!in->Has(kBodyHead)) return false;
  melody->division = in->U16();
  melody->tempo = in->U32();
  const uint32_t count = in->U32();
  // The count is checked against what is left before anything is allocated:
  // no record is shorter than a channel message's.
  if (count > in->Left() / kEventBytes) return false;
  melody->events.resize(count);
  for (S_MelodyEvent& e : melody->events) {
    e.tick = in->U32();
    e.status = in->U8();
    if (e.status == kMeta) {
      e.data1 = in->U8();
      e.metaLength = in->U32();
      const uint8_t* data = in->Take(e.metaLength);
      // The type test is the one the MIDI reader applies, so both sources yield the same kinds of
      // meta event. The size test keeps every offset within 32 bits.
      if (!data || !IsKeptMetaType(e.data1) || melody->metaData.size() > UINT32_MAX - e.metaLength) return false;
      // The writer keeps only tempo events the MIDI model reads as one:
      // a shorter one would give the song a broken tempo.
      if (e.data1 == 0x51 && e.metaLength < 3) return false;
      e.metaOffset = static_cast<uint32_t>(melody->metaData.size());
      melody->metaData.insert(melody->metaData.end(), data, data + e.metaLength);
      continue;
    }
    e.data1 = in->U8();
    e.data2 = in->U8();
    // The record's padding byte is stepped over whatever its value. If the bytes ran out before
    // the status, it reads as 0 and the next check refuses it.
    in->U8();
    // Only channel messages, whole: anything else would not make a MIDI file.
    if (e.status < 0x80 || e.status >= 0xF0 || e.data1 > 0x7F || e.data2 > 0x7F) return false;
  }
  return in->Ok();
}

}  // namespace

// Text-like events (0x01 to 0x0F), tempo (0x51), time signature (0x58) and key signature (0x59).
// End of track (0x2F) is left out because WriteMelodyAsSmf adds its own.
bool IsKeptMetaType(uint8_t type) {
  return (type >= 0x01 && type <= 0x0F) || type == 0x51 || type == 0x58 || type == 0x59;
}

// Lyrics are appended to what the caller's vector holds, while the melody is replaced once the
// file has been read. A false caused by a tick or data overflow leaves both partly filled.
bool ReadMelodyFromMidi(const char* path, S_Melody* melody, std::vector<S_Lyric>* lyrics) {
  C_MidiFile midi(path);
  if (!path || !midi.Read()) return false;
  *melody = S_Melody{};
  melody->division = midi.GetDivision();
  melody->tempo = midi.GetTempo();
  std::vector<S_MelodyEvent>& events = melody->events;
  size_t total = 0;
  for (int t = 0; t < midi.GetTrackCount(); ++t) total += static_cast<size_t>(midi.GetTrack(t)->GetEventCount());
  events.reserve(total);
  for (int t = 0; t < midi.GetTrackCount(); ++t) {
    const C_MidiTrack* track = midi.GetTrack(t);
    uint64_t tick = 0;
    for (int i = 0; track && i < track->GetEventCount(); ++i) {
      const C_MidiEvent* e = track->GetEvent(i);
      // Added before any event is dropped, so the events after a skipped one keep their time. The
      // 64-bit sum lets the next check see a tick past 32 bits instead of a wrapped one.
      tick += static_cast<uint32_t>(e->GetDeltaTime());
      if (tick > UINT32_MAX) return false;
      const uint8_t* data = e->GetData();
      const int length = e->GetLength();
      if (length <= 0) continue;
      S_MelodyEvent m;
      m.tick = static_cast<uint32_t>(tick);
      m.status = data[0];
      if (e->GetChannel() >= 0) {
        m.data1 = length > 1 ? data[1] : 0;
        m.data2 = length > 2 ? data[2] : 0;
        events.push_back(m);
        continue;
      }
      // The shortest meta event is FF, a type and one length byte. System exclusive and other
      // non-channel events end here.
      if (data[0] != kMeta || length < 3) continue;
      // A meta event: FF, type, length quantity, data.
      uint32_t size = 0;
      const int q = C_MidiEvent::ReadQuantity(data + 2, static_cast<size_t>(length - 2), &size);
      // The claimed size must lie within the event: FF 51 03 with three data bytes has length 6
      // and q = 1, which allows a size of up to 3.
      if (q == 0 || size > static_cast<uint32_t>(length - 2 - q)) continue;
      const uint8_t* body = data + 2 + q;
      const uint8_t type = data[1];
      // A text event at the very start of the first track whose first byte is below 32 names a
      // speech clip: that byte is the slot and the size of the rest is the length. A 5-byte body
      // starting with 2 gives slot 2, length 4. It does not become an event.
      if (type == 0x01 && t == 0 && tick == 0 && size >= 1 && body[0] < 32) {
        melody->clips.push_back({body[0], size - 1});
        continue;
      }
      // There is no continue here: type 0x05 is also a kept type, so a lyric lands both in the
      // list and among the melody's events.
      if (type == 0x05 && lyrics) {
        lyrics->push_back({static_cast<uint32_t>(tick), std::string(reinterpret_cast<const char*>(body), size)});
      }
      // A set-tempo event is what the MIDI model takes for one.
      if (!IsKeptMetaType(type) || (type == 0x51 && !e->IsTempo())) continue;
      if (melody->metaData.size() > UINT32_MAX - size) return false;
      m.data1 = type;
      m.metaOffset = static_cast<uint32_t>(melody->metaData.size());
      m.metaLength = size;
      melody->metaData.insert(melody->metaData.end(), body, body + size);
      events.push_back(m);
    }
  }
  // Tracks were taken one after another: a stable sort keeps ties in track order.
  std::stable_sort(events.begin(), events.end(),
                   [](const S_MelodyEvent& a, const S_MelodyEvent& b) { return a.tick < b.tick; });
  return true;
}

// The clip list follows the body: a one-byte count, hence the cut at 255, then 5 bytes for each
// clip. ParseImf reads the same order and wants the 1 after the tag.
std::vector<uint8_t> FormatImf(const S_Melody& melody) {
  std::vector<uint8_t> out;
  PutTag(&out, "KIMF");
  PutU16(&out, 1);
  PutBody(&out, melody);
  const size_t clips = std::min<size_t>(melody.clips.size(), 255);
  out.push_back(static_cast<uint8_t>(clips));
  for (size_t i = 0; i < clips; ++i) {
    out.push_back(melody.clips[i].slot);
    PutU32(&out, melody.clips[i].length);
  }
  return out;
}

// Records follow each other with no tag or count, so a reader goes on to the end of the bytes. The
// text "la" at tick 480 becomes E0 01 00 00 02 00 6C 61.
std::vector<uint8_t> FormatLyrics(const std::vector<S_Lyric>& lyrics) {
  std::vector<uint8_t> out;
  for (const S_Lyric& l : lyrics) {
    const size_t n = std::min<size_t>(l.text.size(), 0xFFFF);
    PutU32(&out, l.tick);
    PutU16(&out, static_cast<uint16_t>(n));
    out.insert(out.end(), l.text.begin(), l.text.begin() + static_cast<ptrdiff_t>(n));
  }
  return out;
}

// The head's fields go out one by one rather than as a struct copy, so padding never reaches the
// bytes. The order must match ParseCmf.
std::vector<uint8_t> FormatCmf(const S_CmfHead& head, const S_Melody& melody, const std::vector<S_AudioSlot>& slots) {
  std::vector<uint8_t> out;
  PutTag(&out, "KCMF");
  out.insert(out.end(), head.chipName, head.chipName + sizeof head.chipName);
  PutU16(&out, head.channels);
  out.push_back(head.flag32);
  out.push_back(head.flag65);
  PutU32(&out, head.clock);
  out.push_back(head.flag72);
  PutBody(&out, melody);
  const size_t n = std::min<size_t>(slots.size(), 255);
  out.push_back(static_cast<uint8_t>(n));
  for (size_t i = 0; i < n; ++i) {
    out.push_back(slots[i].slot);
    out.push_back(slots[i].resType);
  }
  return out;
}

// Only the MIDI part has its length stored; the DLS part is whatever follows it.
std::vector<uint8_t> FormatSmfWithDls(const std::vector<uint8_t>& smf, const std::vector<uint8_t>& dls) {
  std::vector<uint8_t> out;
  PutTag(&out, "KSDL");
  PutU32(&out, static_cast<uint32_t>(smf.size()));
  out.insert(out.end(), smf.begin(), smf.end());
  out.insert(out.end(), dls.begin(), dls.end());
  return out;
}

// Returns the bytes used, or 0 on failure. Bytes after the melody are no error here; a caller that
// needs an exact fit compares the result with the length.
size_t ParseImf(const uint8_t* bytes, size_t length, S_Melody* melody) {
  C_Reader in(bytes, length);
  const uint8_t* tag = in.Take(4);
  if (!tag || std::memcmp(tag, "KIMF", 4) != 0 || in.U16() != 1) return 0;
  *melody = S_Melody{};
  if (!ParseBody(&in, melody)) return 0;
  const uint8_t clips = in.U8();
  // A missing count byte reads as 0, but the reader has then failed and Has refuses even zero
  // bytes.
  if (!in.Has(size_t{clips} * 5)) return 0;
  for (int i = 0; i < clips; ++i) {
    S_SpeechClipRef c;
    c.slot = in.U8();
    c.length = in.U32();
    melody->clips.push_back(c);
  }
  return in.Ok() ? in.Pos() : 0;
}

size_t ParseCmf(const uint8_t* bytes, size_t length, S_CmfHead* head, S_Melody* melody,
                std::vector<S_AudioSlot>* slots) {
  C_Reader in(bytes, length);
  const uint8_t* tag = in.Take(4);
  if (!tag || std::memcmp(tag, "KCMF", 4) != 0) return 0;
  const uint8_t* name = in.Take(sizeof head->chipName);
  if (!name) return 0;
  // head is overwritten before the body is parsed, so a return of 0 can still leave it changed.
  std::memcpy(head->chipName, name, sizeof head->chipName);
  head->channels = in.U16();
  head->flag32 = in.U8();
  head->flag65 = in.U8();
  head->clock = in.U32();
  head->flag72 = in.U8();
  *melody = S_Melody{};
  if (!ParseBody(&in, melody)) return 0;
  const uint8_t n = in.U8();
  if (!in.Has(size_t{n} * 2)) return 0;
  slots->clear();
  for (int i = 0; i < n; ++i) {
    S_AudioSlot s;
    s.slot = in.U8();
    s.resType = in.U8();
    slots->push_back(s);
  }
  return in.Ok() ? in.Pos() : 0;
}

bool ParseSmfWithDls(const uint8_t* bytes, size_t length, std::vector<uint8_t>* smf, std::vector<uint8_t>* dls) {
  C_Reader in(bytes, length);
  const uint8_t* tag = in.Take(4);
  if (!tag || std::memcmp(tag, "KSDL", 4) != 0) return false;
  const uint32_t n = in.U32();
  // If the length field was cut short, n is 0 and the take still gives null. With n = 100 the DLS
  // part starts at byte 108.
  const uint8_t* s = in.Take(n);
  if (!s) return false;
  smf->assign(s, s + n);
  dls->assign(bytes + in.Pos(), bytes + length);
  return true;
}

// The kind first decides where the melody lies: 1 and 2 are the bare melody, 3 and 4 have a slot
// table ahead of it, 6 holds a start and an end offset. Kinds 2 and 4 then parse as KCMF, the
// others as KIMF.
bool MelodyOfContent(int kind, const uint8_t* p, size_t n, S_Melody* melody) {
  if (!p) return false;
  // The melody must fill its place exactly: a damaged count that still
  // parses would otherwise pass a shorter melody on as whole.
  if (kind == 3 || kind == 4) {
    if (n < 5 || std::memcmp(p, kind == 3 ? "KIBN" : "KCBN", 4) != 0) return false;
    // Tag (4), slot count (1) and one 4-byte entry per slot: three slots make a head of 17 bytes.
    const size_t head = 5 + 4 * size_t{p[4]};
    if (head > n) return false;
    // The clips follow the melody in slot order; the first clip's offset
    // ends it (entries of slots without a clip are 0).
    size_t end = n;
    size_t last = 0;
    for (size_t k = 0; k < p[4]; ++k) {
      const uint32_t entry = static_cast<uint32_t>(p[5 + 4 * k]) | static_cast<uint32_t>(p[6 + 4 * k]) << 8 |
                             static_cast<uint32_t>(p[7 + 4 * k]) << 16 | static_cast<uint32_t>(p[8 + 4 * k]) << 24;
      if (entry == 0) continue;
      // The offset is the low 24 bits; the top byte plays no part here, so an entry of 0x05000040
      // points to 64.
      const size_t offset = entry & 0xFFFFFF;
      if (offset < head || offset > n || offset < last) return false;
      // An accepted offset is at least 5, so last is 0 only until the first clip. With a 17-byte
      // head and entries 0, 60 and 90, the melody is the 43 bytes from 17 to 59.
      if (last == 0) end = offset;
      last = offset;
    }
    p += head;
    n = end - head;
  } else if (kind == 6) {
    C_Reader in(p, n);
    const uint8_t* tag = in.Take(4);
    in.U16();
    const uint32_t from = in.U32();
    in.U8();
    const uint32_t to = in.U32();
    // The five fields read above take 15 bytes, and the melody may start no earlier than 16. The
    // null test must come before memcmp.
    if (!tag || !in.Ok() || std::memcmp(tag, "KKLB", 4) != 0 || from < 16 || from > to || to > n)
      return false;
    p += from;
    n = to - from;
  } else if (kind != 1 && kind != 2) {
    return false;
  }
  if (kind == 2 || kind == 4) {
    S_CmfHead head;
    std::vector<S_AudioSlot> slots;
    const size_t used = ParseCmf(p, n, &head, melody, &slots);
    return used != 0 && used == n;
  }
  const size_t used = ParseImf(p, n, melody);
  return used != 0 && used == n;
}

// Writes format 0: one track that holds everything. The events must be in tick order, as
// ReadMelodyFromMidi leaves them; a step back in time, meta data out of range or a status that is
// no channel message gives false before the file is touched.
bool WriteMelodyAsSmf(const S_Melody& melody, const char* path) {
  if (!path) return false;
  // The bytes are laid out here rather than through the MIDI model, which
  // would allocate twice for each of a melody's many events. Running status
  // as the model writes it: only between channel messages.
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, static_cast<uint8_t>(melody.division >> 8),
                               static_cast<uint8_t>(melody.division), 'M', 'T', 'r', 'k', 0, 0, 0, 0};
  // The 14-byte file header plus the 8-byte track header. The track's length, its last four bytes,
  // stays zero until the track is complete.
  constexpr size_t kTrackStart = 22;
  file.reserve(kTrackStart + 4 * melody.events.size() + melody.metaData.size() + 64);
  uint8_t running = 0;
  static const uint8_t kNoData[1] = {0};
  auto put = [&](uint32_t delta, uint8_t type, const uint8_t* data, uint32_t length) {
    uint8_t quantity[C_MidiEvent::kMaxQuantitySize];
    file.insert(file.end(), quantity, quantity + C_MidiEvent::WriteQuantity(delta, quantity));
    file.push_back(kMeta);
    file.push_back(type);
    file.insert(file.end(), quantity, quantity + C_MidiEvent::WriteQuantity(length, quantity));
    file.insert(file.end(), data, data + length);
    // A meta event ends running status, so the next channel message has to spell out its status
    // byte.
    running = 0;
  };
  // Without a tempo map of its own, the melody's tempo holds from the start.
  const bool hasTempoMap = std::any_of(melody.events.begin(), melody.events.end(), [](const S_MelodyEvent& e) {
    return e.status == kMeta && e.data1 == 0x51;
  });
  if (!hasTempoMap) {
    // Three bytes, high byte first: a tempo of 500000 becomes 07 A1 20.
    const uint8_t tempo[] = {static_cast<uint8_t>(melody.tempo >> 16), static_cast<uint8_t>(melody.tempo >> 8),
                             static_cast<uint8_t>(melody.tempo)};
    put(0, 0x51, tempo, 3);
  }
  uint32_t last = 0;
  for (const S_MelodyEvent& e : melody.events) {
    // An earlier tick would wrap the unsigned delta into a huge gap.
    if (e.tick < last) return false;
    uint32_t delta = e.tick - last;
    last = e.tick;
    // A gap longer than a delta time holds is bridged by empty text events,
    // so that what follows keeps its tick.
    for (; delta > C_MidiEvent::kMaxQuantity; delta -= C_MidiEvent::kMaxQuantity) {
      put(C_MidiEvent::kMaxQuantity, 0x01, kNoData, 0);
    }
    if (e.status == kMeta) {
      // The sum is taken in size_t, where offset and length cannot wrap at 32 bits and slip under
      // the size.
      if (size_t{e.metaOffset} + e.metaLength > melody.metaData.size() || e.metaLength > C_MidiEvent::kMaxQuantity)
        return false;
      put(delta, e.data1, melody.metaData.data() + e.metaOffset, e.metaLength);
      continue;
    }
    const int length = C_MidiEvent::ChannelMessageLength(e.status);
    if (length == 0) return false;
    uint8_t quantity[C_MidiEvent::kMaxQuantitySize];
    file.insert(file.end(), quantity, quantity + C_MidiEvent::WriteQuantity(delta, quantity));
    // A repeated status is left out: after 90 3C 40, a second note-on for the same channel is
    // written as 3E 40 behind its delta.
    if (e.status != running) file.push_back(e.status);
    running = e.status;
    file.push_back(static_cast<uint8_t>(e.data1 & 0x7F));
    // Program change and channel pressure have one data byte, so the unused data2 must not be
    // written for them.
    if (length == 3) file.push_back(static_cast<uint8_t>(e.data2 & 0x7F));
  }
  // The end-of-track event counts towards the track length, so it comes before the length is
  // taken.
  put(0, 0x2F, kNoData, 0);
  const size_t trackLength = file.size() - kTrackStart;
  if (trackLength > UINT32_MAX) return false;
  // The length goes in high byte first: 300 becomes 00 00 01 2C at bytes 18 to 21.
  for (int i = 0; i < 4; ++i) file[kTrackStart - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(trackLength >> (24 - 8 * i));
  return WriteWholeFile(path, file);
}

// Any result but kOk gives false, without telling the caller which one it was.
bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
  return ReadWholeFile(path, kMaxFileBytes, bytes) == E_WholeRead::kOk;
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) { return WriteWholeFile(path, bytes); }

}  // namespace standin
