/*
 * Converts Unix times to Windows file times, which count 100-nanosecond ticks from 1601-01-01 UTC,
 * and splits file times into calendar fields. The split divides ticks into whole days, which go
 * through a calendar calculation, and a remainder that gives the time of day.
 */
#include "platform/file_time.h"

#include "platform/error.h"

namespace tn {
namespace {

constexpr uint64_t kTicksPerSecond = 10000000ULL;
constexpr uint64_t kTicksPerDay = kTicksPerSecond * 86400ULL;

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  // Counts from 0000-03-01 instead, so a leap day falls at the end of its year. For 1601-01-01, z
  // is -134774 + 719468 = 584694, giving era 4, doe 306, yoe 0 and mp 10, hence day 1, month 1,
  // year 1601.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2 ? 1 : 0);
}

}  // namespace

uint64_t UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds) {
  // Earlier times would wrap to huge values in the unsigned cast.
  if (seconds < -kFileTimeUnixEpochSeconds) return 0;
  const uint64_t s = static_cast<uint64_t>(seconds + kFileTimeUnixEpochSeconds);
  return s * kTicksPerSecond + static_cast<uint64_t>(nanoseconds / 100);
}

bool FileTimeToSystemTime(uint64_t fileTime, S_SystemTime* out) {
  // Refusing the top bit also keeps the year within 16 bits.
  if (!out || (fileTime >> 63) != 0) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  const uint64_t days = fileTime / kTicksPerDay;
  const uint64_t rest = fileTime % kTicksPerDay;
  // 1601-01-01 lies 134774 days before 1970-01-01 and was a Monday.
  int64_t y;
  unsigned m, d;
  CivilFromDays(static_cast<int64_t>(days) - 134774, &y, &m, &d);
  out->year = static_cast<uint16_t>(y);
  out->month = static_cast<uint16_t>(m);
  out->day = static_cast<uint16_t>(d);
  // Day 0 gives 1 for Monday, so Sunday is 0.
  out->dayOfWeek = static_cast<uint16_t>((days + 1) % 7);
  const uint64_t secs = rest / kTicksPerSecond;
  out->hour = static_cast<uint16_t>(secs / 3600);
  out->minute = static_cast<uint16_t>(secs / 60 % 60);
  out->second = static_cast<uint16_t>(secs % 60);
  out->milliseconds = static_cast<uint16_t>(rest % kTicksPerSecond / 10000);
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace tn
