/*
 * Reads the system's version record, turns it into one line of text and copies that into the
 * caller's buffer. The formatting is kept apart from the query, so it works on any record passed
 * in.
 */
#include "foundation/os_version.h"

#include <algorithm>
#include <cstring>

C_CUString FormatOSVersionText(const tn::S_OSVersionInfo& info, const char* productType) {
  C_CUString text;
  switch (info.platformId) {
    case tn::kPlatformWin32s:
      text = "Microsoft Win32s ";
      break;
    case tn::kPlatformWindows:
      // Version 4.0 reads as 95, while 4.10 and everything later on this platform reads as 98.
      if (info.majorVersion > 4 || (info.majorVersion == 4 && info.minorVersion > 0)) text = "Microsoft Windows 98 ";
      else text = "Microsoft Windows 95 ";
      break;
    case tn::kPlatformNT:
      if (info.majorVersion <= 4) text = "Microsoft Windows NT ";
      else if (info.majorVersion == 5) text = "Microsoft Windows 2000 ";
      // A product type other than these two adds no word. An NT major version above 5 gets no
      // system name either, so its text starts with the product word or with "version".
      if (productType) {
        if (EqualsNoCase(productType, "WINNT")) text += "Workstation ";
        else if (EqualsNoCase(productType, "SERVERNT")) text += "Server ";
      }
      break;
    default:
      break;
  }
  C_CUString tail;
  // Keeps only the low 16 bits of the build number: 0x040A08AE prints as 2222 (0x08AE).
  tail.Format("version %d.%d %s (Build %d)\n", static_cast<int>(info.majorVersion), static_cast<int>(info.minorVersion),
              info.servicePack.c_str(), static_cast<int>(info.buildNumber & 0xFFFF));
  return text + tail;
}

int GetOSVersionInfo(int* platformId, char* text, int length, int* major, int* minor) {
  tn::S_OSVersionInfo info{};
  if (!tn::GetVersionInfo(&info)) return 0;
  std::string productType;
  const bool haveProduct = info.platformId == tn::kPlatformNT && tn::QueryProductType(&productType);
  const C_CUString full = FormatOSVersionText(info, haveProduct ? productType.c_str() : nullptr);
  if (text && length > 0) {
    // One byte is kept for the terminator, so a length of 1 yields an empty string.
    const size_t n = std::min(full.size(), static_cast<size_t>(length) - 1);
    std::memcpy(text, full.data(), n);
    text[n] = '\0';
  }
  if (platformId) *platformId = static_cast<int>(info.platformId);
  if (major) *major = static_cast<int>(info.majorVersion);
  if (minor) *minor = static_cast<int>(info.minorVersion);
  return 1;
}
