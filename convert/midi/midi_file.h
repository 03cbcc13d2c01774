#pragma once
// A Standard MIDI File on disk: reading, checking, normalising, format
// conversion and saving of the in-memory model.
#include <cstdio>
#include <string>

#include "convert/midi/midi_data.h"

class C_MidiFile : public C_MidiData {
 public:
  // Files above this are refused before they are read: melodies are a few
  // kilobytes, and the event model takes many times the file's size.
  static constexpr uint64_t kMaxFileSize = 16u << 20;

  // Keeps a copy of the path (null: no path).
  explicit C_MidiFile(const char* path);
  ~C_MidiFile() override = default;

  // 1 when the file starts with an "MThd" header of a format below 3 and a
  // track count that is not 0; the model is not touched.
  virtual int CheckFile();  // 17
  // Reads the whole file into memory and runs Load.
  virtual int Read();  // 18
  // Normalize, then writes the file whole or not at all (a failed save leaves
  // what was at the path). 0 when Normalize gives 0, when an event is not one
  // whole message or a track exceeds a chunk's 32-bit length, or when the
  // file cannot be written.
  virtual int Save(const char* path);  // 19
  // Only target 0 from format 0 or 1 (ConvertToFormat0); else 0.
  virtual int ConvertFormat(int target);  // 20
  // Drops empty tracks and ends every other track with an end-of-track; then
  // one track is format 0, several are format 1 when the format is 0 or
  // above 2. 0 when no track is left.
  virtual int Normalize();  // 21
  // Merges into one track when the file is not format 0 with one track, then
  // sets the delta of every event up to and including the first note-on to 0
  // (a track without a note-on stays as it is).
  virtual int StripLeadingSilence();  // 22
  // The header chunk from the file's position, as LoadHeader; a longer header
  // chunk is skipped over.
  virtual int ReadHeader(FILE* file);  // 23
  // The track chunks from the file's position, as ParseTracks.
  virtual int ReadTracks(FILE* file);  // 24
  // "MThd", 6, format, the number of tracks held, division.
  virtual int WriteHeader(FILE* file);  // 25
  // Every track as "MTrk", its length and its events with running status.
  virtual int WriteTracks(FILE* file);  // 26
  // Merges all events into one new track in order of absolute time (ties in
  // track order), drops the end-of-track events and ends the track with one
  // at the latest end of the old tracks; format 0.
  virtual int ConvertToFormat0();  // 27

  // The path given to the constructor, null when none.
  const char* GetPath() const { return m_hasPath ? m_path.c_str() : nullptr; }

 private:
  std::string m_path;
  bool m_hasPath = false;
};
