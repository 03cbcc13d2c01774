#pragma once
// The Windows version the system runs on (platform/version.h says what it
// answers here).
#include "foundation/cu_string.h"
#include "platform/version.h"

// 1, or 0 when the version cannot be read. The text ("Microsoft Windows 2000
// version 5.1  (Build 2600)\n" and the like) goes into text when given, cut
// to length - 1 characters and always terminated; major and minor when given.
int GetOSVersionInfo(int* platformId, char* text, int length, int* major, int* minor);

// The text for a version record and the product type value (null when it
// could not be read).
C_CUString FormatOSVersionText(const tn::S_OSVersionInfo& info, const char* productType);
