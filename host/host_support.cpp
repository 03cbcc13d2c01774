#include "host/host_support.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace host {
namespace {

// The trailing slash stays, so "/opt/x/host" gives "/opt/x/" and a file name can be appended
// directly.
std::string OwnFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  // readlink does not terminate its result; the size passed above leaves room for this byte.
  buf[n] = '\0';
  std::string path(buf);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Where the host looks for a library, in order: its own folder (the build
// tree, or a folder the libraries were copied into), then the installed
// tree's library folder relative to bin/.
std::vector<std::string> LibraryFolders() {
  const std::string own = OwnFolder();
  std::string installed = (std::filesystem::path(own) / TN_HOST_LIBDIR).lexically_normal().string();
  if (installed.empty() || installed.back() != '/') installed += '/';
  std::vector<std::string> folders{own};
  if (installed != own) folders.push_back(installed);
  return folders;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // Device and inode match hard links and symbolic links too, which a comparison of the text would
  // miss.
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  char ra[PATH_MAX], rb[PATH_MAX];
  if (realpath(a.c_str(), ra) && realpath(b.c_str(), rb)) return std::string(ra) == rb;
  return a == b;
}

}  // namespace

void* LoadHostLibrary(E_Library library) {
  static std::map<E_Library, void*> loaded;
  auto it = loaded.find(library);
  if (it != loaded.end()) return it->second;
  const char* file = LibraryFileName(library);
  void* handle = nullptr;
  bool present = false;
  std::string looked;
  for (const std::string& folder : LibraryFolders()) {
    const std::string path = folder + file;
    if (access(path.c_str(), F_OK) != 0) {
      looked += (looked.empty() ? "" : " or ") + folder;
      continue;
    }
    present = true;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) std::fprintf(stderr, "error: %s\n", dlerror());
    break;
  }
  if (!present) {
    std::fprintf(stderr, "error: %s not found in %s; install the libraries beside tonalis or in %s\n", file,
                 looked.c_str(), TN_HOST_LIBDIR);
  }
  loaded[library] = handle;
  return handle;
}

void* FindExport(const S_Export& exported) {
  void* library = LoadHostLibrary(exported.library);
  if (!library) return nullptr;
  void* function = dlsym(library, exported.name);
  if (!function) std::fprintf(stderr, "error: %s has no export %s\n", LibraryFileName(exported.library), exported.name);
  return function;
}

decltype(&::CheckSupportWavFile) SoundCheck() {
  static const S_Export check = TN_TONALIS_EXPORT(CheckSupportWavFile);
  void* library = LoadHostLibrary(check.library);
  return library ? reinterpret_cast<decltype(&::CheckSupportWavFile)>(dlsym(library, check.name)) : nullptr;
}

bool CheckOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (const auto& in : inputs) {
      if (SameFile(outputs[i], in)) {
        std::fprintf(stderr, "error: %s: output is also an input\n", outputs[i].c_str());
        return false;
      }
    }
    for (size_t j = 0; j < i; ++j) {
      if (SameFile(outputs[i], outputs[j])) {
        std::fprintf(stderr, "error: %s: named as two outputs\n", outputs[i].c_str());
        return false;
      }
    }
  }
  return true;
}

C_OutputGuard::C_OutputGuard(const std::vector<std::string>& outputs) {
  for (const auto& o : outputs) {
    // A link is there before the call, even one that leads nowhere.
    struct stat st {};
    if (lstat(o.c_str(), &st) != 0) m_created.push_back(o);
  }
}

C_OutputGuard::~C_OutputGuard() {
  if (m_keep) return;
  for (const auto& o : m_created) std::remove(o.c_str());
}

}  // namespace host
