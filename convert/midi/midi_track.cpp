#include "convert/midi/midi_track.h"

#include <algorithm>
#include <new>

namespace {

// Running status on writing: a channel message whose status equals the last
// one written leaves it out. System-exclusive, system-common and meta events
// end running status, as the file format demands of writers (readers that
// keep the status across a meta event still read the result).
size_t WriteEvents(const std::vector<std::unique_ptr<C_MidiEvent>>& events, uint8_t* destination) {
  size_t total = 0;
  int last = 0;
  for (const auto& event : events) {
    const int status = event->GetStatus();
    bool omit = false;
    if (status >= 0x80 && status < 0xF0) {
      // A first data byte with bit 7 set would read back as a status of its
      // own, so such a message keeps its status byte.
      omit = status == last && event->GetLength() > 1 && event->GetData()[1] < 0x80;
      last = status;
    } else if (status <= 0xF7 || status == 0xFF) {
      last = 0;
    }
    if (destination) {
      total += static_cast<size_t>(event->Serialize(destination + total, nullptr, omit ? 1 : 0));
    } else {
      total += static_cast<size_t>(event->GetSize() - (omit ? 1 : 0));
    }
  }
  return total;
}

}  // namespace

int C_MidiTrack::IsEmpty() const { return m_events.empty() || m_events.front()->IsEndOfTrack(); }

int C_MidiTrack::EndsWithEndOfTrack() const { return !IsEmpty() && m_events.back()->IsEndOfTrack(); }

int C_MidiTrack::Parse(const uint8_t* bytes, size_t length) {
  if (!bytes) return length == 0;
  try {
    size_t pos = 0;
    uint8_t last = 0;
    while (pos < length) {
      std::unique_ptr<C_MidiEvent> event(new C_MidiEvent);
      const int n = event->ParseDeltaTime(bytes + pos, length - pos);
      if (n == 0) return 0;
      pos += static_cast<size_t>(n);
      if (pos >= length) return 0;
      const uint8_t first = bytes[pos];
      if (first & 0x80) {
        const size_t size = C_MidiEvent::MessageLength(bytes + pos, length - pos);
        if (size == 0 || !event->SetRawData(bytes + pos, static_cast<int>(size))) return 0;
        pos += size;
        if (first < 0xF0) {
          last = first;
        } else if (first <= 0xF7) {
          last = 0;
        }
      } else {
        // Running status: the data bytes of a message with the last status.
        if (last == 0) return 0;
        const size_t dataBytes = static_cast<size_t>(C_MidiEvent::ChannelMessageLength(last)) - 1;
        if (dataBytes > length - pos) return 0;
        if (!event->SetMessage(last, bytes + pos, static_cast<int>(dataBytes + 1))) return 0;
        pos += dataBytes;
      }
      const bool end = event->IsEndOfTrack();
      Hold(event.get());
      m_events.push_back(std::move(event));
      // The end-of-track ends the track: what a writer left after it in the
      // chunk (padding, stale bytes) is no event of the melody.
      if (end) break;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

size_t C_MidiTrack::Serialize(uint8_t* destination) const { return destination ? WriteEvents(m_events, destination) : 0; }

size_t C_MidiTrack::GetSerializedSize() const { return WriteEvents(m_events, nullptr); }

C_MidiEvent* C_MidiTrack::NewEvent() { return new (std::nothrow) C_MidiEvent; }

void C_MidiTrack::DeleteEvent(C_MidiEvent* event) {
  if (!event) return;
  if (Holds(event)) {
    RemoveEvent(IndexOf(event));
  } else if (!event->m_holder) {
    delete event;
  }
  // An event of another track stays: deleting it would leave that track
  // pointing at freed memory.
}

int C_MidiTrack::InsertEvent(int index, C_MidiEvent* event, int adjust) {
  // Held by any track (this one too): taking it would own it twice.
  if (!event || index < 0 || index > GetEventCount() || event->m_holder) return 0;
  try {
    // Room first, so that the insert below cannot throw after taking the event.
    if (m_events.size() == m_events.capacity()) m_events.reserve(std::max<size_t>(16, 2 * m_events.size()));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  m_events.insert(m_events.begin() + index, std::unique_ptr<C_MidiEvent>(Hold(event)));
  if (adjust && index + 1 < GetEventCount()) {
    C_MidiEvent* next = m_events[static_cast<size_t>(index) + 1].get();
    next->SetDeltaTime(std::max(0, next->GetDeltaTime() - event->GetDeltaTime()));
  }
  return 1;
}

int C_MidiTrack::RemoveEvent(int index) {
  if (index < 0 || index >= GetEventCount()) return 0;
  const size_t i = static_cast<size_t>(index);
  if (i + 1 < m_events.size()) {
    C_MidiEvent* next = m_events[i + 1].get();
    const int64_t sum = static_cast<int64_t>(next->GetDeltaTime()) + m_events[i]->GetDeltaTime();
    next->SetDeltaTime(static_cast<int>(std::min<int64_t>(sum, C_MidiEvent::kMaxQuantity)));
  }
  m_events.erase(m_events.begin() + index);
  return 1;
}

C_MidiEvent* C_MidiTrack::GetEvent(int index) const {
  if (index < 0 || index >= GetEventCount()) return nullptr;
  return m_events[static_cast<size_t>(index)].get();
}

C_MidiEvent* C_MidiTrack::GetLastEvent() const { return m_events.empty() ? nullptr : m_events.back().get(); }

void C_MidiTrack::RemoveFirstEvent() {
  if (!m_events.empty()) m_events.erase(m_events.begin());
}

int C_MidiTrack::IndexOf(const C_MidiEvent* event) const {
  for (size_t i = 0; i < m_events.size(); ++i) {
    if (m_events[i].get() == event) return static_cast<int>(i);
  }
  return -1;
}

bool C_MidiTrack::AppendEndOfTrack() {
  static const uint8_t kEndOfTrack[] = {0xFF, 0x2F, 0x00};
  try {
    std::unique_ptr<C_MidiEvent> event(new C_MidiEvent);
    if (!event->SetRawData(kEndOfTrack, 3)) return false;
    Hold(event.get());
    m_events.push_back(std::move(event));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
