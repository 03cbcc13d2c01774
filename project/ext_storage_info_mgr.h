#pragma once
// The resources and audio equations a project places in external storage:
// the repository's two "Ext Storage" lists, with the same lookups the module
// manager offers for the ordinary ones, and one value of the host's.
#include "project/i_ext_storage_info_mgr.h"

class C_ModuleStatInfoMgr;
class C_ResInfoRepository;
class C_PrjStatResInfoList;
class C_PrjStatAudioEquInfoList;

class C_ExtStorageInfoMgr : public I_ExtStorageInfoMgr {
 public:
  // Both are the owner's and outlive this object; the lists stay theirs.
  C_ExtStorageInfoMgr(C_ModuleStatInfoMgr* owner, C_ResInfoRepository* repository);
  C_ExtStorageInfoMgr(const C_ExtStorageInfoMgr&) = delete;
  C_ExtStorageInfoMgr& operator=(const C_ExtStorageInfoMgr&) = delete;

  int QueryInfo(int type, void** out) override;
  I_PrjStatResInfo* FindOrAddResInfo(const char* name, const char* file, int line) override;
  I_PrjStatAudioEquInfo* FindOrAddAudioEquInfoByKeys(const char* name, const char* key, const char* file,
                                                     int line) override;
  I_PrjStatResInfo* FindResInfo(const char* name) override;
  I_PrjStatResInfo* FindResInfoByTitle(const char* title) override;
  I_PrjStatResInfoList* GetResInfoList() override;
  I_PrjStatAudioEquInfoList* GetAudioEquInfoList() override;
  I_PrjStatAudioEquInfo* FindAudioEquInfo(const char* name) override;
  I_PrjStatAudioEquInfo* FindAudioEquInfoByString(const char* text) override;
  I_PrjStatAudioEquInfo* FindAudioEquInfoByKeys(const char* name, const char* key) override;
  int RemoveResInfo(const char* name) override;
  int RemoveResInfoReference(const char* name, const char* file, int line) override;
  int RemoveAudioEquInfo(const char* name) override;
  int RemoveAudioEquInfoByKeys(const char* name, const char* key) override;
  int RemoveAudioEquInfoReference(const char* name, const char* file, int line) override;
  void SetStorageValue(int value) override { m_storageValue = value; }
  int GetStorageValue() override { return m_storageValue; }
  ~C_ExtStorageInfoMgr() override = default;

 private:
  C_ModuleStatInfoMgr* m_owner;
  C_PrjStatResInfoList* m_resources;
  C_PrjStatAudioEquInfoList* m_audioEquations;
  int m_storageValue = 0;
};
