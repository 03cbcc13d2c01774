#include "platform/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/error.h"

namespace tn {
namespace {

bool PrefixIsPlain(const char* prefix) { return !prefix || !std::strchr(prefix, '/'); }

// The result is a writable, zero-terminated buffer because the system call overwrites the six X in
// place. Folder "/var" with prefix "ab" gives "/var/abXXXXXX".
std::vector<char> Template(const std::string& folder, const char* prefix) {
  std::string t = folder;
  if (!t.empty() && t.back() != '/') t += '/';
  if (prefix) t += prefix;
  t += "XXXXXX";
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back('\0');
  return buf;
}

}  // namespace

std::string GetTempPath() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

int CreateTempFile(const char* folder, const char* prefix, std::string* name) {
  if (!name || !PrefixIsPlain(prefix)) {
    SetLastError(kErrorInvalidParameter);
    return -1;
  }
  std::vector<char> buf = Template(folder && *folder ? folder : GetTempPath(), prefix);
  const int fd = mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // The name is new, so a missing entry is the folder.
    if (err == ENOENT) SetLastErrorAndErrno(kErrorPathNotFound, err);
    else SetLastErrorFromErrno(err);
    errno = err;
    return -1;
  }
  *name = buf.data();
  SetLastError(kErrorSuccess);
  return fd;
}

bool GetTempFileName(const char* folder, const char* prefix, std::string* name) {
  const int fd = CreateTempFile(folder, prefix, name);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool CreateTempDirectory(const char* prefix, std::string* path) {
  if (!path || !PrefixIsPlain(prefix)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::vector<char> buf = Template(GetTempPath(), prefix);
  if (!mkdtemp(buf.data())) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  *path = buf.data();
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace tn
