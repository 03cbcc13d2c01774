#pragma once
// File times and lengths. They come from the optional file-attribute library
// "Attrion.dll" (libAttrion.so) beside Tonalis when it is loaded, and from
// the file services otherwise. Times are Windows file times (UTC).
#include <cstdint>

#include "platform/library.h"

class C_AttrionLoader {
 public:
  // The procedures taken from the library.
  using GetFileTimesProc = int (*)(const char* path, uint64_t* creation, uint64_t* access, uint64_t* write);
  using GetFileLenProc = int64_t (*)(const char* path);

  constexpr C_AttrionLoader() = default;
  C_AttrionLoader(const C_AttrionLoader&) = delete;
  C_AttrionLoader& operator=(const C_AttrionLoader&) = delete;
  // Releases nothing: Unload runs at the library's unload.
  ~C_AttrionLoader() = default;

  // Start-up: asks the system version and, where it allows, loads
  // "Attrion.dll" from this library's own folder, silently.
  void Load();
  // The same for a given version and folder (ending in "/").
  void Load(int platformId, int major, int minor, const char* folder);
  void Unload();
  bool IsLoaded() const { return m_module != nullptr; }

  // Nonzero on success. A present library without the procedure shows the
  // lookup box (caption "Attrion") and gives 0.
  int GetFileTimes(const char* path, uint64_t* creation, uint64_t* access, uint64_t* write) const;
  // The length in bytes, or -1; a missing procedure as above gives -1.
  int64_t GetFileLen(const char* path) const;

  // Platform 1 above 4.0 and platform 2 load the library.
  static bool VersionLoadsAttrion(int platformId, int major, int minor);

 private:
  tn::ModuleHandle m_module = nullptr;
};

// The one instance of the library; Tonalis loads it at start-up.
extern C_AttrionLoader g_attrionLoader;

// What the rest of the system calls: the same through the one instance.
int QueryFileTimes(const char* path, uint64_t* creation, uint64_t* access, uint64_t* write);
int64_t QueryFileLength(const char* path);

// 1 when the file exists and can be opened (for no access, with read
// sharing); folders give 0.
int FileExists(const char* path);
