#pragma once
// One entry of an APM file's command section as the chip stream needs it:
// a silence segment (first and last sample) or a play command (an action
// event at a sample). The list keeps them in order of their first sample.
#include <cstdint>

#include "foundation/cu_list.h"

class C_ApmCmdSegment : public C_CUItem {
 public:
  enum : int { kSilence = 1, kPlayCommand = 2 };

  static C_ApmCmdSegment* NewSilence(uint32_t start, uint32_t end);
  static C_ApmCmdSegment* NewPlayCommand(uint32_t start, uint16_t type, uint16_t value);

  uint32_t start = 0;
  uint32_t end = 0;  // silence: last sample, inclusive
  uint16_t type = 0;   // play command
  uint16_t value = 0;  // play command
  int kind = 0;
};

class C_ApmCmdSegmentList : public C_CUList<C_ApmCmdSegment, C_ApmCmdSegment, 1> {
 public:
  // Goes before the first element that starts later; after those that
  // start at the same sample.
  void InsertByStart(C_ApmCmdSegment* segment);
};
