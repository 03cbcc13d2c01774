/*
 * Holds one MIDI event as a delta time and an owned block of message bytes, and applies the file
 * format's byte rules to both. The setters replace the block as a whole, and a failed one leaves
 * the event empty. The queries test the stored length before they read a byte, so an empty event
 * answers them without touching the null block. The static functions at the end need no event:
 * they measure, write and read variable-length quantities and find where a message ends.
 */
#include "convert/midi/midi_event.h"

#include <cstring>
#include <new>

int C_MidiEvent::Serialize(uint8_t* destination, int* length, int omitStatus) const {
  int n = WriteDeltaTime(destination);
  // Without its status byte, 90 3C 40 at delta 0 is written as 00 3C 40, one byte less than
  // GetSize gives.
  const int skip = (omitStatus && m_length > 0) ? 1 : 0;
  if (m_length > skip) {
    std::memcpy(destination + n, m_data.get() + skip, static_cast<size_t>(m_length - skip));
    n += m_length - skip;
  }
  if (length) *length = n;
  return n;
}

int C_MidiEvent::SetMessage(uint8_t status, const uint8_t* bytes, int length) {
  // The old block is freed first, so bytes must not point into this event's own message, unlike in
  // SetRawData.
  m_data.reset();
  m_length = 0;
  if (length <= 0 || (length > 1 && !bytes)) return 0;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
  if (!data) return 0;
  data[0] = status;
  if (length > 1) std::memcpy(data.get() + 1, bytes, static_cast<size_t>(length - 1));
  m_data = std::move(data);
  m_length = length;
  return 1;
}

int C_MidiEvent::SetRawData(const uint8_t* bytes, int length) {
  if (length <= 0 || !bytes) {
    m_data.reset();
    m_length = 0;
    return 0;
  }
  // Copied before the old block goes: bytes may point into it.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
  if (!data) {
    m_data.reset();
    m_length = 0;
    return 0;
  }
  std::memcpy(data.get(), bytes, static_cast<size_t>(length));
  m_data = std::move(data);
  m_length = length;
  return 1;
}

int C_MidiEvent::ParseDeltaTime(const uint8_t* bytes, size_t available) {
  uint32_t value = 0;
  const int n = ReadQuantity(bytes, available, &value);
  if (n > 0) m_deltaTime = static_cast<int>(value);
  return n;
}

void C_MidiEvent::SetDeltaTime(int ticks) {
  // Negative values go first: cast to unsigned, -1 would pass the upper limit and become the
  // longest delta.
  if (ticks < 0) ticks = 0;
  if (static_cast<uint32_t>(ticks) > kMaxQuantity) ticks = static_cast<int>(kMaxQuantity);
  m_deltaTime = ticks;
}

int C_MidiEvent::WriteDeltaTime(uint8_t* destination) const {
  return WriteQuantity(static_cast<uint32_t>(m_deltaTime), destination);
}

int C_MidiEvent::GetChannel() const {
  const int status = GetStatus();
  return (status >= 0x80 && status < 0xF0) ? (status & 0x0F) : -1;
}

int C_MidiEvent::IsEndOfTrack() const {
  return m_length == 3 && m_data[0] == 0xFF && m_data[1] == 0x2F && m_data[2] == 0x00;
}

void C_MidiEvent::SetChannel(int channel) {
  if (GetChannel() < 0) return;
  // Only the low four bits of channel count: 93 with channel 5 becomes 95, and channel 17 acts as
  // 1.
  m_data[0] = static_cast<uint8_t>((m_data[0] & 0xF0) | (channel & 0x0F));
}

bool C_MidiEvent::IsNoteOn() const { return m_length == 3 && GetStatusType() == 0x90 && m_data[2] != 0; }

// A length byte below 80 is a whole quantity by itself, which fixes the tempo bytes at index 3 to
// 5.
bool C_MidiEvent::IsTempo() const {
  // Only a meta event: a system-exclusive or system-common message may also
  // carry 51 in its second byte.
  return m_length >= 6 && m_data[0] == 0xFF && m_data[1] == 0x51 && m_data[2] >= 3 && m_data[2] < 0x80;
}

uint32_t C_MidiEvent::GetTempo() const {
  if (!IsTempo()) return 0;
  // Big-endian: FF 51 03 07 A1 20 gives 07A120, which is 500000.
  return static_cast<uint32_t>(m_data[3]) << 16 | static_cast<uint32_t>(m_data[4]) << 8 | m_data[5];
}

bool C_MidiEvent::IsWholeMessage() const {
  // Trailing bytes fail the test too: 90 3C 40 00 measures 3 but holds 4.
  return m_length > 0 && MessageLength(m_data.get(), static_cast<size_t>(m_length)) == static_cast<size_t>(m_length);
}

int C_MidiEvent::QuantitySize(uint32_t value) {
  // Each byte carries 7 bits, so 127 takes one byte, 128 two and 16384 three.
  if (value < 0x80) return 1;
  if (value < 0x4000) return 2;
  if (value < 0x200000) return 3;
  return 4;
}

int C_MidiEvent::WriteQuantity(uint32_t value, uint8_t* destination) {
  if (value > kMaxQuantity) value = kMaxQuantity;
  const int n = QuantitySize(value);
  for (int i = 0; i < n; ++i) {
    const int shift = 7 * (n - 1 - i);
    // The top bit marks every byte but the last: 480 gives 83 60.
    destination[i] = static_cast<uint8_t>(((value >> shift) & 0x7F) | (i < n - 1 ? 0x80 : 0));
  }
  return n;
}

int C_MidiEvent::ReadQuantity(const uint8_t* bytes, size_t available, uint32_t* value) {
  uint32_t v = 0;
  // Reading 83 60 gives 3, then 3 * 128 + 96 = 480. Four bytes that all have the top bit set give
  // 0 and leave *value alone.
  for (int i = 0; i < kMaxQuantitySize && static_cast<size_t>(i) < available; ++i) {
    v = (v << 7) | (bytes[i] & 0x7F);
    if (!(bytes[i] & 0x80)) {
      *value = v;
      return i + 1;
    }
  }
  return 0;
}

int C_MidiEvent::ChannelMessageLength(uint8_t status) {
  if (status < 0x80 || status >= 0xF0) return 0;
  // C0 to DF carry one data byte, the other channel messages two.
  return (status >= 0xC0 && status < 0xE0) ? 2 : 3;
}

size_t C_MidiEvent::MessageLength(const uint8_t* bytes, size_t available) {
  if (available == 0) return 0;
  const uint8_t status = bytes[0];
  size_t length = 0;
  // A data byte gives 0, so a caller that reads running status must supply the status itself.
  if (status < 0x80) {
    return 0;
  } else if (status < 0xF0) {
    length = static_cast<size_t>(ChannelMessageLength(status));
  } else if (status == 0xF0 || status == 0xF7) {
    // A system-exclusive message or an escaped packet: its own length
    // quantity says how many bytes follow. (Scanning for the next F7 would run
    // over divided messages and escapes, whose bytes need not end in F7.)
    uint32_t count = 0;
    const int n = ReadQuantity(bytes + 1, available - 1, &count);
    if (n == 0) return 0;
    length = 1 + static_cast<size_t>(n) + count;
  } else if (status == 0xFF) {
    if (available < 2) return 0;
    uint32_t count = 0;
    const int n = ReadQuantity(bytes + 2, available - 2, &count);
    if (n == 0) return 0;
    // Status, type, quantity and data: FF 51 03 with three data bytes gives 2 + 1 + 3 = 6.
    length = 2 + static_cast<size_t>(n) + count;
  } else if (status == 0xF1 || status == 0xF3) {
    length = 2;
  } else if (status == 0xF2) {
    length = 3;
  } else {
    length = 1;
  }
  return length <= available ? length : 0;
}
