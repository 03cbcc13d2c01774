/*
 * Forwards the external-storage operations to two lists inside the repository, one for resources
 * and one for audio equations. Results and return codes come back unchanged, and no record is held
 * here. QueryInfo goes to the owning manager instead.
 */
#include "project/ext_storage_info_mgr.h"

#include "project/module_stat_info_mgr.h"
#include "project/res_info_repository.h"

// The repository is dereferenced at once and must not be null. The list addresses are taken once
// and kept, so both lists must stay in place while this object lives.
C_ExtStorageInfoMgr::C_ExtStorageInfoMgr(C_ModuleStatInfoMgr* owner, C_ResInfoRepository* repository)
    : m_owner(owner),
      m_resources(&repository->ExtStorageResources()),
      m_audioEquations(&repository->ExtStorageAudioEquations()) {}

// Without an owner the answer is 0 and a null *out, the same as for a type nobody answers.
int C_ExtStorageInfoMgr::QueryInfo(int type, void** out) {
  if (!m_owner) {
    if (out) *out = nullptr;
    return 0;
  }
  return m_owner->QueryInfo(type, out);
}

I_PrjStatResInfo* C_ExtStorageInfoMgr::FindOrAddResInfo(const char* name, const char* file, int line) {
  return m_resources->FindOrAdd(name, file, line);
}

// Goes by name and key together, unlike FindAudioEquInfo, which passes the name alone.
I_PrjStatAudioEquInfo* C_ExtStorageInfoMgr::FindOrAddAudioEquInfoByKeys(const char* name, const char* key,
                                                                         const char* file, int line) {
  return m_audioEquations->FindOrAddByKeys(name, key, file, line);
}

I_PrjStatResInfo* C_ExtStorageInfoMgr::FindResInfo(const char* name) { return m_resources->FindByName(name); }

I_PrjStatResInfo* C_ExtStorageInfoMgr::FindResInfoByTitle(const char* title) {
  return m_resources->FindByTitle(title);
}

// This is the live list, not a copy, so later additions and removals made here show through it.
I_PrjStatResInfoList* C_ExtStorageInfoMgr::GetResInfoList() { return m_resources; }

I_PrjStatAudioEquInfoList* C_ExtStorageInfoMgr::GetAudioEquInfoList() { return m_audioEquations; }

I_PrjStatAudioEquInfo* C_ExtStorageInfoMgr::FindAudioEquInfo(const char* name) {
  return m_audioEquations->FindByName(name);
}

I_PrjStatAudioEquInfo* C_ExtStorageInfoMgr::FindAudioEquInfoByString(const char* text) {
  return m_audioEquations->FindByString(text);
}

I_PrjStatAudioEquInfo* C_ExtStorageInfoMgr::FindAudioEquInfoByKeys(const char* name, const char* key) {
  return m_audioEquations->FindByKeys(name, key);
}

int C_ExtStorageInfoMgr::RemoveResInfo(const char* name) { return m_resources->Remove(name); }

// Passes on one file and line, where RemoveResInfo passes only the name.
int C_ExtStorageInfoMgr::RemoveResInfoReference(const char* name, const char* file, int line) {
  return m_resources->RemoveReference(name, file, line);
}

int C_ExtStorageInfoMgr::RemoveAudioEquInfo(const char* name) { return m_audioEquations->Remove(name); }

int C_ExtStorageInfoMgr::RemoveAudioEquInfoByKeys(const char* name, const char* key) {
  return m_audioEquations->RemoveByKeys(name, key);
}

int C_ExtStorageInfoMgr::RemoveAudioEquInfoReference(const char* name, const char* file, int line) {
  return m_audioEquations->RemoveReference(name, file, line);
}
