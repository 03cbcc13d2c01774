#pragma once
// One source file of the project: per record kind, the records the file
// refers to, each once, in the order of their key names. The entry owns
// nothing but its lists and name; the records keep it up to date.
#include "foundation/cu_list.h"
#include "foundation/cu_string.h"
#include "project/i_prj_stat_label_call_info.h"
#include "project/i_prj_stat_ram_allocate_info.h"
#include "project/i_prj_stat_section_info.h"
#include "tonalis/project.h"

class C_PrjStatSrcFileInfo : public I_PrjStatSrcFileInfo, public C_CUItem {
 public:
  explicit C_PrjStatSrcFileInfo(const char* name) : m_name(name) {}
  C_PrjStatSrcFileInfo(const C_PrjStatSrcFileInfo&) = delete;
  C_PrjStatSrcFileInfo& operator=(const C_PrjStatSrcFileInfo&) = delete;

  const char* GetName() override { return m_name.c_str(); }
  I_CUElementList<I_PrjStatResInfo*>* GetResInfoList() override { return &m_resources; }
  I_CUElementList<I_PrjStatAudioEquInfo*>* GetAudioEquInfoList() override { return &m_audioEqus; }
  ~C_PrjStatSrcFileInfo() override = default;

  // Lists the record in its kind's list, sorted by key name; a record
  // already listed is not added again.
  void AddRecord(I_PrjStatResInfo* record);
  void AddRecord(I_PrjStatAudioEquInfo* record);
  void AddRecord(I_PrjStatLabelCallInfo* record);
  void AddRecord(I_PrjStatSectionInfo* record);
  void AddRecord(I_PrjStatRamAllocateInfo* record);
  // 1 always; a record that is not listed changes nothing.
  int RemoveRecord(I_PrjStatResInfo* record) { return RemoveFrom(m_resources, record); }
  int RemoveRecord(I_PrjStatAudioEquInfo* record) { return RemoveFrom(m_audioEqus, record); }
  int RemoveRecord(I_PrjStatLabelCallInfo* record) { return RemoveFrom(m_labelCalls, record); }
  int RemoveRecord(I_PrjStatSectionInfo* record) { return RemoveFrom(m_sections, record); }
  int RemoveRecord(I_PrjStatRamAllocateInfo* record) { return RemoveFrom(m_ramAllocates, record); }

  // Removes from every resource, audio-equation, label-call and section record
  // the entry lists each line that names this file. RAM allocations keep
  // theirs. The entry's own lists stay as they are. Returns 1.
  int DetachAll();

  // 1 while any of the five lists names a record.
  int ListsAnyRecord() const;

  C_CUElementList<I_PrjStatLabelCallInfo*>& LabelCallList() { return m_labelCalls; }
  C_CUElementList<I_PrjStatSectionInfo*>& SectionList() { return m_sections; }
  C_CUElementList<I_PrjStatRamAllocateInfo*>& RamAllocateList() { return m_ramAllocates; }

 private:
  template <class R>
  static int IndexOf(C_CUElementList<R*>& list, R* record) {
    const auto& records = list.Records();
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].value == record) return static_cast<int>(i);
    }
    return -1;
  }
  template <class R>
  static void AddSorted(C_CUElementList<R*>& list, R* record);
  template <class R>
  static int RemoveFrom(C_CUElementList<R*>& list, R* record) {
    const int index = IndexOf(list, record);
    if (index >= 0) list.RemoveAt(index);
    return 1;
  }

  C_CUElementList<I_PrjStatResInfo*> m_resources;
  C_CUElementList<I_PrjStatAudioEquInfo*> m_audioEqus;
  C_CUElementList<I_PrjStatLabelCallInfo*> m_labelCalls;
  C_CUElementList<I_PrjStatSectionInfo*> m_sections;
  C_CUElementList<I_PrjStatRamAllocateInfo*> m_ramAllocates;
  C_CUString m_name;
};
