#pragma once
// The Windows version query. There is no Windows here: the answer is fixed at
// Windows NT 5.1 (platform 2, build 2600, no service pack), the system this
// toolkit was made for, so every version-dependent step takes its NT road
// (the file-attribute library is loaded, for one).
#include <cstdint>
#include <string>

namespace tn {

enum : uint32_t { kPlatformWin32s = 0, kPlatformWindows = 1, kPlatformNT = 2 };

struct S_OSVersionInfo {
  uint32_t majorVersion;
  uint32_t minorVersion;
  uint32_t buildNumber;
  uint32_t platformId;
  std::string servicePack;
};

bool GetVersionInfo(S_OSVersionInfo* info);

// The registry value that tells a workstation ("WINNT") from a server
// ("SERVERNT"). There is no registry: always false (value not found, 2).
bool QueryProductType(std::string* value);

}  // namespace tn
