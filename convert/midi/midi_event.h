#pragma once
// The event of a MIDI track, and the byte rules of the file format it is
// read from and written to: variable-length quantities and message lengths.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "convert/midi/i_midi_event.h"

class C_MidiEvent : public I_MidiEvent {
 public:
  // The largest value a variable-length quantity of 4 bytes holds.
  static constexpr uint32_t kMaxQuantity = 0x0FFFFFFF;
  static constexpr int kMaxQuantitySize = 4;

  C_MidiEvent() = default;
  C_MidiEvent(const C_MidiEvent&) = delete;
  C_MidiEvent& operator=(const C_MidiEvent&) = delete;
  ~C_MidiEvent() override = default;

  int Serialize(uint8_t* destination, int* length, int omitStatus) const override;
  int GetSize() const override { return GetDeltaTimeSize() + m_length; }
  int SetMessage(uint8_t status, const uint8_t* bytes, int length) override;
  int SetRawData(const uint8_t* bytes, int length) override;
  int GetLength() const override { return m_length; }
  int ParseDeltaTime(const uint8_t* bytes, size_t available) override;
  void SetDeltaTime(int ticks) override;
  int WriteDeltaTime(uint8_t* destination) const override;
  int GetDeltaTime() const override { return m_deltaTime; }
  int GetDeltaTimeSize() const override { return QuantitySize(static_cast<uint32_t>(m_deltaTime)); }
  int GetStatus() const override { return m_length > 0 ? m_data[0] : 0; }
  const uint8_t* GetData() const override { return m_data.get(); }
  int GetChannel() const override;
  int GetStatusType() const override { return GetStatus() & 0xF0; }
  int IsEndOfTrack() const override;
  void SetChannel(int channel) override;

  // A note-on with a nonzero velocity (velocity 0 is a note-off).
  bool IsNoteOn() const;
  // A set-tempo meta event with its three data bytes.
  bool IsTempo() const;
  // Microseconds per quarter note of a tempo event, else 0.
  uint32_t GetTempo() const;
  // True when the bytes are exactly one message by the rules of MessageLength,
  // so that writing and reading them again gives the same event.
  bool IsWholeMessage() const;

  // Bytes of the quantity for value (1 to 4; values above kMaxQuantity are
  // taken as kMaxQuantity).
  static int QuantitySize(uint32_t value);
  // Writes the quantity, most significant group first; returns its size.
  static int WriteQuantity(uint32_t value, uint8_t* destination);
  // Reads a quantity of at most 4 bytes from no more than available bytes;
  // returns the bytes taken, 0 when it does not end within them.
  static int ReadQuantity(const uint8_t* bytes, size_t available, uint32_t* value);
  // Length of a channel message (status 80-EF) including its status: 2 or 3;
  // 0 for any other byte.
  static int ChannelMessageLength(uint8_t status);
  // Length of the message whose status byte is bytes[0], counting only what
  // lies within available bytes: 0 when bytes[0] is no status, or the message
  // (a meta or system-exclusive length included) does not fit.
  static size_t MessageLength(const uint8_t* bytes, size_t available);

 private:
  friend class C_MidiTrack;  // marks the events it holds

  std::unique_ptr<uint8_t[]> m_data;
  int m_length = 0;
  int m_deltaTime = 0;
  // The track that holds the event, null while it is nobody's: a track
  // refuses an event that is already held without searching every track.
  const void* m_holder = nullptr;
};
