/*
 * Splits paths at their last separator and last dot, and uses that split to test for absolute
 * paths and to find the folder of the running module.
 */
#include "foundation/cu_path.h"

#include <cstring>

#include "platform/module.h"

void C_CUPath::SetPath(const char* path) {
  m_drive.clear();
  m_dir.clear();
  m_title.clear();
  m_ext.clear();
  if (!path || !*path) {
    clear();
    return;
  }
  assign(path);
  const size_t n = size();
  size_t dirEnd = 0;  // one past the last separator
  for (size_t i = 0; i < n; ++i) {
    if (IsPathSeparator((*this)[i])) dirEnd = i + 1;
  }
  // The search starts after the directory, so dots in folder names don't count. "/a.b/song.tar.gz"
  // gives "/a.b/", "song.tar" and ".gz"; ".hidden" has an empty title and is all extension.
  size_t dot = std::string::npos;
  for (size_t i = dirEnd; i < n; ++i) {
    if ((*this)[i] == '.') dot = i;
  }
  m_dir = substr(0, dirEnd);
  if (dot == std::string::npos) {
    m_title = substr(dirEnd);
  } else {
    m_title = substr(dirEnd, dot - dirEnd);
    m_ext = substr(dot);
  }
}

int IsAbsolutePath(const char* path) {
  C_CUPath p(path);
  if (!p.GetDrive().empty()) return 1;
  const C_CUString dir = p.GetDir();
  return !dir.empty() && IsPathSeparator(dir[0]) ? 1 : 0;
}

C_CUString GetModuleDirectory(int flag) {
  // This function's own address identifies the module, so a shared library finds its own folder,
  // not the host program's.
  C_CUPath p(tn::GetModulePath(reinterpret_cast<const void*>(&GetModuleDirectory)).c_str());
  C_CUString result = p.GetDrive();
  const C_CUString dir = p.GetDir();
  if (dir.empty()) {
    result += "/";
    return result;
  }
  if (!IsPathSeparator(dir[0])) result += "/";
  result += dir;
  const bool endsWithSep = !result.empty() && IsPathSeparator(result.back());
  if (endsWithSep && flag == 0) result.pop_back();
  else if (!endsWithSep && flag == 1) result += "/";
  return result;
}
