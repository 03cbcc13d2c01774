#pragma once
// The module manager's second interface (QueryInfo 4) and the host's
// extension object. I_ModuleStatInfoMgr, its QueryInfo types and the records
// it hands out cross to Sonbay and the host: they are in the public header.
// Both slot orders here are calling interfaces too: keep each operation in
// its place.
#include "foundation/cu_list.h"
#include "project/i_prj_stat_label_call_info.h"
#include "project/i_prj_stat_label_call_info_list.h"
#include "project/i_prj_stat_ram_allocate_info.h"
#include "project/i_prj_stat_ram_allocate_info_list.h"
#include "project/i_prj_stat_section_info.h"
#include "project/i_prj_stat_section_info_list.h"
#include "tonalis/project.h"

// The host's extension object: asked for the types the manager does not
// answer itself.
class I_ModuleStatInfoExt {
 public:
  virtual int QueryInfo(int type, void** out) = 0;  // 0

 protected:
  ~I_ModuleStatInfoExt() = default;
};

class I_ModuleStatInfoMgr2 {
 public:
  virtual int QueryInfo(int type, void** out) = 0;  // 0
  virtual I_PrjStatAudioEquInfo* FindOrAddAudioEquInfoByKeys(const char* name, const char* key, const char* file,
                                                             int line) = 0;  // 1
  virtual I_PrjStatAudioEquInfo* FindAudioEquInfoByKeys(const char* name, const char* key) = 0;  // 2
  virtual int RemoveAudioEquInfoByKeys(const char* name, const char* key) = 0;  // 3
  virtual I_PrjStatLabelCallInfo* FindOrAddLabelCallInfo(const char* name, int kind, const char* file,
                                                         int line) = 0;  // 4
  virtual int RemoveLabelCallInfo(const char* name) = 0;  // 5
  virtual int RemoveLabelCallInfoReference(const char* name, const char* file, int line) = 0;  // 6
  virtual I_PrjStatLabelCallInfo* FindLabelCallInfo(const char* name) = 0;  // 7
  virtual I_PrjStatLabelCallInfoList* GetLabelCallInfoList() = 0;  // 8
  virtual I_PrjStatSectionInfo* FindOrAddSectionInfo(const char* name, const char* file, int line) = 0;  // 9
  virtual int RemoveSectionInfo(const char* name) = 0;  // 10
  virtual int RemoveSectionInfoReference(const char* name, const char* file, int line) = 0;  // 11
  virtual I_PrjStatSectionInfo* FindSectionInfo(const char* name) = 0;  // 12
  virtual I_PrjStatSectionInfoList* GetSectionInfoList() = 0;  // 13
  virtual I_PrjStatRamAllocateInfo* FindOrAddRamAllocateInfo(const char* name, int size, const char* file,
                                                             int line) = 0;  // 14
  virtual int RemoveRamAllocateInfo(const char* name) = 0;  // 15
  virtual int RemoveRamAllocateInfoReference(const char* name, const char* file, int line) = 0;  // 16
  virtual I_PrjStatRamAllocateInfo* FindRamAllocateInfo(const char* name) = 0;  // 17
  virtual I_PrjStatRamAllocateInfoList* GetRamAllocateInfoList() = 0;  // 18
  // Stores the host's extension (an earlier one is replaced, never deleted).
  virtual void SetExtension(I_ModuleStatInfoExt* extension) = 0;  // 19
  // Returns the stored extension and forgets it.
  virtual I_ModuleStatInfoExt* DetachExtension() = 0;  // 20

 protected:
  ~I_ModuleStatInfoMgr2() = default;
};
