// Placeholder; the file-attribute stand-in is filled in with the foundation.
#include "platform/export.h"
#include <cstdint>
TN_EXPORT int GetFileTimes(const char*, uint64_t*, uint64_t*, uint64_t*) { return 0; }
TN_EXPORT int GetFileLen(const char*) { return -1; }
