#pragma once
// The label-call list as the host sees it: the nine list slots, then its own.
// Slot order crosses to the host.
#include "foundation/cu_list.h"
#include "project/i_prj_stat_label_call_info.h"

class I_PrjStatLabelCallInfoList : public I_CUList<I_PrjStatLabelCallInfo> {
 public:
  // A detached copy of the list and its records (reference count 1).
  virtual I_PrjStatLabelCallInfoList* Clone() = 0;  // 9

 protected:
  ~I_PrjStatLabelCallInfoList() = default;
};
