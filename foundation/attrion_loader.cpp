/*
 * Answers questions about file times and lengths from an optional library when it is loaded, and
 * from the platform's file services otherwise. m_module alone makes that choice: it is null before
 * Load, after a load that failed or was not allowed, and after Unload. The free query functions go
 * through g_attrionLoader, while FileExists uses the file services directly.
 */
#include "foundation/attrion_loader.h"

#include "foundation/cu_path.h"
#include "foundation/library_loader.h"
#include "foundation/os_version.h"
#include "platform/file.h"

// Initialised at compile time, so a query from another file's static initialiser already finds a
// valid, unloaded instance.
constinit C_AttrionLoader g_attrionLoader;

bool C_AttrionLoader::VersionLoadsAttrion(int platformId, int major, int minor) {
  if (platformId == tn::kPlatformNT) return true;
  // On this platform 4.10 passes and 4.0 does not; on NT the version numbers are not looked at.
  return platformId == tn::kPlatformWindows && (major > 4 || (major == 4 && minor > 0));
}

void C_AttrionLoader::Load() {
  m_module = nullptr;
  int platformId = 0, major = 0, minor = 0;
  // Without a known version the module stays null, and queries use the file services.
  if (!GetOSVersionInfo(&platformId, nullptr, 0, &major, &minor)) return;
  Load(platformId, major, minor, GetModuleDirectory(1).c_str());
}

void C_AttrionLoader::Load(int platformId, int major, int minor, const char* folder) {
  m_module = nullptr;
  if (!VersionLoadsAttrion(platformId, major, minor)) return;
  const C_CUString path = C_CUString(folder) + "Attrion.dll";
  m_module = LoadLibraryWithMessage(path.c_str(), nullptr, nullptr, 0);
}

void C_AttrionLoader::Unload() {
  if (m_module) tn::FreeLibrary(m_module);
  // A second Unload then frees nothing, and later queries go to the file services instead of a
  // released module.
  m_module = nullptr;
}

int C_AttrionLoader::GetFileTimes(const char* path, uint64_t* creation, uint64_t* access, uint64_t* write) const {
  if (m_module) {
    auto proc = reinterpret_cast<GetFileTimesProc>(
        GetProcAddressWithMessage(m_module, "GetFileTimes", "Attrion", nullptr, 1));
    // Once the library is loaded its answer is final: a failure here does not fall back to the
    // file services.
    return proc ? proc(path, creation, access, write) : 0;
  }
  const tn::FileHandle h = tn::OpenFile(path, tn::FileAccess::kRead, tn::kShareRead, tn::FileCreation::kOpenExisting, false);
  if (h == tn::kInvalidFileHandle) return 0;
  // Times that could not be read are a failure, not a success with garbage.
  const bool ok = tn::GetFileTimes(h, creation, access, write);
  tn::CloseFile(h);
  return ok ? 1 : 0;
}

int64_t C_AttrionLoader::GetFileLen(const char* path) const {
  if (m_module) {
    auto proc = reinterpret_cast<GetFileLenProc>(GetProcAddressWithMessage(m_module, "GetFileLen", "Attrion", nullptr, 1));
    return proc ? proc(path) : -1;
  }
  const tn::FileHandle h = tn::OpenFile(path, tn::FileAccess::kRead, tn::kShareRead, tn::FileCreation::kOpenExisting, false);
  if (h == tn::kInvalidFileHandle) return -1;
  const int64_t size = tn::GetFileSize(h);
  tn::CloseFile(h);
  return size;
}

int QueryFileTimes(const char* path, uint64_t* creation, uint64_t* access, uint64_t* write) {
  return g_attrionLoader.GetFileTimes(path, creation, access, write);
}

int64_t QueryFileLength(const char* path) { return g_attrionLoader.GetFileLen(path); }

int FileExists(const char* path) {
  // No read access is requested; the handle only shows that the file can be opened, and is closed
  // at once.
  const tn::FileHandle h = tn::OpenFile(path, tn::FileAccess::kNone, tn::kShareRead, tn::FileCreation::kOpenExisting, false);
  if (h == tn::kInvalidFileHandle) return 0;
  tn::CloseFile(h);
  return 1;
}
