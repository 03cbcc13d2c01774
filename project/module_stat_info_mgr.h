/*
 * Declares one object that answers both module-manager interfaces and owns the parts behind them.
 * Record lists live inside m_repository and are reached through typed pointers, while the indexes
 * and managers are direct members. Several members hold addresses of other members or of the whole
 * object, so the declaration order and the ban on copying are part of the design. The inline
 * methods hand out live parts, not copies, so changes made through a returned list or manager show
 * up in the model at once.
 */
#pragma once
// The root of a project's information model: every record list (in its
// repository), the two source-event indexes, the information managers, two
// free texts, a user pointer and the host's optional extension, each handed
// out by QueryInfo under its type number. The bridge to the resource
// converter builds one on its stack for each conversion.
//
// Natural member alignment: nothing outside the class relies on where a
// member lies.
#include "foundation/cu_string.h"
#include "project/ext_storage_info_mgr.h"
#include "project/i_module_stat_info_mgr.h"
#include "project/instrument_index_info.h"
#include "project/module_stat_res_info_manipulator.h"
#include "project/orvex_info_mgr.h"
#include "project/res_info_repository.h"
#include "project/src_event_index_info.h"
#include "project/synth_lib_config_info_mgr.h"
#include "project/tessio_pin_map_info_mgr.h"

// The two bases are separate sub-objects at different addresses. Going from one interface to the
// other takes a static_cast through this class or a QueryInfo call, never a cast through void
// pointers.
class C_ModuleStatInfoMgr : public I_ModuleStatInfoMgr, public I_ModuleStatInfoMgr2 {
 public:
  C_ModuleStatInfoMgr();
  // A copy would keep list pointers and manager back pointers that lead into the source object, so
  // copying is ruled out.
  C_ModuleStatInfoMgr(const C_ModuleStatInfoMgr&) = delete;
  C_ModuleStatInfoMgr& operator=(const C_ModuleStatInfoMgr&) = delete;

  // I_ModuleStatInfoMgr
  I_PrjStatResInfo* FindOrAddResInfo(const char* name, const char* file, int line) override;
  I_PrjStatAudioEquInfo* FindOrAddAudioEquInfo(const char* name, const char* file, int line) override;
  void SetText2(const char* text) override { m_text2 = text; }
  // The text belongs to m_text2, so callers should copy it if they need it beyond the next
  // SetText2 or the life of this object.
  const char* GetText2() override { return m_text2.c_str(); }
  void SetText1(const char* text) override { m_text1 = text; }
  const char* GetText1() override { return m_text1.c_str(); }
  I_PrjStatResInfo* FindResInfo(const char* name) override;
  // This is the live list inside m_repository. It must not be deleted by the caller, and
  // RemoveSrcFile can shorten it.
  I_PrjStatResInfoList* GetResInfoList() override { return m_resources; }
  I_PrjStatAudioEquInfoList* GetAudioEquInfoList() override { return m_audioEquations; }
  // The pointer is only stored and given back. It is neither dereferenced nor freed here, so its
  // lifetime is the caller's business.
  void SetUserData(void* data) override { m_userData = data; }
  void* GetUserData() override { return m_userData; }
  int RemoveSrcFile(const char* name) override;
  I_PrjStatSrcFileInfo* FindSrcFileInfo(const char* name) override;
  I_CUList<I_PrjStatSrcFileInfo>* GetSrcFileInfoList() override { return m_srcFiles; }
  I_PrjStatAudioEquInfo* FindAudioEquInfo(const char* name) override;
  I_PrjStatAudioEquInfo* FindAudioEquInfoByString(const char* text) override;
  void ResetUserCmdIndex() override { m_userCmdIndex.Reset(); }
  void SetUserCmdIndex(const char* file, int line, int maxIndex) override { m_userCmdIndex.Set(file, line, maxIndex); }
  I_SrcEventIndexInfo* GetUserCmdIndex() override { return &m_userCmdIndex; }
  int SaveUserCmdIndex(I_ProfileStore* store) override { return m_userCmdIndex.Save(store); }
  I_PrjStatResInfo* FindResInfoByTitle(const char* title) override;
  // Resets the texts of resource and audio equation records; the object's own two free texts are
  // left alone.
  void ResetTexts() override;
  int QueryInfo(int type, void** out) override;
  I_PrjStatResInfo* FindResInfoByText(const char* text) override;
  I_PrjStatAudioEquInfo* FindAudioEquInfoByText(const char* text) override;
  int CollectReferencedNames(const char* name, I_CUStringList* list) override;
  int RemoveResInfo(const char* name) override;
  int RemoveResInfoReference(const char* name, const char* file, int line) override;
  int RemoveAudioEquInfo(const char* name) override;
  int RemoveAudioEquInfoReference(const char* name, const char* file, int line) override;
  void ResetInstrumentIndex() override;
  // Feeds only the source-event index. The table of instrument files is filled separately, through
  // the interface that QueryInfo returns for kModuleStatInstrumentIndexInfo, although
  // ResetInstrumentIndex clears both.
  void SetInstrumentIndex(const char* file, int line, int maxIndex) override {
    m_instrumentIndex.Set(file, line, maxIndex);
  }
  I_SrcEventIndexInfo* GetInstrumentIndex() override { return &m_instrumentIndex; }
  int SaveInstrumentIndex(I_ProfileStore* store) override { return m_instrumentIndex.Save(store); }
  // Members go in reverse order of declaration, so m_repository is destroyed last, after the
  // managers that point into it. The extension and the user data are not deleted; a host that
  // wants its extension back calls DetachExtension first.
  ~C_ModuleStatInfoMgr() override = default;

  // I_ModuleStatInfoMgr2 (QueryInfo is shared with the first interface)
  I_PrjStatAudioEquInfo* FindOrAddAudioEquInfoByKeys(const char* name, const char* key, const char* file,
                                                     int line) override;
  I_PrjStatAudioEquInfo* FindAudioEquInfoByKeys(const char* name, const char* key) override;
  int RemoveAudioEquInfoByKeys(const char* name, const char* key) override;
  I_PrjStatLabelCallInfo* FindOrAddLabelCallInfo(const char* name, int kind, const char* file, int line) override;
  int RemoveLabelCallInfo(const char* name) override;
  int RemoveLabelCallInfoReference(const char* name, const char* file, int line) override;
  I_PrjStatLabelCallInfo* FindLabelCallInfo(const char* name) override;
  I_PrjStatLabelCallInfoList* GetLabelCallInfoList() override { return m_labelCalls; }
  I_PrjStatSectionInfo* FindOrAddSectionInfo(const char* name, const char* file, int line) override;
  int RemoveSectionInfo(const char* name) override;
  int RemoveSectionInfoReference(const char* name, const char* file, int line) override;
  I_PrjStatSectionInfo* FindSectionInfo(const char* name) override;
  I_PrjStatSectionInfoList* GetSectionInfoList() override { return m_sections; }
  I_PrjStatRamAllocateInfo* FindOrAddRamAllocateInfo(const char* name, int size, const char* file,
                                                     int line) override;
  int RemoveRamAllocateInfo(const char* name) override;
  int RemoveRamAllocateInfoReference(const char* name, const char* file, int line) override;
  I_PrjStatRamAllocateInfo* FindRamAllocateInfo(const char* name) override;
  I_PrjStatRamAllocateInfoList* GetRamAllocateInfoList() override { return m_ramAllocations; }
  // Replaces the pointer without deleting the previous extension, and null takes it away. Call
  // DetachExtension first when the previous one still has to be released.
  void SetExtension(I_ModuleStatInfoExt* extension) override { m_extension = extension; }
  I_ModuleStatInfoExt* DetachExtension() override;

  // For the code of this library: the concrete lists and managers.
  C_ResInfoRepository& Repository() { return m_repository; }
  // The accessors in this group return references to members that exist as long as this object
  // does, so callers need no null check but must not outlive it.
  C_PrjStatResInfoList& ResInfoList() { return *m_resources; }
  C_InstrumentIndexInfo& InstrumentIndexInfo() { return m_instrumentIndexInfo; }
  C_ModuleStatResInfoManipulator& ResInfoManipulator() { return m_manipulator; }
  C_OrvexInfoMgr& OrvexInfo() { return m_orvexInfo; }
  C_SynthLibConfigInfoMgr& SynthLibConfigInfo() { return m_synthConfig; }
  C_TessioPinMapInfoMgr& TessioPinMapInfo() { return m_pinMap; }
  C_ExtStorageInfoMgr& ExtStorageInfo() { return m_extStorage; }

 private:
  C_ResInfoRepository m_repository;
  // These six pointers lead into m_repository and own nothing. The constructor sets them from its
  // accessors, which is why m_repository has to be declared above them, and they don't change
  // afterwards.
  C_PrjStatResInfoList* m_resources;
  C_PrjStatAudioEquInfoList* m_audioEquations;
  C_PrjStatLabelCallInfoList* m_labelCalls;
  C_PrjStatSectionInfoList* m_sections;
  C_PrjStatRamAllocateInfoList* m_ramAllocations;
  C_PrjStatSrcFileInfoList* m_srcFiles;
  C_SrcEventIndexInfo m_userCmdIndex;
  // Records source events, like m_userCmdIndex, and is saved by SaveInstrumentIndex. The similarly
  // named m_instrumentIndexInfo is a different thing: the table from index to instrument file.
  C_SrcEventIndexInfo m_instrumentIndex;
  C_InstrumentIndexInfo m_instrumentIndexInfo;
  // Keeps a pointer back to this object and looks records up through it on each call.
  C_ModuleStatResInfoManipulator m_manipulator;
  // Built with a pointer to the configuration below, used only later.
  C_OrvexInfoMgr m_orvexInfo;
  // Declared after m_orvexInfo, which points to it, so it is built later and destroyed earlier.
  // Neither the constructor nor the destructor of m_orvexInfo may use it.
  C_SynthLibConfigInfoMgr m_synthConfig;
  C_TessioPinMapInfoMgr m_pinMap;
  C_ExtStorageInfoMgr m_extStorage;
  // Borrowed from the host and null until SetExtension. QueryInfo asks it last.
  I_ModuleStatInfoExt* m_extension = nullptr;
  C_CUString m_text1;
  C_CUString m_text2;
  void* m_userData = nullptr;
};
