#pragma once
// One track of a MIDI file: an ordered list of events that it owns.
// Slots in this order.
#include <cstddef>
#include <cstdint>

class C_MidiEvent;

class I_MidiTrack {
 public:
  // 1 when there is no event or the first one is an end-of-track.
  virtual int IsEmpty() const = 0;  // 0
  // 1 when not empty and the last event is an end-of-track.
  virtual int EndsWithEndOfTrack() const = 0;  // 1
  // Appends the events of a track chunk's body of length bytes, up to and
  // including its first end-of-track (bytes after it are ignored); 1, or 0
  // when it does not hold whole events (the events read before stay).
  virtual int Parse(const uint8_t* bytes, size_t length) = 0;  // 2
  // Writes every event with running status to destination, which holds
  // GetSerializedSize() bytes; returns the count written.
  virtual size_t Serialize(uint8_t* destination) const = 0;  // 3
  virtual size_t GetSerializedSize() const = 0;  // 4
  virtual int GetEventCount() const = 0;  // 5
  // A new empty event, not yet in the track; null when memory runs out.
  virtual C_MidiEvent* NewEvent() = 0;  // 6
  // Destroys the event; one that the track holds is first removed as by
  // RemoveEvent, so no dangling pointer stays behind. An event that another
  // track holds is left alone.
  virtual void DeleteEvent(C_MidiEvent* event) = 0;  // 7
  // Inserts before index (at the end when index is the count) and takes
  // ownership; with adjust set, the event that was at index has the new
  // event's delta taken off its own (not below 0). 0, with the event still the
  // caller's, for a null event, an index outside 0..count or an event that
  // this or another track already holds.
  virtual int InsertEvent(int index, C_MidiEvent* event, int adjust) = 0;  // 8
  // Destroys the event at index; the following event's delta grows by its
  // delta (kept within the quantity's range). 0 when there is no such event.
  virtual int RemoveEvent(int index) = 0;  // 9
  // Null when out of range.
  virtual C_MidiEvent* GetEvent(int index) const = 0;  // 10
  virtual C_MidiEvent* GetLastEvent() const = 0;  // 11
  // Destroys the first event without adjusting delta times.
  virtual void RemoveFirstEvent() = 0;  // 12
  virtual ~I_MidiTrack() = default;  // 13
  // -1 when absent.
  virtual int IndexOf(const C_MidiEvent* event) const = 0;  // 14
};
