/*
 * Wraps dlopen, dlsym and dlclose and turns their outcomes into last-error codes. LoadLibrary maps
 * the name, puts a bare name beside this code's own module and returns the handle the other calls
 * take. Loading, freeing and symbol lookup set the last error on success too, so an old code does
 * not outlive a good call. GetModuleFileName reports failure only by an empty string.
 */
#include "platform/library.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/error.h"
#include "platform/module.h"

namespace tn {
namespace {

// dlerror clears the message it returns, so take it once per failure. Callers also clear it before
// the call they report on.
std::string DlErrorText() {
  const char* e = dlerror();
  return e ? e : "";
}

bool EndsWithDllIgnoringCase(const std::string& s) {
  if (s.size() < 4) return false;
  const char* tail = s.c_str() + s.size() - 4;
  // OR with 0x20 folds ASCII capitals: 'D' (0x44) becomes 'd' (0x64).
  return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'l' && (tail[3] | 0x20) == 'l';
}

}  // namespace

std::string MapLibraryName(const char* name) {
  if (!name) return {};
  const std::string path(name);
  const size_t sep = path.find_last_of("/\\");
  const std::string folder = sep == std::string::npos ? "" : path.substr(0, sep + 1);
  const std::string file = sep == std::string::npos ? path : path.substr(sep + 1);
  // "x/Foo.DLL" gives "x/libFoo.so"; a bare ".dll" stays, as no name would remain.
  if (!EndsWithDllIgnoringCase(file) || file.size() == 4) return path;
  return folder + "lib" + file.substr(0, file.size() - 4) + ".so";
}

ModuleHandle LoadLibrary(const char* name) {
  if (!name || !*name) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  std::string path = MapLibraryName(name);
  if (path.find('/') == std::string::npos) {
    // This function's own address tells which module holds the code.
    const std::string self = GetModulePath(reinterpret_cast<const void*>(&LoadLibrary));
    const size_t slash = self.rfind('/');
    if (slash != std::string::npos) path = self.substr(0, slash + 1) + path;
  }
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const std::string text = DlErrorText();
    struct stat st{};
    // The file itself may exist while a library it needs does not, so the message is searched as
    // well.
    const bool missing = stat(path.c_str(), &st) != 0 || text.find("cannot open shared object file") != std::string::npos;
    SetLastErrorWithText(missing ? kErrorModNotFound : kErrorBadExeFormat, text);
    return nullptr;
  }
  SetLastError(kErrorSuccess);
  return handle;
}

bool FreeLibrary(ModuleHandle module) {
  if (!module) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  dlerror();
  if (dlclose(module) != 0) {
    SetLastErrorWithText(kErrorInvalidHandle, DlErrorText());
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

void* GetProcAddress(ModuleHandle module, const char* name) {
  if (!module || !name) {
    SetLastError(module ? kErrorInvalidParameter : kErrorInvalidHandle);
    return nullptr;
  }
  dlerror();
  void* proc = dlsym(module, name);
  if (!proc) {
    std::string text = DlErrorText();
    // A symbol whose address is null leaves no loader message, so one is made here.
    if (text.empty()) text = std::string("undefined symbol: ") + name;
    SetLastErrorWithText(kErrorProcNotFound, text);
    return nullptr;
  }
  SetLastError(kErrorSuccess);
  return proc;
}

std::string GetModuleFileName(ModuleHandle module) {
  link_map* map = nullptr;
  if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  // The main program's map has no name.
  if (!*map->l_name) return GetMainProgramPath();
  char resolved[PATH_MAX];
  if (realpath(map->l_name, resolved)) return resolved;
  return map->l_name;
}

}  // namespace tn
