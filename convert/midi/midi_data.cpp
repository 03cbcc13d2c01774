#include "convert/midi/midi_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

uint16_t BigU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t BigU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

void Print(const char* text) { std::fputs(text, stdout); }

// A chunk type is four printable ASCII characters; anything else where a
// chunk should begin is not a chunk (a track length that lies, or garbage).
bool IsChunkType(const uint8_t* id) {
  for (int i = 0; i < 4; ++i) {
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  }
  return true;
}

}  // namespace

uint32_t C_MidiData::HeaderChunkLength(const uint8_t* bytes, size_t length) {
  if (!bytes || length < kHeaderSize || std::memcmp(bytes, "MThd", 4) != 0) return 0;
  const uint32_t size = BigU32(bytes + 4);
  return size >= 6 ? size : 0;
}

int C_MidiData::ParseHeader(const uint8_t* bytes, size_t length) {
  if (HeaderChunkLength(bytes, length) == 0) return 0;
  m_format = BigU16(bytes + 8);
  m_trackCount = BigU16(bytes + 10);
  m_division = BigU16(bytes + 12);
  return 1;
}

int C_MidiData::LoadHeader(const uint8_t* bytes, size_t length) {
  if (!ParseHeader(bytes, length)) return 0;
  if (m_format > 2) {
    Print("FormatNo > 2\n");
    return 0;
  }
  if (m_trackCount == 0) {
    Print("TrackNo == 0\n");
    return 0;
  }
  return 1;
}

int C_MidiData::Load(const uint8_t* bytes, size_t length) {
  ClearTracks();
  if (!LoadHeader(bytes, length)) {
    m_trackCount = 0;
    return 0;
  }
  return ParseTracks(bytes, length);
}

int C_MidiData::ParseTracks(const uint8_t* bytes, size_t length) {
  class C_Source : public C_ChunkSource {
   public:
    C_Source(const uint8_t* bytes, size_t length, size_t start) : m_bytes(bytes), m_length(length), m_pos(start) {}
    uint64_t Left() const override { return m_length - m_pos; }
    const uint8_t* Take(size_t count) override {
      if (count > m_length - m_pos) return nullptr;
      m_pos += count;
      return m_bytes + m_pos - count;
    }

   private:
    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_pos;
  };
  const uint32_t headerLength = HeaderChunkLength(bytes, length);
  if (headerLength == 0) {
    ClearTracks();
    m_trackCount = 0;
    return 0;
  }
  // A header longer than the bytes leaves no room for a track chunk.
  const uint64_t start = std::min<uint64_t>(8 + static_cast<uint64_t>(headerLength), length);
  C_Source source(bytes, length, static_cast<size_t>(start));
  return ReadTrackChunks(source);
}

int C_MidiData::ReadTrackChunks(C_ChunkSource& source) {
  const unsigned count = m_trackCount;
  ClearTracks();
  int result = 1;
  try {
    for (unsigned i = 0; i < count && result; ++i) {
      const uint8_t* head = source.Take(8);
      // Chunks of other types (vendor data between the tracks) are stepped
      // over by their length, as the file format asks of readers. Each one
      // takes at least its 8 header bytes, so the walk ends with the bytes.
      while (head && std::memcmp(head, "MTrk", 4) != 0 && IsChunkType(head) && BigU32(head + 4) <= source.Left() &&
             source.Take(BigU32(head + 4))) {
        head = source.Take(8);
      }
      if (!head || std::memcmp(head, "MTrk", 4) != 0) {
        Print("Track ID mismatch\n");
        result = 0;
        break;
      }
      // Checked against what is left before anything is read or allocated.
      const uint32_t bodyLength = BigU32(head + 4);
      const uint8_t* body = bodyLength <= source.Left() ? source.Take(bodyLength) : nullptr;
      std::unique_ptr<C_MidiTrack> track(new C_MidiTrack);
      if ((!body && bodyLength > 0) || !track->Parse(body, bodyLength)) {
        Print("Set Track Data failed\n");
        result = 0;
        break;
      }
      m_tracks.push_back(std::move(track));
    }
  } catch (const std::bad_alloc&) {
    result = 0;
  }
  if (!result) {
    ClearTracks();
    m_trackCount = 0;
    return 0;
  }
  m_trackCount = static_cast<uint16_t>(m_tracks.size());
  FindTempo();
  return 1;
}

void C_MidiData::FindTempo() {
  m_tempo = kDefaultTempo;
  // The earliest first note of any track: a tempo set later does not hold
  // from the start of the melody.
  int64_t firstNote = std::numeric_limits<int64_t>::max();
  for (const auto& track : m_tracks) {
    int64_t time = 0;
    for (int i = 0; i < track->GetEventCount(); ++i) {
      const C_MidiEvent* event = track->GetEvent(i);
      time += event->GetDeltaTime();
      if (event->IsNoteOn()) {
        firstNote = std::min(firstNote, time);
        break;
      }
    }
  }
  for (const auto& track : m_tracks) {
    int64_t time = 0;
    for (int i = 0; i < track->GetEventCount(); ++i) {
      const C_MidiEvent* event = track->GetEvent(i);
      time += event->GetDeltaTime();
      if (time > firstNote) break;
      if (event->IsTempo()) {
        m_tempo = event->GetTempo();
        return;
      }
      if (event->IsNoteOn()) return;
    }
  }
}

C_MidiTrack* C_MidiData::NewTrack() { return new (std::nothrow) C_MidiTrack; }

void C_MidiData::DeleteTrack(C_MidiTrack* track) {
  if (!track) return;
  const int index = IndexOfTrack(track);
  if (index >= 0) {
    RemoveTrack(index);
  } else {
    delete track;
  }
}

int C_MidiData::InsertTrack(int index, C_MidiTrack* track) {
  if (!track || index < 0 || static_cast<size_t>(index) > m_tracks.size() || m_tracks.size() >= kMaxTracks ||
      IndexOfTrack(track) >= 0) {
    return 0;
  }
  try {
    // Room first, so that the insert below cannot throw after taking the track.
    if (m_tracks.size() == m_tracks.capacity()) m_tracks.reserve(std::max<size_t>(4, 2 * m_tracks.size()));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  m_tracks.insert(m_tracks.begin() + index, std::unique_ptr<C_MidiTrack>(track));
  m_trackCount = static_cast<uint16_t>(m_tracks.size());
  if (m_trackCount > 1 && m_format == 0) m_format = 1;
  return 1;
}

int C_MidiData::RemoveTrack(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_tracks.size()) return 0;
  m_tracks.erase(m_tracks.begin() + index);
  m_trackCount = static_cast<uint16_t>(m_tracks.size());
  return 1;
}

C_MidiTrack* C_MidiData::GetTrack(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_tracks.size()) return nullptr;
  return m_tracks[static_cast<size_t>(index)].get();
}

void C_MidiData::ClearTracks() { m_tracks.clear(); }

int C_MidiData::IndexOfTrack(const C_MidiTrack* track) const {
  for (size_t i = 0; i < m_tracks.size(); ++i) {
    if (m_tracks[i].get() == track) return static_cast<int>(i);
  }
  return -1;
}
