#pragma once
// A MIDI track read from or written to an "MTrk" chunk body.
#include <memory>
#include <vector>

#include "convert/midi/i_midi_track.h"
#include "convert/midi/midi_event.h"

class C_MidiTrack : public I_MidiTrack {
 public:
  C_MidiTrack() = default;
  C_MidiTrack(const C_MidiTrack&) = delete;
  C_MidiTrack& operator=(const C_MidiTrack&) = delete;
  ~C_MidiTrack() override = default;

  int IsEmpty() const override;
  int EndsWithEndOfTrack() const override;
  int Parse(const uint8_t* bytes, size_t length) override;
  size_t Serialize(uint8_t* destination) const override;
  size_t GetSerializedSize() const override;
  int GetEventCount() const override { return static_cast<int>(m_events.size()); }
  C_MidiEvent* NewEvent() override;
  void DeleteEvent(C_MidiEvent* event) override;
  int InsertEvent(int index, C_MidiEvent* event, int adjust) override;
  int RemoveEvent(int index) override;
  C_MidiEvent* GetEvent(int index) const override;
  C_MidiEvent* GetLastEvent() const override;
  void RemoveFirstEvent() override;
  int IndexOf(const C_MidiEvent* event) const override;

  // Appends an end-of-track event with delta 0; false when memory runs out.
  bool AppendEndOfTrack();

 private:
  friend class C_MidiFile;  // merges tracks by moving their events
  // Marks an event as this track's, as it goes into m_events.
  C_MidiEvent* Hold(C_MidiEvent* event) {
    event->m_holder = this;
    return event;
  }
  bool Holds(const C_MidiEvent* event) const { return event->m_holder == this; }

  std::vector<std::unique_ptr<C_MidiEvent>> m_events;
};
