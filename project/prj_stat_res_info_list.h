#pragma once
// The resource records of a project ("Resource Info", "Ext Storage Resource
// Info"), ordered by name.
#include "project/prj_stat_info_list_base.h"
#include "project/prj_stat_res_info.h"
#include "tonalis/project.h"

class C_PrjStatResInfoList
    : public C_PrjStatInfoListBase<I_PrjStatResInfoList, C_PrjStatResInfo, I_PrjStatResInfo> {
 public:
  C_PrjStatResInfoList(C_PrjStatSrcFileInfoList* srcFiles, const char* name)
      : C_PrjStatInfoListBase(srcFiles, name) {}
  ~C_PrjStatResInfoList() override = default;

  I_PrjStatResInfoList* Clone() override;
  // 0 only for a null string list.
  int CollectNames(I_CUStringList* strings) override;

  // The first record whose file title (the name taken as a path, without
  // folder and extension) equals the title.
  C_PrjStatResInfo* FindByTitle(const char* title) const;
  // The first record whose text equals the given one.
  C_PrjStatResInfo* FindByText(const char* text) const;
};
