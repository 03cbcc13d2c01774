#pragma once
// The host's door to the resources and audio equations placed in external
// storage. Slot order crosses to the host: keep each operation in place.
// Names compare ignoring case; records come back as their interfaces, null
// when there is none.
#include "tonalis/project.h"

class I_ExtStorageInfoMgr {
 public:
  // The owning module manager's QueryInfo.
  virtual int QueryInfo(int type, void** out) = 0;  // 0
  virtual I_PrjStatResInfo* FindOrAddResInfo(const char* name, const char* file, int line) = 0;  // 1
  virtual I_PrjStatAudioEquInfo* FindOrAddAudioEquInfoByKeys(const char* name, const char* key, const char* file,
                                                             int line) = 0;  // 2
  virtual I_PrjStatResInfo* FindResInfo(const char* name) = 0;  // 3
  virtual I_PrjStatResInfo* FindResInfoByTitle(const char* title) = 0;  // 4
  virtual I_PrjStatResInfoList* GetResInfoList() = 0;  // 5
  virtual I_PrjStatAudioEquInfoList* GetAudioEquInfoList() = 0;  // 6
  virtual I_PrjStatAudioEquInfo* FindAudioEquInfo(const char* name) = 0;  // 7
  virtual I_PrjStatAudioEquInfo* FindAudioEquInfoByString(const char* text) = 0;  // 8
  virtual I_PrjStatAudioEquInfo* FindAudioEquInfoByKeys(const char* name, const char* key) = 0;  // 9
  virtual int RemoveResInfo(const char* name) = 0;  // 10
  virtual int RemoveResInfoReference(const char* name, const char* file, int line) = 0;  // 11
  virtual int RemoveAudioEquInfo(const char* name) = 0;  // 12
  virtual int RemoveAudioEquInfoByKeys(const char* name, const char* key) = 0;  // 13
  virtual int RemoveAudioEquInfoReference(const char* name, const char* file, int line) = 0;  // 14
  virtual void SetStorageValue(int value) = 0;  // 15
  virtual int GetStorageValue() = 0;  // 16
  virtual ~I_ExtStorageInfoMgr() = default;  // 17
};
