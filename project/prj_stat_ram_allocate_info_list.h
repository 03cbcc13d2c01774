#pragma once
// The RAM-allocation records of a project ("RAM Allocate Info"), ordered by
// name and laid out one after the other from address 0 in that order. Every
// change of the list lays the addresses out again.
#include "project/i_prj_stat_ram_allocate_info_list.h"
#include "project/prj_stat_info_list_base.h"
#include "project/prj_stat_ram_allocate_info.h"

class C_PrjStatRamAllocateInfoList
    : public C_PrjStatInfoListBase<I_PrjStatRamAllocateInfoList, C_PrjStatRamAllocateInfo,
                                   I_PrjStatRamAllocateInfo> {
 public:
  explicit C_PrjStatRamAllocateInfoList(C_PrjStatSrcFileInfoList* srcFiles)
      : C_PrjStatInfoListBase(srcFiles, "RAM Allocate Info") {}
  ~C_PrjStatRamAllocateInfoList() override = default;

  I_PrjStatRamAllocateInfoList* Clone() override;
  int GetTotalSize() override;

  // A new record has size 1.
  C_PrjStatRamAllocateInfo* FindOrAdd(const char* name, const char* file, int line) override;
  int Remove(const char* name) override;
  int RemoveReference(const char* name, const char* file, int line) override;

  // As FindOrAdd with the size of a new record; an existing record keeps its size.
  C_PrjStatRamAllocateInfo* FindOrAddSized(const char* name, int size, const char* file, int line);

  // Consecutive addresses from 0 in list order, without gaps.
  void LayOut();
};
