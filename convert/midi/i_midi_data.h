#pragma once
// A Standard MIDI File held in memory: header values and the tracks it owns.
// Slots in this order. Reading from memory is always bounded by the length
// given with the bytes.
#include <cstddef>
#include <cstdint>

class C_MidiTrack;

class I_MidiData {
 public:
  // ParseHeader, then a format above 2 prints "FormatNo > 2\n" and a track
  // count of 0 prints "TrackNo == 0\n" (standard output); those give 0.
  virtual int LoadHeader(const uint8_t* bytes, size_t length) = 0;  // 0
  virtual uint16_t GetDivision() const = 0;  // 1
  virtual uint16_t GetFormat() const = 0;  // 2
  virtual uint16_t GetTrackCount() const = 0;  // 3
  virtual void SetDivision(uint16_t division) = 0;  // 4
  virtual void SetFormat(uint16_t format) = 0;  // 5
  virtual void SetTrackCount(uint16_t count) = 0;  // 6
  // Microseconds per quarter note found by the last load (500000 by default).
  virtual uint32_t GetTempo() const = 0;  // 7
  // The whole file: LoadHeader, then ParseTracks; the tracks held before are
  // dropped. 1, or 0 with no track held.
  virtual int Load(const uint8_t* bytes, size_t length) = 0;  // 8
  // A new empty track, not yet in the file; null when memory runs out.
  virtual C_MidiTrack* NewTrack() = 0;  // 9
  // Destroys the track; one that the file holds is removed first.
  virtual void DeleteTrack(C_MidiTrack* track) = 0;  // 10
  // Inserts before index and takes ownership; the track count follows, and
  // more than one track turns format 0 into 1. 0, with the track still the
  // caller's, for a null or already held track, an index outside 0..count,
  // or a file that already has 65535 tracks.
  virtual int InsertTrack(int index, C_MidiTrack* track) = 0;  // 11
  // Destroys and removes the track; 0 when there is none at index.
  virtual int RemoveTrack(int index) = 0;  // 12
  // Null when out of range.
  virtual C_MidiTrack* GetTrack(int index) const = 0;  // 13
  virtual ~I_MidiData() = default;  // 14
  // 0 unless the bytes start with "MThd" and a header of at least 6 bytes;
  // takes format, track count and division from bytes 8-9, 10-11, 12-13.
  virtual int ParseHeader(const uint8_t* bytes, size_t length) = 0;  // 15
  // Reads the header's count of "MTrk" chunks after the header chunk of the
  // whole file's bytes, then finds the tempo. "Track ID mismatch\n" for a
  // chunk that is missing or not "MTrk", "Set Track Data failed\n" for a body
  // that is longer than the bytes or does not hold whole events; those give
  // 0, with no track held.
  virtual int ParseTracks(const uint8_t* bytes, size_t length) = 0;  // 16
};
