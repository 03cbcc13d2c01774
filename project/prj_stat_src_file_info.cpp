/*
 * Maintains one source file's sorted lists of records and strips the file's lines from the records
 * listed. Each AddRecord overload picks the list by interface type and hands over to one shared
 * insert. DetachAll works in the other direction, from the entry into the line lists the records
 * own.
 */
#include "project/prj_stat_src_file_info.h"

#include "project/prj_stat_info_base.h"

template <class R>
void C_PrjStatSrcFileInfo::AddSorted(C_CUElementList<R*>& list, R* record) {
  // Duplicates are judged by pointer, not by key, so two different records with equal names are
  // both listed.
  if (!record || IndexOf(list, record) >= 0) return;
  const auto& records = list.Records();
  const int count = list.GetCount();
  const char* key = record->GetKeyName();
  auto keyAt = [&](int i) { return records[static_cast<size_t>(i)].value->GetKeyName(); };
  int index = count;
  if (count > 0) {
    // An equal key also lands here, which puts the newer record in front.
    if (CompareNoCase(key, keyAt(0)) <= 0) {
      index = 0;
    } else if (CompareNoCase(key, keyAt(count - 1)) <= 0) {
      // The first record whose key is not less than the new one:
      // key(low) < key <= key(high) throughout.
      int low = 0;
      int high = count - 1;
      // With keys a, c, e, g and a new d, (low, high) goes from (0, 3) to (1, 3) to (1, 2), and d
      // is inserted at 2. The two checks above guarantee at least two records here.
      while (high - low > 1) {
        const int mid = (low + high) / 2;
        if (CompareNoCase(key, keyAt(mid)) > 0) {
          low = mid;
        } else {
          high = mid;
        }
      }
      index = high;
    }
  }
  list.InsertAt(index, record, nullptr);
}

void C_PrjStatSrcFileInfo::AddRecord(I_PrjStatResInfo* record) { AddSorted(m_resources, record); }
void C_PrjStatSrcFileInfo::AddRecord(I_PrjStatAudioEquInfo* record) { AddSorted(m_audioEqus, record); }
void C_PrjStatSrcFileInfo::AddRecord(I_PrjStatLabelCallInfo* record) { AddSorted(m_labelCalls, record); }
void C_PrjStatSrcFileInfo::AddRecord(I_PrjStatSectionInfo* record) { AddSorted(m_sections, record); }
void C_PrjStatSrcFileInfo::AddRecord(I_PrjStatRamAllocateInfo* record) { AddSorted(m_ramAllocates, record); }

namespace {

// Records are listed here by interface; only our own record classes have
// lines to detach (a pointer a host put into the list is left alone).
template <class R>
void DetachLines(C_CUElementList<R*>& list, const C_CUString& file) {
  for (const auto& entry : list.Records()) {
    // The list holds interface pointers, so the cast finds the record base at run time and gives
    // null for a foreign class.
    auto* record = dynamic_cast<C_PrjStatInfoBase<R>*>(entry.value);
    // Edits the record's line list directly rather than through RemoveSrcReference, and takes out
    // every line of the file at once.
    if (record) record->SrcLines().RemoveFile(file.c_str());
  }
}

}  // namespace

int C_PrjStatSrcFileInfo::DetachAll() {
  DetachLines(m_resources, m_name);
  DetachLines(m_audioEqus, m_name);
  DetachLines(m_labelCalls, m_name);
  DetachLines(m_sections, m_name);
  return 1;
}

int C_PrjStatSrcFileInfo::ListsAnyRecord() const {
  const bool any = !m_resources.Records().empty() || !m_audioEqus.Records().empty() ||
                   !m_labelCalls.Records().empty() || !m_sections.Records().empty() ||
                   !m_ramAllocates.Records().empty();
  return any ? 1 : 0;
}
