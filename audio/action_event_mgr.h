#pragma once
// The sorted list of the action events of one sound or resource record.
// Sonbay calls managers that Tonalis or a host created, so I_ActionEventMgr
// is declared in the public header.
#include <cstdint>

#include "audio/action_event.h"
#include "foundation/cu_list.h"
#include "tonalis/project.h"

class C_ActionEventMgr : public I_ActionEventMgr {
 public:
  // The event list: ordered by position, and it can insert in the middle.
  // The manager deletes its events itself (the list's auto-delete is off).
  class C_EventList : public C_CUList<C_ActionEvent, I_ActionEvent, 0> {
   public:
    // Inserts before the element at the index and gives the element an
    // identifier; a walk in progress goes on with the element it was at.
    void InsertAt(int index, C_ActionEvent* event);
    // Appends without touching the element's identifier (for selections,
    // which refer to events of another list).
    void AppendKeepingID(C_ActionEvent* event) { this->m_items.push_back(event); }
    int Count() const { return static_cast<int>(this->m_items.size()); }
  };

  C_ActionEventMgr() = default;
  // A deep copy: the copies are numbered 1, 2, 3 ... in list order.
  C_ActionEventMgr(const C_ActionEventMgr& other);
  C_ActionEventMgr& operator=(const C_ActionEventMgr&) = delete;

  I_ActionEvent* AddEventAtTime(int type, uint32_t timeMs, const char* name, int value) override;
  int RemoveEvent(int id) override;
  void Clear() override;
  I_ActionEvent* FindEvent(int id) override;
  I_ActionEventList* SelectByTime(uint32_t timeMs) override;
  I_ActionEventList* SelectByType(int type) override;
  I_ActionEventList* GetEventList() override { return &m_events; }
  int CopyFrom(I_ActionEventList* list) override;
  I_ActionEvent* AddEventAtSample(int type, uint32_t samplePos, const char* name, int value) override;
  I_ActionEventList* SelectBySample(uint32_t samplePos) override;
  void SetSampleRate(uint32_t rate) override;
#if !TN_RESCONV_BUILD
  uint32_t GetSampleRate() override { return m_sampleRate; }
#endif

  virtual ~C_ActionEventMgr();

  int GetCount() const { return m_events.Count(); }
  C_ActionEvent* EventAt(int index) const { return m_events.ItemAt(index); }

 private:
  enum class E_Key { kTime, kSample, kType };

  // Creates the event (null when memory runs out) and sorts it in by the key.
  I_ActionEvent* AddEvent(int type, uint32_t position, const char* name, int value, int32_t mode);
  I_ActionEventList* Select(E_Key key, uint32_t value);

  C_EventList m_events;
  C_EventList m_selection;
  uint32_t m_sampleRate = 0;
};
