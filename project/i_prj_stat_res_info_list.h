#pragma once
// The resource list as the host sees it: the nine list slots, then its own.
// Slot order crosses to the host.
#include "foundation/cu_list.h"
#include "project/i_prj_stat_res_info.h"

class I_CUStringList;

class I_PrjStatResInfoList : public I_CUList<I_PrjStatResInfo> {
 public:
  // A detached copy of the list and its records (reference count 1).
  virtual I_PrjStatResInfoList* Clone() = 0;  // 9
  // Appends every record's name to the strings (not emptied first).
  virtual int CollectNames(I_CUStringList* strings) = 0;  // 10

 protected:
  ~I_PrjStatResInfoList() = default;
};
