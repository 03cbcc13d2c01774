#pragma once
// The section list as the host sees it: the nine list slots, then its own.
// Slot order crosses to the host.
#include "foundation/cu_list.h"
#include "project/i_prj_stat_section_info.h"

class I_PrjStatSectionInfoList : public I_CUList<I_PrjStatSectionInfo> {
 public:
  // A detached copy of the list and its records (reference count 1).
  virtual I_PrjStatSectionInfoList* Clone() = 0;  // 9

 protected:
  ~I_PrjStatSectionInfoList() = default;
};
