/*
 * Finds, adds and removes records by name and string together, and looks them up by string or text
 * alone. The key methods all go through IndexOfKeys, so they agree on which record a pair of keys
 * means. These searches run from the front and the first match wins.
 */
#include "project/prj_stat_audio_equ_info_list.h"

I_PrjStatAudioEquInfoList* C_PrjStatAudioEquInfoList::Clone() {
  // The clone gets the same list name but no source file list.
  return FillClone(PrjStatNew<C_PrjStatAudioEquInfoList>(nullptr, m_name.c_str()));
}

// The list is ordered by name, not by string, so every record may have to be looked at.
C_PrjStatAudioEquInfo* C_PrjStatAudioEquInfoList::FindByString(const char* text) const {
  if (!text) return nullptr;
  for (C_PrjStatAudioEquInfo* record : m_items) {
    if (EqualsNoCase(record->GetString(), text)) return record;
  }
  return nullptr;
}

C_PrjStatAudioEquInfo* C_PrjStatAudioEquInfoList::FindByText(const char* text) const {
  if (!text) return nullptr;
  for (C_PrjStatAudioEquInfo* record : m_items) {
    if (EqualsNoCase(record->GetText(), text)) return record;
  }
  return nullptr;
}

// With records (A, x) and (A, y) in that order, the keys A and y give 1. A null key or no match
// gives -1.
int C_PrjStatAudioEquInfoList::IndexOfKeys(const char* name, const char* key) const {
  if (!name || !key) return -1;
  for (size_t i = 0; i < m_items.size(); ++i) {
    C_PrjStatAudioEquInfo* record = m_items[i];
    if (EqualsNoCase(record->GetName(), name) && EqualsNoCase(record->GetString(), key)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

C_PrjStatAudioEquInfo* C_PrjStatAudioEquInfoList::FindByKeys(const char* name, const char* key) const {
  return ItemAt(IndexOfKeys(name, key));
}

C_PrjStatAudioEquInfo* C_PrjStatAudioEquInfoList::FindOrAddByKeys(const char* name, const char* key,
                                                                  const char* file, int line) {
  if (!name || !key) return nullptr;
  C_PrjStatAudioEquInfo* record = FindByKeys(name, key);
  if (!record) {
    record = PrjStatNew<C_PrjStatAudioEquInfo>(name, m_srcFiles);
    if (!record) return nullptr;
    // The string is still unset here, which does no harm because the order depends on the name
    // alone. Until the insertion succeeds the record belongs to this method, hence the delete on
    // failure.
    if (!InsertInNameOrder(record)) {
      delete record;
      return nullptr;
    }
    record->SetString(key);
  }
  // Found and new records both get the reference. A null file skips it but still returns the
  // record.
  if (file) record->AddSrcReference(file, line);
  return record;
}

int C_PrjStatAudioEquInfoList::RemoveByKeys(const char* name, const char* key) {
  // A miss arrives as -1, which RemoveIndex has to handle.
  return RemoveIndex(IndexOfKeys(name, key));
}
