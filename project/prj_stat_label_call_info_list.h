#pragma once
// The label-call records of a project ("Label Call Info"). Filled through
// FindOrAddWithKind the list is grouped by call code (0, 1, 2, 3) and ordered
// by name within a code; the plain FindOrAdd keeps plain name order, so a
// list filled through both is in neither order.
#include "project/i_prj_stat_label_call_info_list.h"
#include "project/prj_stat_info_list_base.h"
#include "project/prj_stat_label_call_info.h"

class C_PrjStatLabelCallInfoList
    : public C_PrjStatInfoListBase<I_PrjStatLabelCallInfoList, C_PrjStatLabelCallInfo, I_PrjStatLabelCallInfo> {
 public:
  explicit C_PrjStatLabelCallInfoList(C_PrjStatSrcFileInfoList* srcFiles)
      : C_PrjStatInfoListBase(srcFiles, "Label Call Info") {}
  ~C_PrjStatLabelCallInfoList() override = default;

  I_PrjStatLabelCallInfoList* Clone() override;

  // Finds or creates the record with the kind. Kind 0 on a found record only
  // raises its kind flag; another kind re-codes a record of code 0, or of
  // code 3 unless the kind is 4, and moves it to its new group. Codes 1 and 2
  // are never changed here.
  C_PrjStatLabelCallInfo* FindOrAddWithKind(const char* name, int kind, const char* file, int line);

  // Inserts before the first record of a greater code, or of the same code
  // with a name not less than the record's; appends when there is none.
  int InsertByCode(C_PrjStatLabelCallInfo* record);
};
