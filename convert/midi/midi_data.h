#pragma once
// The in-memory Standard MIDI File. All numbers in the file are big-endian:
// "MThd", u32 header length (6), u16 format, u16 track count, u16 division;
// then one "MTrk" chunk per track, u32 length and the events.
#include <memory>
#include <vector>

#include "convert/midi/i_midi_data.h"
#include "convert/midi/midi_track.h"

class C_MidiData : public I_MidiData {
 public:
  static constexpr uint32_t kDefaultTempo = 500000;
  static constexpr size_t kHeaderSize = 14;
  static constexpr size_t kMaxTracks = 0xFFFF;

  C_MidiData() = default;
  C_MidiData(const C_MidiData&) = delete;
  C_MidiData& operator=(const C_MidiData&) = delete;
  ~C_MidiData() override = default;

  int LoadHeader(const uint8_t* bytes, size_t length) override;
  uint16_t GetDivision() const override { return m_division; }
  uint16_t GetFormat() const override { return m_format; }
  uint16_t GetTrackCount() const override { return m_trackCount; }
  void SetDivision(uint16_t division) override { m_division = division; }
  void SetFormat(uint16_t format) override { m_format = format; }
  void SetTrackCount(uint16_t count) override { m_trackCount = count; }
  uint32_t GetTempo() const override { return m_tempo; }
  int Load(const uint8_t* bytes, size_t length) override;
  C_MidiTrack* NewTrack() override;
  void DeleteTrack(C_MidiTrack* track) override;
  int InsertTrack(int index, C_MidiTrack* track) override;
  int RemoveTrack(int index) override;
  C_MidiTrack* GetTrack(int index) const override;
  int ParseHeader(const uint8_t* bytes, size_t length) override;
  int ParseTracks(const uint8_t* bytes, size_t length) override;

  // The length the header chunk gives itself (6 in every file of version 1.0;
  // a longer header is skipped over); 0 when the bytes hold no header.
  static uint32_t HeaderChunkLength(const uint8_t* bytes, size_t length);

 protected:
  // Where the track chunks come from: memory or an open file.
  class C_ChunkSource {
   public:
    virtual uint64_t Left() const = 0;
    // The next count bytes, or null when they are not there.
    virtual const uint8_t* Take(size_t count) = 0;

   protected:
    ~C_ChunkSource() = default;
  };
  // The chunks of the header's track count from the source, then the tempo.
  int ReadTrackChunks(C_ChunkSource& source);
  void FindTempo();
  void ClearTracks();
  int IndexOfTrack(const C_MidiTrack* track) const;

  uint16_t m_format = 0;
  uint16_t m_trackCount = 0;
  uint16_t m_division = 120;
  uint32_t m_tempo = kDefaultTempo;
  std::vector<std::unique_ptr<C_MidiTrack>> m_tracks;
};
