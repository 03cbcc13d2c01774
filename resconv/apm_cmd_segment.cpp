/*
 * Builds the two kinds of segment and keeps them sorted by first sample.
 */
#include "resconv/apm_cmd_segment.h"

C_ApmCmdSegment* C_ApmCmdSegment::NewSilence(uint32_t start, uint32_t end) {
  auto* s = new C_ApmCmdSegment;
  s->start = start;
  s->end = end;
  s->kind = kSilence;
  return s;
}

// The end stays 0 for a command, so check the kind before using it.
C_ApmCmdSegment* C_ApmCmdSegment::NewPlayCommand(uint32_t start, uint16_t type, uint16_t value) {
  auto* s = new C_ApmCmdSegment;
  s->start = start;
  s->type = type;
  s->value = value;
  s->kind = kPlayCommand;
  return s;
}

void C_ApmCmdSegmentList::InsertByStart(C_ApmCmdSegment* segment) {
  // Sections are mostly in order already, so look from the back.
  int index = GetCount();
  while (index > 0 && ItemAt(index - 1)->start > segment->start) --index;
  // With starts 100, 200, 200, a new 150 goes to index 1 and a new 200 to index 3.
  InsertAt(index, segment);
}
