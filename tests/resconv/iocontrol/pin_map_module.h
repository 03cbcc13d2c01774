#pragma once
// A host's module manager as the IO-control wizard data sees it: QueryInfo(8)
// hands out a pin map (or none), every other operation does nothing.
#include "project/i_module_stat_info_mgr.h"
#include "tonalis/project.h"

namespace kio_test {

class PinMapModule : public I_ModuleStatInfoMgr {
 public:
  // The map is borrowed: nothing here deletes it, so it must outlive this object. Null is allowed
  // and stands for a host without a pin map.
  explicit PinMapModule(I_TessioPinMapInfoMgr* map) : m_map(map) {}

  // A null out returns 0 before anything is written. Otherwise *out is always overwritten, with
  // null for another type, so a caller never keeps a stale pointer.
  int QueryInfo(int type, void** out) override {
    if (!out) return 0;
    *out = type == kModuleStatTessioPinMapInfo ? static_cast<void*>(m_map) : nullptr;
    // A matching type with a null map also answers 0, the same as an unknown type.
    return *out ? 1 : 0;
  }

  I_PrjStatResInfo* FindOrAddResInfo(const char*, const char*, int) override { return nullptr; }
  I_PrjStatAudioEquInfo* FindOrAddAudioEquInfo(const char*, const char*, int) override { return nullptr; }
  void SetText2(const char*) override {}
  // The text getters return an empty string rather than null, so a caller may read the result
  // without checking it.
  const char* GetText2() override { return ""; }
  void SetText1(const char*) override {}
  const char* GetText1() override { return ""; }
  I_PrjStatResInfo* FindResInfo(const char*) override { return nullptr; }
  I_PrjStatResInfoList* GetResInfoList() override { return nullptr; }
  I_PrjStatAudioEquInfoList* GetAudioEquInfoList() override { return nullptr; }
  void SetUserData(void*) override {}
  void* GetUserData() override { return nullptr; }
  int RemoveSrcFile(const char*) override { return 0; }
  I_PrjStatSrcFileInfo* FindSrcFileInfo(const char*) override { return nullptr; }
  I_CUList<I_PrjStatSrcFileInfo>* GetSrcFileInfoList() override { return nullptr; }
  I_PrjStatAudioEquInfo* FindAudioEquInfo(const char*) override { return nullptr; }
  I_PrjStatAudioEquInfo* FindAudioEquInfoByString(const char*) override { return nullptr; }
  void ResetUserCmdIndex() override {}
  void SetUserCmdIndex(const char*, int, int) override {}
  I_SrcEventIndexInfo* GetUserCmdIndex() override { return nullptr; }
  int SaveUserCmdIndex(I_ProfileStore*) override { return 0; }
  I_PrjStatResInfo* FindResInfoByTitle(const char*) override { return nullptr; }
  void ResetTexts() override {}
  I_PrjStatResInfo* FindResInfoByText(const char*) override { return nullptr; }
  I_PrjStatAudioEquInfo* FindAudioEquInfoByText(const char*) override { return nullptr; }
  int CollectReferencedNames(const char*, I_CUStringList*) override { return 0; }
  int RemoveResInfo(const char*) override { return 0; }
  int RemoveResInfoReference(const char*, const char*, int) override { return 0; }
  int RemoveAudioEquInfo(const char*) override { return 0; }
  int RemoveAudioEquInfoReference(const char*, const char*, int) override { return 0; }
  void ResetInstrumentIndex() override {}
  void SetInstrumentIndex(const char*, int, int) override {}
  I_SrcEventIndexInfo* GetInstrumentIndex() override { return nullptr; }
  int SaveInstrumentIndex(I_ProfileStore*) override { return 0; }

 private:
  I_TessioPinMapInfoMgr* m_map;
};

}  // namespace kio_test
