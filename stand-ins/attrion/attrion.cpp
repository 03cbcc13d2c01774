// Stand-in of the file-attribute library: file times and lengths read from
// the file's status, without opening it for reading (a file the caller may
// not read still has times and a length). Folders are not files here.
#include <cstdint>

#include "platform/export.h"
#include "platform/file.h"

namespace {

tn::FileHandle OpenForStatus(const char* path) {
  return tn::OpenFile(path, tn::FileAccess::kNone, tn::kShareRead | tn::kShareWrite, tn::FileCreation::kOpenExisting,
                      false);
}

}  // namespace

// Creation, last-access and last-write times as Windows file times (UTC);
// nonzero on success. A null output is skipped.
TN_EXPORT int GetFileTimes(const char* path, uint64_t* creation, uint64_t* access, uint64_t* write) {
  const tn::FileHandle h = OpenForStatus(path);
  if (h == tn::kInvalidFileHandle) return 0;
  const bool ok = tn::GetFileTimes(h, creation, access, write);
  tn::CloseFile(h);
  return ok ? 1 : 0;
}

// The length in bytes (64-bit), or -1.
TN_EXPORT int64_t GetFileLen(const char* path) {
  const tn::FileHandle h = OpenForStatus(path);
  if (h == tn::kInvalidFileHandle) return -1;
  const int64_t size = tn::GetFileSize(h);
  tn::CloseFile(h);
  return size;
}
