/*
 * Moves a MIDI file between disk and the in-memory model, and rewrites that model for saving or
 * merging. Read takes the whole file into one buffer and passes it to Load, while ReadHeader
 * followed by ReadTracks pulls chunks from an open stream; that order matters, because the header
 * supplies the track count that ReadTracks works through. Save runs Normalize, checks the events,
 * then sends WriteHeader and WriteTracks into a sibling file that is committed last. The reading,
 * normalising and merging steps share m_tracks, m_format and m_trackCount, and keep the count in
 * step with the tracks held.
 */
#include "convert/midi/midi_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/input_file.h"
#include "platform/sibling_file.h"

namespace {

void PutBigU16(uint8_t* p, uint16_t v) {
  // High byte first: 480 is 0x01E0 and is stored as 01 E0.
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void PutBigU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Bytes from the position to the end of the file, -1 when it cannot be told.
int64_t BytesLeft(FILE* file) {
  // Measured by seeking to the end and back, so the caller's position is unchanged on success and
  // a stream that cannot seek gives -1.
  const off_t here = ftello(file);
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(file);
  if (fseeko(file, here, SEEK_SET) != 0 || end < here) return -1;
  return static_cast<int64_t>(end - here);
}

// The file at path for reading, when it is a regular file. Opening does not
// wait on a pipe or device that nobody writes to: such a path is no melody.
FILE* OpenRegularFile(const std::string& path) { return tn::OpenInputStream(path.c_str()); }

bool WriteAll(FILE* file, const void* bytes, size_t count) { return count == 0 || fwrite(bytes, 1, count, file) == count; }

// The file's track chunks, read one at a time; each length is checked
// against what is left of the file before its buffer is allocated.
class C_FileSource {
 public:
  C_FileSource(FILE* file, uint64_t left) : m_file(file), m_left(left) {}
  uint64_t Left() const { return m_left; }
  // The returned pointer lasts until the next Take, which reuses the buffer. ReadTrackChunks
  // therefore reads a chunk's length out of its 8 header bytes before it takes the body.
  const uint8_t* Take(size_t count) {
    if (count > m_left) return nullptr;
    // At least one byte, so that data() is not null for a chunk of length 0; null would be taken
    // for missing bytes.
    m_buffer.resize(std::max<size_t>(count, 1));
    if (count > 0 && fread(m_buffer.data(), 1, count, m_file) != count) {
      // After a short read the position is no longer known, so nothing more is offered.
      m_left = 0;
      return nullptr;
    }
    m_left -= count;
    return m_buffer.data();
  }

 private:
  FILE* m_file;
  uint64_t m_left;
  std::vector<uint8_t> m_buffer;
};

}  // namespace

// The flag keeps a null path apart from an empty one, which m_path alone could not do.
C_MidiFile::C_MidiFile(const char* path) : m_path(path ? path : ""), m_hasPath(path != nullptr) {}

int C_MidiFile::CheckFile() {
  if (!m_hasPath) return 0;
  FILE* file = OpenRegularFile(m_path);
  if (!file) return 0;
  uint8_t header[kHeaderSize];
  const bool read = fread(header, 1, sizeof header, file) == sizeof header;
  fclose(file);
  // Same limits as LoadHeader, but worked out on a local buffer, so nothing is printed and the
  // model keeps its values.
  if (!read || HeaderChunkLength(header, sizeof header) == 0) return 0;
  const unsigned format = static_cast<unsigned>(header[8] << 8 | header[9]);
  const unsigned tracks = static_cast<unsigned>(header[10] << 8 | header[11]);
  return format < 3 && tracks != 0;
}

int C_MidiFile::Read() {
  if (!m_hasPath) return 0;
  FILE* file = OpenRegularFile(m_path);
  if (!file) return 0;
  int result = 0;
  const int64_t size = BytesLeft(file);
  // Tested before the buffer is allocated; a file of exactly 16777216 bytes still passes.
  if (size >= 0 && static_cast<uint64_t>(size) <= kMaxFileSize) {
    try {
      std::vector<uint8_t> bytes(static_cast<size_t>(size));
      if (fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) result = Load(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
      result = 0;
    }
  }
  fclose(file);
  // Also covers the cases where Load did not run (size refused, short read, no memory), so tracks
  // from an earlier load do not remain.
  if (!result) {
    ClearTracks();
    m_trackCount = 0;
  }
  return result;
}

int C_MidiFile::ReadHeader(FILE* file) {
  if (!file) return 0;
  const int64_t left = BytesLeft(file);
  uint8_t header[kHeaderSize];
  if (left < static_cast<int64_t>(kHeaderSize) || fread(header, 1, sizeof header, file) != sizeof header) return 0;
  if (!LoadHeader(header, sizeof header)) return 0;
  // The 14 bytes already read include 6 of the header's own length. A length of 6 leaves 0 to
  // skip; a length of 10 leaves 4, and the first track chunk starts at byte 18.
  const uint64_t extra = HeaderChunkLength(header, sizeof header) - 6u;
  // Seeking past the end of a file succeeds, so the skip has to be compared with the bytes left
  // first.
  if (extra > static_cast<uint64_t>(left) - kHeaderSize) return 0;
  return fseeko(file, static_cast<off_t>(extra), SEEK_CUR) == 0;
}

int C_MidiFile::ReadTracks(FILE* file) {
  // C_ChunkSource is a protected member of C_MidiData, so the adapter to C_FileSource is declared
  // inside a member function, where that name is accessible.
  class C_Source : public C_ChunkSource {
   public:
    C_Source(FILE* file, uint64_t left) : m_source(file, left) {}
    uint64_t Left() const override { return m_source.Left(); }
    const uint8_t* Take(size_t count) override { return m_source.Take(count); }

   private:
    C_FileSource m_source;
  };
  const int64_t left = file ? BytesLeft(file) : -1;
  if (left < 0 || static_cast<uint64_t>(left) > kMaxFileSize) {
    ClearTracks();
    m_trackCount = 0;
    return 0;
  }
  C_Source source(file, static_cast<uint64_t>(left));
  return ReadTrackChunks(source);
}

int C_MidiFile::WriteHeader(FILE* file) {
  if (!file) return 0;
  uint8_t header[kHeaderSize];
  std::memcpy(header, "MThd", 4);
  PutBigU32(header + 4, 6);
  PutBigU16(header + 8, m_format);
  // Counts the tracks held instead of using m_trackCount, which SetTrackCount can set to another
  // value.
  PutBigU16(header + 10, static_cast<uint16_t>(m_tracks.size()));
  PutBigU16(header + 12, m_division);
  return WriteAll(file, header, sizeof header);
}

int C_MidiFile::WriteTracks(FILE* file) {
  if (!file) return 0;
  try {
    std::vector<uint8_t> body;
    for (const auto& track : m_tracks) {
      const size_t size = track->GetSerializedSize();
      if (size > 0xFFFFFFFFu) return 0;
      // One buffer serves all tracks: 8 bytes of chunk header, then the events.
      body.resize(size + 8);
      std::memcpy(body.data(), "MTrk", 4);
      PutBigU32(body.data() + 4, static_cast<uint32_t>(size));
      // The length is already in the chunk header, so a different count from Serialize would
      // misplace the chunks after it.
      if (track->Serialize(body.data() + 8) != size || !WriteAll(file, body.data(), body.size())) return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int C_MidiFile::Save(const char* path) {
  // Normalize changes the model itself, and those changes stay even when a later step of the save
  // fails.
  if (!path || !*path || !Normalize()) return 0;
  // An event that is not one whole message would make the rest of its track
  // read as something else.
  for (const auto& track : m_tracks) {
    for (int i = 0; i < track->GetEventCount(); ++i) {
      if (!track->GetEvent(i)->IsWholeMessage()) return 0;
    }
  }
  tn::C_SiblingFile out;
  if (!out.Create(path)) return 0;
  if (!WriteHeader(out.Stream()) || !WriteTracks(out.Stream())) {
    out.Discard();
    return 0;
  }
  return out.Commit() ? 1 : 0;
}

int C_MidiFile::ConvertFormat(int target) {
  // The format is tested here because ConvertToFormat0 does not look at it.
  if (target == 0 && (m_format == 0 || m_format == 1)) return ConvertToFormat0();
  return 0;
}

int C_MidiFile::Normalize() {
  for (size_t i = 0; i < m_tracks.size();) {
    if (m_tracks[i]->IsEmpty()) {
      // No increment after erasing: the next track has moved into slot i.
      m_tracks.erase(m_tracks.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    if (!m_tracks[i]->EndsWithEndOfTrack() && !m_tracks[i]->AppendEndOfTrack()) {
      m_trackCount = static_cast<uint16_t>(m_tracks.size());
      return 0;
    }
    ++i;
  }
  m_trackCount = static_cast<uint16_t>(m_tracks.size());
  if (m_tracks.empty()) return 0;
  // A single track becomes format 0 even from format 2; several tracks in format 2 keep it.
  if (m_tracks.size() == 1) {
    m_format = 0;
  } else if (m_format == 0 || m_format > 2) {
    m_format = 1;
  }
  return 1;
}

int C_MidiFile::StripLeadingSilence() {
  if ((m_format != 0 || m_tracks.size() > 1) && !ConvertToFormat0()) return 0;
  for (const auto& track : m_tracks) {
    // Stays -1 without a note-on, and the loop below then does nothing. With deltas 0, 480, 96, 48
    // and the first note-on third, the result is 0, 0, 0, 48: the rest moves 576 ticks earlier.
    int firstNote = -1;
    for (int i = 0; i < track->GetEventCount() && firstNote < 0; ++i) {
      if (track->GetEvent(i)->IsNoteOn()) firstNote = i;
    }
    for (int i = 0; i <= firstNote; ++i) track->GetEvent(i)->SetDeltaTime(0);
  }
  return 1;
}

int C_MidiFile::ConvertToFormat0() {
  struct S_Timed {
    // Absolute ticks from the track's start, in 64 bits because the sum of many deltas can exceed
    // an int.
    int64_t time;
    C_MidiEvent* event;
  };
  std::vector<S_Timed> merged;
  std::unique_ptr<C_MidiTrack> track;
  std::unique_ptr<C_MidiEvent> endOfTrack;
  static const uint8_t kEndOfTrack[] = {0xFF, 0x2F, 0x00};
  int64_t end = 0;
  // Everything that can fail is done before the model changes.
  try {
    size_t total = 0;
    for (const auto& t : m_tracks) total += static_cast<size_t>(t->GetEventCount());
    merged.reserve(total);
    for (const auto& t : m_tracks) {
      int64_t time = 0;
      for (const auto& event : t->m_events) {
        time += event->GetDeltaTime();
        // End-of-track events count here although they are not merged, so silence after the last
        // note is kept.
        end = std::max(end, time);
        if (!event->IsEndOfTrack()) merged.push_back({time, event.get()});
      }
    }
    // Stable: events at one time keep their track order and their order within a track.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const S_Timed& a, const S_Timed& b) { return a.time < b.time; });
    track.reset(new C_MidiTrack);
    // Room for the moved events and the new end-of-track, so that the appends below do not
    // allocate once ownership has been released.
    track->m_events.reserve(merged.size() + 1);
    endOfTrack.reset(new C_MidiEvent);
    if (!endOfTrack->SetRawData(kEndOfTrack, 3)) return 0;
    // clear() keeps the capacity, so the push_back at the end cannot run out of memory.
    m_tracks.reserve(1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The old tracks give up the events that move; their end-of-track events
  // go with them.
  for (const auto& t : m_tracks) {
    for (auto& event : t->m_events) {
      // From here until it is appended to the new track, the event is reachable just through
      // merged, so nothing in between may throw or return.
      if (!event->IsEndOfTrack()) event.release();
    }
  }
  // A merged gap never exceeds the delta of the later event in its own track.
  const auto gap = [](int64_t from, int64_t to) {
    return static_cast<int>(std::min<int64_t>(to - from, C_MidiEvent::kMaxQuantity));
  };
  int64_t previous = 0;
  for (const S_Timed& item : merged) {
    // Absolute times turn back into deltas: events at 0 and 100 in one track and 40 in another,
    // with the latest end at 120, give 0, 40, 60 and then 20 for the end-of-track.
    item.event->SetDeltaTime(gap(previous, item.time));
    previous = item.time;
    track->m_events.emplace_back(track->Hold(item.event));
  }
  endOfTrack->SetDeltaTime(gap(previous, end));
  track->Hold(endOfTrack.get());
  track->m_events.emplace_back(std::move(endOfTrack));
  m_tracks.clear();
  m_tracks.push_back(std::move(track));
  m_trackCount = 1;
  m_format = 0;
  return 1;
}
