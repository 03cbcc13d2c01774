/*
 * Keeps the time fields and their display text in step by building both in Set, which the
 * constructor and the file-time conversion also go through.
 */
#include "foundation/cu_time.h"

C_CUTime::C_CUTime() { Set(tn::S_SystemTime{}); }

void C_CUTime::Set(const tn::S_SystemTime& time) {
  m_time = time;
  const int hour = time.hour;
  // Hour 0 stays 00, not 12: 0:05 gives "AM 00:05", 12:05 "PM 12:05" and 13:05 "PM 01:05".
  m_text.Format("%04d/%02d/%02d %s %02d:%02d", time.year, time.month, time.day, hour >= 12 ? "PM" : "AM",
                hour > 12 ? hour - 12 : hour, time.minute);
}

void C_CUTime::SetFromFileTime(uint64_t fileTime) {
  tn::S_SystemTime time{};
  if (!tn::FileTimeToSystemTime(fileTime, &time)) time = tn::S_SystemTime{};
  Set(time);
}
