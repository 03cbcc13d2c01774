#pragma once
// The 32 speech slots of a melody: which clip each slot plays and whether
// the melody calls it. The list crosses into the MIDI filter through its
// I_CUList interface, so the record keeps its fields in this order (natural
// alignment of this build).
#include <cstdint>

#include "foundation/cu_list.h"
#include "foundation/cu_string.h"
#include "formats/res_type.h"

struct S_SpeechSlot : C_CUItem {
  int32_t slotIndex = 0;   // 0 to 31
  C_CUString speechPath;   // "" when the slot has no clip
  uint8_t used = 0;        // 1 when the melody calls the slot
  int32_t resType = kResApm;
};

// Owns its records; starts with one reference, as every list does.
class C_SpeechSlotList : public C_CUList<S_SpeechSlot, S_SpeechSlot, 1> {
 public:
  static constexpr int kSlotCount = 32;
  // Keys 96 to 127 on the tenth MIDI channel call slots 0 to 31.
  static constexpr int kFirstSpeechKey = 96;
  static constexpr int kSpeechChannel = 9;

  // A new list on the heap (null when memory runs out); give it back with Release.
  static C_SpeechSlotList* Create();
  // Appends the 32 records: slot index 0 to 31, no clip, not used, APM.
  bool FillDefault();
  // Every slot back to: no clip, not used, APM.
  void ResetSlots();
  S_SpeechSlot* Slot(int index) { return ItemAt(index); }
  int UsedCount();

 private:
  C_SpeechSlotList() = default;
};

// Releases a list when the scope ends.
class C_SpeechSlotListRef {
 public:
  explicit C_SpeechSlotListRef(C_SpeechSlotList* list) : m_list(list) {}
  C_SpeechSlotListRef(const C_SpeechSlotListRef&) = delete;
  C_SpeechSlotListRef& operator=(const C_SpeechSlotListRef&) = delete;
  ~C_SpeechSlotListRef() {
    if (m_list) m_list->Release();
  }
  C_SpeechSlotList* get() const { return m_list; }
  C_SpeechSlotList* operator->() const { return m_list; }

 private:
  C_SpeechSlotList* m_list;
};
