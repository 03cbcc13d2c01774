/*
 * Keeps events sorted by position, in milliseconds or samples, and owns them. Both public add
 * calls meet in AddEvent, which finds the slot and leaves the identifier to InsertAt. The Select
 * calls fill one shared m_selection with pointers borrowed from m_events, so a result lasts only
 * until the next selection, and removing or clearing events also drops them from it. SetSampleRate
 * passes the rate on to the stored events, which need it to convert between the two units.
 */
#include "audio/action_event_mgr.h"

#include <new>

void C_ActionEventMgr::C_EventList::InsertAt(int index, C_ActionEvent* event) {
  if (index < 0) index = 0;
  if (index > GetCount()) index = GetCount();
  this->m_items.insert(this->m_items.begin() + index, event);
  event->m_itemID = static_cast<int32_t>(this->m_generator.GetID());
  // With m_index at 2, an insertion at 1 makes it 3, the new place of the same element; an
  // insertion at 3 leaves it alone.
  if (this->m_index >= index) ++this->m_index;
}

C_ActionEventMgr::C_ActionEventMgr(const C_ActionEventMgr& other)
    : I_ActionEventMgr(), m_sampleRate(other.m_sampleRate) {
  // Memory running out gives a shorter copy rather than a throwing constructor.
  for (int i = 0; i < other.m_events.Count(); ++i) {
    // Declared outside the try so that the handler can reach it; if the allocation itself failed
    // it is still null, and deleting null does nothing.
    C_ActionEvent* copy = nullptr;
    try {
      copy = new C_ActionEvent(*other.m_events.ItemAt(i));
      m_events.Add(copy);
    } catch (const std::bad_alloc&) {
      delete copy;
      break;
    }
  }
}

C_ActionEventMgr::~C_ActionEventMgr() { Clear(); }

I_ActionEvent* C_ActionEventMgr::AddEvent(int type, uint32_t position, const char* name, int value,
                                          int32_t mode) {
  C_ActionEvent* event = nullptr;
  try {
    event = new C_ActionEvent;
    event->m_type = type;
    event->m_value = value;
    event->m_name = name;
    event->m_sampleRate = m_sampleRate;
    event->m_positionMode = mode;
    if (mode == C_ActionEvent::kSampleMode) {
      event->m_samplePos = position;
    } else {
      event->m_timeMs = position;
    }
    // Stored events are compared in the unit of the new one, so an event kept in the other mode
    // takes part with its derived position.
    const bool bySample = mode == C_ActionEvent::kSampleMode;
    auto keyOf = [bySample](C_ActionEvent* e) { return bySample ? e->GetSamplePos() : e->GetTimeMs(); };

    const int count = m_events.GetCount();
    if (count == 0 || position >= keyOf(m_events.ItemAt(count - 1))) {
      // Equal to the last one: it goes after it.
      m_events.InsertAt(count, event);
      return event;
    }
    // Binary search; an equal key met on the way places the event before it.
    int lo = 0;
    // The position is below the last key here, so the slot is at most count - 1. With keys 10, 20,
    // 30 and position 25, mid 1 moves lo to 2, and the event lands before 30.
    int hi = count - 1;
    while (lo != hi) {
      const int mid = (lo + hi) / 2;
      const uint32_t d = keyOf(m_events.ItemAt(mid));
      if (d == position) {
        lo = mid;
        break;
      }
      if (position < d) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    m_events.InsertAt(lo, event);
    return event;
  } catch (const std::bad_alloc&) {
    delete event;
    return nullptr;
  }
}

I_ActionEvent* C_ActionEventMgr::AddEventAtTime(int type, uint32_t timeMs, const char* name, int value) {
  return AddEvent(type, timeMs, name, value, C_ActionEvent::kTimeMode);
}

I_ActionEvent* C_ActionEventMgr::AddEventAtSample(int type, uint32_t samplePos, const char* name, int value) {
  return AddEvent(type, samplePos, name, value, C_ActionEvent::kSampleMode);
}

int C_ActionEventMgr::RemoveEvent(int id) {
  // The list is in position order, so an identifier can sit anywhere and needs a scan from the
  // front.
  for (int i = 0; i < m_events.GetCount(); ++i) {
    C_ActionEvent* event = m_events.ItemAt(i);
    if (event->GetID() != id) continue;
    m_events.Detach(i);
    m_events.IDGenerator().ReleaseID(static_cast<uint32_t>(id));
    // A selection must never keep a pointer to a deleted event.
    const int selected = m_selection.IndexOf(event);
    if (selected >= 0) m_selection.Detach(selected);
    delete event;
    return 1;
  }
  return 0;
}

void C_ActionEventMgr::Clear() {
  for (int i = 0; i < m_events.GetCount(); ++i) delete m_events.ItemAt(i);
  m_events.RemoveAll();
  // The selection referred to the deleted events.
  m_selection.RemoveAll();
}

I_ActionEvent* C_ActionEventMgr::FindEvent(int id) {
  for (int i = 0; i < m_events.GetCount(); ++i) {
    C_ActionEvent* event = m_events.ItemAt(i);
    if (event->GetID() == id) return event;
  }
  return nullptr;
}

// The match is exact and covers derived values: at 44100 Hz an event stored at 500 ms is found by
// sample 22050.
I_ActionEventList* C_ActionEventMgr::Select(E_Key key, uint32_t value) {
  m_selection.RemoveAll();
  for (int i = 0; i < m_events.GetCount(); ++i) {
    C_ActionEvent* event = m_events.ItemAt(i);
    uint32_t k = 0;
    switch (key) {
      case E_Key::kTime: k = event->GetTimeMs(); break;
      case E_Key::kSample: k = event->GetSamplePos(); break;
      case E_Key::kType: k = static_cast<uint32_t>(event->GetType()); break;
    }
    if (k != value) continue;
    try {
      m_selection.AppendKeepingID(event);
    } catch (const std::bad_alloc&) {
      break;  // a shorter selection, never a throw
    }
  }
  return &m_selection;
}

I_ActionEventList* C_ActionEventMgr::SelectByTime(uint32_t timeMs) { return Select(E_Key::kTime, timeMs); }

I_ActionEventList* C_ActionEventMgr::SelectByType(int type) {
  // Both sides go through the same cast, so negative types still match.
  return Select(E_Key::kType, static_cast<uint32_t>(type));
}

I_ActionEventList* C_ActionEventMgr::SelectBySample(uint32_t samplePos) {
  return Select(E_Key::kSample, samplePos);
}

// Adds to the events already here. They arrive in time mode: one at sample 22050 and 44100 Hz
// comes in as 500 ms. A failed add returns 0 and keeps those added before it; an empty list gives
// 1.
int C_ActionEventMgr::CopyFrom(I_ActionEventList* list) {
  if (!list) return 0;
  // Only Reset/GetNext of the list and the four getters of its events are
  // called: the list may belong to the other library.
  list->Reset();
  while (I_ActionEvent* source = list->GetNext()) {
    if (!AddEventAtTime(source->GetType(), source->GetTimeMs(), source->GetName(), source->GetValue())) {
      return 0;
    }
  }
  return 1;
}

void C_ActionEventMgr::SetSampleRate(uint32_t rate) {
  if (rate == m_sampleRate) return;
  m_sampleRate = rate;
  for (int i = 0; i < m_events.GetCount(); ++i) m_events.ItemAt(i)->SetSampleRate(rate);
}
