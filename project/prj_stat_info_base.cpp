#include "project/prj_stat_info_base.h"

#include "project/prj_stat_src_file_info_list.h"

template <class I>
C_PrjStatInfoBase<I>::C_PrjStatInfoBase(const C_PrjStatInfoBase& other)
    : I_PrjStatResUIDInfo(),
      I(),
      C_CUItem(),
      m_param1(other.m_param1),
      m_param2(other.m_param2),
      m_param3(other.m_param3),
      m_param4(other.m_param4),
      m_param5(other.m_param5),
      m_uid(other.m_uid),
      m_extraValue(other.m_extraValue),
      m_srcLines(other.m_srcLines),
      m_srcFiles(other.m_srcFiles) {
  for (int i = 0; const C_PrjStatAddrRange* range = other.m_ranges.ItemAt(i); ++i) {
    m_ranges.Add(new C_PrjStatAddrRange(*range));
  }
}

template <class I>
int C_PrjStatInfoBase<I>::AddAddrRange(const char* name, int a1, int a2, int b1, int b2) {
  auto* range = PrjStatNew<C_PrjStatAddrRange>(name, a1, a2, b1, b2);
  if (!range) return 0;
  return m_ranges.Add(range);
}

template <class I>
int C_PrjStatInfoBase<I>::GetSrcFileCount() {
  return m_srcFiles ? m_srcFiles->GetCount() : 0;
}

template <class I>
void C_PrjStatInfoBase<I>::AddSrcReference(const char* file, int line) {
  if (!file) return;
  m_srcLines.Add(file, line, 1);
  // An entry that cannot be made leaves the record unindexed; it keeps the line.
  if (m_srcFiles) m_srcFiles->Register(file, static_cast<I*>(this));
}

template <class I>
int C_PrjStatInfoBase<I>::RemoveSrcReference(const char* file, int line) {
  if (!file) return 0;
  // The caller may pass the text of the very line that goes now.
  const C_CUString name(file);
  if (!m_srcLines.Remove(name.c_str(), line)) return 0;
  if (m_srcLines.NamesFile(name.c_str())) return 1;
  // The line is gone: that is a removal, indexed or not.
  if (!m_srcFiles) return 1;
  C_PrjStatSrcFileInfo* entry = m_srcFiles->Find(name.c_str());
  if (!entry) return 1;
  entry->RemoveRecord(static_cast<I*>(this));
  // An entry that still lists any record stays, so that the records it lists
  // remain reachable from their file.
  if (!entry->ListsAnyRecord()) m_srcFiles->RemoveEntry(entry);
  return 1;
}

template <class I>
int C_PrjStatInfoBase<I>::DropAllReferences() {
  if (m_srcFiles) {
    for (int i = 0; i < m_srcLines.GetCount(); ++i) {
      C_PrjStatSrcFileInfo* entry = m_srcFiles->Find(m_srcLines.ItemAt(i)->GetFileName());
      if (!entry) continue;
      entry->RemoveRecord(static_cast<I*>(this));
      if (!entry->ListsAnyRecord()) m_srcFiles->RemoveEntry(entry);
    }
  }
  m_srcLines.RemoveAll();
  return 1;
}

template class C_PrjStatInfoBase<I_PrjStatResInfo>;
template class C_PrjStatInfoBase<I_PrjStatAudioEquInfo>;
template class C_PrjStatInfoBase<I_PrjStatLabelCallInfo>;
template class C_PrjStatInfoBase<I_PrjStatSectionInfo>;
template class C_PrjStatInfoBase<I_PrjStatRamAllocateInfo>;
