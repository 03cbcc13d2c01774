#include "project/prj_stat_res_info_list.h"

#include "foundation/cu_path.h"
#include "foundation/cu_string_list.h"

I_PrjStatResInfoList* C_PrjStatResInfoList::Clone() {
  return FillClone(PrjStatNew<C_PrjStatResInfoList>(nullptr, m_name.c_str()));
}

// Searches go by index rather than the cursor, so a walk of the list in
// progress is not disturbed.
int C_PrjStatResInfoList::CollectNames(I_CUStringList* strings) {
  if (!strings) return 0;
  for (C_PrjStatResInfo* record : m_items) strings->Add(record->GetName());
  return 1;
}

C_PrjStatResInfo* C_PrjStatResInfoList::FindByTitle(const char* title) const {
  if (!title) return nullptr;
  for (C_PrjStatResInfo* record : m_items) {
    const C_CUPath path(record->GetName());
    if (EqualsNoCase(path.GetFileTitle().c_str(), title)) return record;
  }
  return nullptr;
}

C_PrjStatResInfo* C_PrjStatResInfoList::FindByText(const char* text) const {
  if (!text) return nullptr;
  for (C_PrjStatResInfo* record : m_items) {
    if (EqualsNoCase(record->GetText(), text)) return record;
  }
  return nullptr;
}
