#pragma once
// Windows file times (100 ns units since 1601-01-01 UTC) and system times
// (the broken-down calendar record), as the rest of the system stores them.
#include <cstdint>
#include <ctime>

namespace tn {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeUnixEpochSeconds = 11644473600LL;

// The eight 16-bit fields of a Windows system time, in their order.
struct S_SystemTime {
  uint16_t year;
  uint16_t month;
  uint16_t dayOfWeek;  // 0 = Sunday
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t milliseconds;
};

// A Unix time (seconds and nanoseconds) as a file time; times before 1601 give 0.
uint64_t UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds);
inline uint64_t UnixTimeToFileTime(const timespec& ts) { return UnixTimeToFileTime(ts.tv_sec, ts.tv_nsec); }

// Splits a file time into calendar fields, UTC, no time-zone change. Fails
// (leaving the record untouched) for values with the top bit set, as Windows does.
bool FileTimeToSystemTime(uint64_t fileTime, S_SystemTime* out);

}  // namespace tn
