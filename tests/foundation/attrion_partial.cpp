// A file-attribute library with GetFileTimes only: the loader must report
// the missing GetFileLen and fail that query.
#include <cstdint>

#include "platform/export.h"

TN_EXPORT int GetFileTimes(const char*, uint64_t* creation, uint64_t* access, uint64_t* write) {
  if (creation) *creation = 1;
  if (access) *access = 2;
  if (write) *write = 3;
  return 1;
}
