// A stand-in for the resource converter's side of the record exchange: built
// like Sonbay (its own copy of the shared code, built with the
// resource-converter switch, hidden symbols, one export), it receives a
// resource record through its interface only and fills the record's events
// the way the converter's event step does.
#include "audio/action_event_mgr.h"
#include "platform/export.h"
#include "tonalis/project.h"

// Replaces the record's events with `count` events of the probe's own sound
// (type 100 + i at 10 * (count - i) ms, value i), then adds one event that
// carries the record's format id as its value. Returns the format id, or -1
// for a null record or a manager that is missing or refuses an event.
TN_EXPORT int TN_ProbeFillRecordEvents(I_PrjStatResInfo* record, int count) {
  if (!record) return -1;
  I_ActionEventMgr* events = record->GetActionEventMgr();
  if (!events) return -1;
  const int formatID = record->GetFormatID();
  // The probe's own events, sorted by its own manager.
  C_ActionEventMgr own;
  for (int i = 0; i < count; ++i) {
    if (!own.AddEventAtTime(100 + i, static_cast<uint32_t>(10 * (count - i)), "probe", i)) return -1;
  }
  events->Clear();
  if (!events->CopyFrom(own.GetEventList())) return -1;
  if (!events->AddEventAtTime(0x7F, 5, nullptr, formatID)) return -1;
  return formatID;
}
