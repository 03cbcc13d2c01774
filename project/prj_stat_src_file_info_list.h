#pragma once
// The project's per-file index: one entry per source file, in the order the
// files first came up. Records register themselves here when a reference is
// added and leave again when it is removed.
#include "foundation/cu_list.h"
#include "project/prj_stat_src_file_info.h"

class C_PrjStatSrcFileInfoList : public C_CUList<C_PrjStatSrcFileInfo, I_PrjStatSrcFileInfo, 1> {
 public:
  C_PrjStatSrcFileInfoList() = default;
  ~C_PrjStatSrcFileInfoList() override = default;

  // The entry whose name equals the given one ignoring case (CompareNoCase);
  // null when there is none. Searches by index, so a walk of the list in
  // progress is not disturbed.
  C_PrjStatSrcFileInfo* Find(const char* name) const;

  // Lists the record under the file, creating and appending the file's entry
  // when there is none; 0 for a null file or when the entry cannot be made.
  int Register(const char* file, I_PrjStatResInfo* record) { return RegisterRecord(file, record); }
  int Register(const char* file, I_PrjStatAudioEquInfo* record) { return RegisterRecord(file, record); }
  int Register(const char* file, I_PrjStatLabelCallInfo* record) { return RegisterRecord(file, record); }
  int Register(const char* file, I_PrjStatSectionInfo* record) { return RegisterRecord(file, record); }
  int Register(const char* file, I_PrjStatRamAllocateInfo* record) { return RegisterRecord(file, record); }

  // Detaches the file's lines from the records it lists and deletes its
  // entry; 1 also when the file is not indexed. The records stay in their
  // lists, even those that lost their last line.
  int RemoveFile(const char* name);

  // Takes the entry out (its identifier is free again) and deletes it. The
  // cursor keeps its index, or goes to the end when that index is gone.
  void RemoveEntry(C_PrjStatSrcFileInfo* entry);

 private:
  template <class R>
  int RegisterRecord(const char* file, R* record);
};
