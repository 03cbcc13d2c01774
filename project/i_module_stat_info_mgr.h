#pragma once
// The root of a project's information model as Sonbay and the host see it.
// Both slot orders are calling interfaces: keep each operation in its place.
// Sonbay asks QueryInfo for the script information (3) and the pin map (8)
// and calls nothing else.
//
// Names compare ignoring case; records come back as their interfaces, null
// when there is none. Texts are never null ("" when empty).
//
// QueryInfo types: 1 this manager (I_ModuleStatInfoMgr), 2 the resource
// manipulator (I_ResInfoManipulator), 3 the script information
// (I_OrvexInfoMgr), 4 this manager (I_ModuleStatInfoMgr2), 5 the instrument
// index information (I_InstrumentIndexInfo), 6 the script information
// (I_OrvexInfoMgr2, the object of type 3), 7 the synthesis library
// configuration (I_SynthLibConfigInfoMgr), 8 the pin map
// (I_TessioPinMapInfoMgr), 9 the external storage (I_ExtStorageInfoMgr).
// Other types go to the host's extension object when one is set; without one
// the result is 0 and *out null.
#include "foundation/cu_list.h"
#include "foundation/cu_string_list.h"
#include "project/i_prj_stat_audio_equ_info.h"
#include "project/i_prj_stat_audio_equ_info_list.h"
#include "project/i_prj_stat_label_call_info.h"
#include "project/i_prj_stat_label_call_info_list.h"
#include "project/i_prj_stat_ram_allocate_info.h"
#include "project/i_prj_stat_ram_allocate_info_list.h"
#include "project/i_prj_stat_res_info.h"
#include "project/i_prj_stat_res_info_list.h"
#include "project/i_prj_stat_section_info.h"
#include "project/i_prj_stat_section_info_list.h"
#include "project/i_prj_stat_src_file_info.h"
#include "project/i_src_event_index_info.h"

class I_ProfileStore;

enum E_ModuleStatInfoType : int {
  kModuleStatInfoMgr = 1,
  kModuleStatResInfoManipulator = 2,
  kModuleStatOrvexInfo = 3,
  kModuleStatInfoMgr2 = 4,
  kModuleStatInstrumentIndexInfo = 5,
  kModuleStatOrvexInfo2 = 6,
  kModuleStatSynthLibConfigInfo = 7,
  kModuleStatTessioPinMapInfo = 8,
  kModuleStatExtStorageInfo = 9,
};

// The host's extension object: asked for the types the manager does not
// answer itself.
class I_ModuleStatInfoExt {
 public:
  virtual int QueryInfo(int type, void** out) = 0;  // 0

 protected:
  ~I_ModuleStatInfoExt() = default;
};

class I_ModuleStatInfoMgr {
 public:
  virtual I_PrjStatResInfo* FindOrAddResInfo(const char* name, const char* file, int line) = 0;  // 0
  virtual I_PrjStatAudioEquInfo* FindOrAddAudioEquInfo(const char* name, const char* file, int line) = 0;  // 1
  virtual void SetText2(const char* text) = 0;  // 2
  virtual const char* GetText2() = 0;  // 3
  virtual void SetText1(const char* text) = 0;  // 4
  virtual const char* GetText1() = 0;  // 5
  virtual I_PrjStatResInfo* FindResInfo(const char* name) = 0;  // 6
  virtual I_PrjStatResInfoList* GetResInfoList() = 0;  // 7
  virtual I_PrjStatAudioEquInfoList* GetAudioEquInfoList() = 0;  // 8
  virtual void SetUserData(void* data) = 0;  // 9
  virtual void* GetUserData() = 0;  // 10
  // Drops the file's source lines from every record and deletes the
  // resource, audio-equation, label-call and section records left without
  // any line.
  virtual int RemoveSrcFile(const char* name) = 0;  // 11
  virtual I_PrjStatSrcFileInfo* FindSrcFileInfo(const char* name) = 0;  // 12
  virtual I_CUList<I_PrjStatSrcFileInfo>* GetSrcFileInfoList() = 0;  // 13
  virtual I_PrjStatAudioEquInfo* FindAudioEquInfo(const char* name) = 0;  // 14
  virtual I_PrjStatAudioEquInfo* FindAudioEquInfoByString(const char* text) = 0;  // 15
  virtual void ResetUserCmdIndex() = 0;  // 16
  virtual void SetUserCmdIndex(const char* file, int line, int maxIndex) = 0;  // 17
  virtual I_SrcEventIndexInfo* GetUserCmdIndex() = 0;  // 18
  virtual int SaveUserCmdIndex(I_ProfileStore* store) = 0;  // 19
  virtual I_PrjStatResInfo* FindResInfoByTitle(const char* title) = 0;  // 20
  virtual void ResetTexts() = 0;  // 21
  virtual int QueryInfo(int type, void** out) = 0;  // 22
  virtual I_PrjStatResInfo* FindResInfoByText(const char* text) = 0;  // 23
  virtual I_PrjStatAudioEquInfo* FindAudioEquInfoByText(const char* text) = 0;  // 24
  // Adds to the list (not emptied first) every source file that refers to a
  // resource or audio equation the named file refers to; 0 for an unknown file.
  virtual int CollectReferencedNames(const char* name, I_CUStringList* list) = 0;  // 25
  virtual int RemoveResInfo(const char* name) = 0;  // 26
  virtual int RemoveResInfoReference(const char* name, const char* file, int line) = 0;  // 27
  virtual int RemoveAudioEquInfo(const char* name) = 0;  // 28
  virtual int RemoveAudioEquInfoReference(const char* name, const char* file, int line) = 0;  // 29
  // Resets the instrument index and empties the instrument table.
  virtual void ResetInstrumentIndex() = 0;  // 30
  virtual void SetInstrumentIndex(const char* file, int line, int maxIndex) = 0;  // 31
  virtual I_SrcEventIndexInfo* GetInstrumentIndex() = 0;  // 32
  virtual int SaveInstrumentIndex(I_ProfileStore* store) = 0;  // 33
  virtual ~I_ModuleStatInfoMgr() = default;  // 34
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
