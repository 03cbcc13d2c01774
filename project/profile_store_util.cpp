/*
 * Formats a store key by passing its variable arguments on to FormatV.
 */
#include "project/profile_store_util.h"

#include <cstdarg>

C_CUString ProfileKey(const char* format, ...) {
  C_CUString key;
  va_list args;
  va_start(args, format);
  key.FormatV(format, args);
  va_end(args);
  return key;
}
