#pragma once
// The RAM-allocation list as the host sees it: the nine list slots, then its own.
// Slot order crosses to the host.
#include "foundation/cu_list.h"
#include "project/i_prj_stat_ram_allocate_info.h"

class I_PrjStatRamAllocateInfoList : public I_CUList<I_PrjStatRamAllocateInfo> {
 public:
  // A detached copy of the list and its records (reference count 1).
  virtual I_PrjStatRamAllocateInfoList* Clone() = 0;  // 9
  // Sum of the sizes of all allocations; 0 for an empty list.
  virtual int GetTotalSize() = 0;  // 10

 protected:
  ~I_PrjStatRamAllocateInfoList() = default;
};
