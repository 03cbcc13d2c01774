/*
 * Keeps label-call records grouped by call code and moves a record when a later use changes its
 * code. Lookup goes by name alone across all groups, so a use with another kind reaches the
 * existing record. InsertByCode reads the code from the record, so SetKind has to run first.
 */
#include "project/prj_stat_label_call_info_list.h"

I_PrjStatLabelCallInfoList* C_PrjStatLabelCallInfoList::Clone() {
  return FillClone(PrjStatNew<C_PrjStatLabelCallInfoList>(nullptr));
}

int C_PrjStatLabelCallInfoList::InsertByCode(C_PrjStatLabelCallInfo* record) {
  const int code = record->GetCallCode();
  const char* key = record->GetKeyName();
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    C_PrjStatLabelCallInfo* other = m_items[static_cast<size_t>(i)];
    const int otherCode = other->GetCallCode();
    // With (0,z), (1,a), (2,a) listed, a new (1,b) stops at (2,a) and takes index 2.
    if (otherCode > code || (otherCode == code && CompareNoCase(other->GetKeyName(), key) >= 0)) {
      return InsertAt(i, record);
    }
  }
  return Append(record);
}

C_PrjStatLabelCallInfo* C_PrjStatLabelCallInfoList::FindOrAddWithKind(const char* name, int kind, const char* file,
                                                                      int line) {
  if (!name) return nullptr;
  const int index = IndexOfName(name);
  C_PrjStatLabelCallInfo* record = ItemAt(index);
  if (!record) {
    record = PrjStatNew<C_PrjStatLabelCallInfo>(name, kind, m_srcFiles);
    if (!record) return nullptr;
    InsertByCode(record);
  } else if (kind == 0) {
    // The call code stays as it was, so the record is still in its right group.
    record->SetKind(0);
  } else if (record->GetCallCode() == 0 || (record->GetCallCode() == 3 && kind != 4)) {
    // Taken out before its code changes, so that InsertByCode does not meet the record itself.
    // RemoveAt does not delete it, and its source lines survive the move.
    RemoveAt(index);
    record->SetKind(kind);
    InsertByCode(record);
  }
  if (file) record->AddSrcReference(file, line);
  return record;
}
