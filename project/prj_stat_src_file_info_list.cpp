/*
 * Looks a file name up before creating or removing anything, so names differing only in case share
 * one entry. Registration reuses or appends that entry and then hands it the record; removal
 * detaches the entry from its records before the entry is freed.
 */
#include "project/prj_stat_src_file_info_list.h"

#include "project/prj_stat_info_base.h"

C_PrjStatSrcFileInfo* C_PrjStatSrcFileInfoList::Find(const char* name) const {
  if (!name) return nullptr;
  for (C_PrjStatSrcFileInfo* entry : m_items) {
    if (EqualsNoCase(entry->GetName(), name)) return entry;
  }
  return nullptr;
}

template <class R>
int C_PrjStatSrcFileInfoList::RegisterRecord(const char* file, R* record) {
  if (!file) return 0;
  C_PrjStatSrcFileInfo* entry = Find(file);
  if (!entry) {
    entry = PrjStatNew<C_PrjStatSrcFileInfo>(file);
    if (!entry) return 0;
    InsertAt(GetCount(), entry);
  }
  entry->AddRecord(record);
  return 1;
}

// The template body is visible only here, while the header's Register overloads call it from other
// units; a new record type needs its line here or linking fails.
template int C_PrjStatSrcFileInfoList::RegisterRecord(const char*, I_PrjStatResInfo*);
template int C_PrjStatSrcFileInfoList::RegisterRecord(const char*, I_PrjStatAudioEquInfo*);
template int C_PrjStatSrcFileInfoList::RegisterRecord(const char*, I_PrjStatLabelCallInfo*);
template int C_PrjStatSrcFileInfoList::RegisterRecord(const char*, I_PrjStatSectionInfo*);
template int C_PrjStatSrcFileInfoList::RegisterRecord(const char*, I_PrjStatRamAllocateInfo*);

void C_PrjStatSrcFileInfoList::RemoveEntry(C_PrjStatSrcFileInfo* entry) {
  const int index = IndexOf(entry);
  if (index < 0) return;
  Detach(index);
  // The identifier is read from the entry, so it is released before the delete.
  m_generator.ReleaseID(static_cast<uint32_t>(entry->m_itemID));
  delete entry;
}

int C_PrjStatSrcFileInfoList::RemoveFile(const char* name) {
  C_PrjStatSrcFileInfo* entry = Find(name);
  if (!entry) return 1;
  // On failure the entry stays indexed and 0 is returned.
  if (!entry->DetachAll()) return 0;
  RemoveEntry(entry);
  return 1;
}
