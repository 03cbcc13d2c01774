/*
 * Creates, fills and resets a melody's speech slots; FillDefault appends, so it is meant for a
 * list still empty.
 */
#include "convert/speech_slot_list.h"

#include <memory>
#include <new>

C_SpeechSlotList* C_SpeechSlotList::Create() { return new (std::nothrow) C_SpeechSlotList; }

bool C_SpeechSlotList::FillDefault() {
  for (int i = 0; i < kSlotCount; ++i) {
    std::unique_ptr<S_SpeechSlot> slot(new (std::nothrow) S_SpeechSlot);
    if (!slot) return false;
    slot->slotIndex = i;
    Add(slot.get());
    // Given up only after Add has returned; if a later allocation fails, the records added so far
    // stay listed.
    slot.release();
  }
  return true;
}

void C_SpeechSlotList::ResetSlots() {
  for (S_SpeechSlot* slot : m_items) {
    slot->used = 0;
    slot->speechPath.clear();
    slot->resType = kResApm;
  }
}

int C_SpeechSlotList::UsedCount() {
  int n = 0;
  for (S_SpeechSlot* slot : m_items) n += slot->used ? 1 : 0;
  return n;
}
