#include "platform/temp_work_folder.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>

#include "platform/temp_file.h"

namespace tn {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

}  // namespace

void RemoveFolderTree(const std::string& path) {
  // C calls only, which cannot throw while a call unwinds.
  if (!path.empty()) nftw(path.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
}

// Everything in the folder was made by this call: nobody else can enter it.
C_TempWorkFolder::~C_TempWorkFolder() { RemoveFolderTree(m_path); }

bool C_TempWorkFolder::Create(const char* prefix) {
  if (!m_path.empty()) return true;
  // Room for the name first: once the folder exists, taking its name must
  // not fail, or nobody would remove it.
  m_path.reserve(4096);
  if (CreateTempDirectory(prefix, &m_path)) return true;
  m_path.clear();
  return false;
}

void C_TempWorkFolder::RemoveIfEmpty() {
  if (!m_path.empty() && rmdir(m_path.c_str()) == 0) m_path.clear();
}

std::string C_TempWorkFolder::UniqueName(const char* prefix) {
  std::string name;
  if (m_path.empty() || !GetTempFileName(m_path.c_str(), prefix, &name)) return {};
  return name;
}

}  // namespace tn
