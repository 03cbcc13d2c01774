/*
 * Names the section list and clones it; finding, ordering and removal come unchanged from the base
 * list.
 */
#pragma once
// The section records of a project ("Section Info"), ordered by name.
#include "project/i_prj_stat_section_info_list.h"
#include "project/prj_stat_info_list_base.h"
#include "project/prj_stat_section_info.h"

class C_PrjStatSectionInfoList
    : public C_PrjStatInfoListBase<I_PrjStatSectionInfoList, C_PrjStatSectionInfo, I_PrjStatSectionInfo> {
 public:
  explicit C_PrjStatSectionInfoList(C_PrjStatSrcFileInfoList* srcFiles)
      : C_PrjStatInfoListBase(srcFiles, "Section Info") {}
  ~C_PrjStatSectionInfoList() override = default;

  I_PrjStatSectionInfoList* Clone() override {
    // A failed allocation reaches FillClone as null and comes back as null. The null argument ties
    // the clone to no index.
    return FillClone(PrjStatNew<C_PrjStatSectionInfoList>(nullptr));
  }
};
