/*
 * Answers both version queries with constants, without asking the operating system.
 */
#include "platform/version.h"

#include "platform/error.h"

namespace tn {

bool GetVersionInfo(S_OSVersionInfo* info) {
  if (!info) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  info->majorVersion = 5;
  info->minorVersion = 1;
  info->buildNumber = 2600;
  info->platformId = kPlatformNT;
  info->servicePack.clear();
  SetLastError(kErrorSuccess);
  return true;
}

// The string is cleared so that a caller's old value cannot pass for an answer.
bool QueryProductType(std::string* value) {
  if (value) value->clear();
  SetLastError(kErrorFileNotFound);
  return false;
}

}  // namespace tn
