#pragma once
// One event of a MIDI track: its delta time and its whole message, status
// byte first (a meta event as FF, type, length quantity, data; a system
// exclusive event as F0 or F7, length quantity, data). Slots in this order.
#include <cstddef>
#include <cstdint>

class I_MidiEvent {
 public:
  // Writes the delta time quantity and the message (without its status byte
  // when omitStatus is set) to destination, which holds GetSize() bytes; the
  // count written goes to *length (when not null) and is returned.
  virtual int Serialize(uint8_t* destination, int* length, int omitStatus) const = 0;  // 0
  // Bytes of the delta time quantity plus the message length.
  virtual int GetSize() const = 0;  // 1
  // The message := status followed by length - 1 bytes; 0, and empty, when
  // length <= 0 or the bytes are missing.
  virtual int SetMessage(uint8_t status, const uint8_t* bytes, int length) = 0;  // 2
  // The message := a copy of length bytes; 0, and empty, when length <= 0.
  virtual int SetRawData(const uint8_t* bytes, int length) = 0;  // 3
  virtual int GetLength() const = 0;  // 4
  // Reads a variable-length quantity of at most 4 bytes, taking no more than
  // available bytes, into the delta time. Returns the bytes it took; 0 (delta
  // unchanged) when the quantity does not end within them.
  virtual int ParseDeltaTime(const uint8_t* bytes, size_t available) = 0;  // 5
  // Kept within 0 to 268435455, the range a 4-byte quantity holds.
  virtual void SetDeltaTime(int ticks) = 0;  // 6
  // Writes the quantity; returns its byte count.
  virtual int WriteDeltaTime(uint8_t* destination) const = 0;  // 7
  virtual int GetDeltaTime() const = 0;  // 8
  virtual int GetDeltaTimeSize() const = 0;  // 9
  // The first message byte, 0 when empty.
  virtual int GetStatus() const = 0;  // 10
  // The message bytes, null when empty.
  virtual const uint8_t* GetData() const = 0;  // 11
  // Low nibble of a channel status (80-EF), else -1.
  virtual int GetChannel() const = 0;  // 12
  // Status AND F0, 0 when empty.
  virtual int GetStatusType() const = 0;  // 13
  // Exactly FF 2F 00.
  virtual int IsEndOfTrack() const = 0;  // 14
  virtual ~I_MidiEvent() = default;  // 15
  // Replaces the low nibble of a channel status; other events stay as they are.
  virtual void SetChannel(int channel) = 0;  // 16
};
