// Date-and-time values and their display text.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/cu_time.h"

namespace {

TEST(CUTime, NewValueIsZero) {
  C_CUTime t;
  EXPECT_STREQ(t.GetText(), "0000/00/00 AM 00:00");
  EXPECT_EQ(t.GetYear() + t.GetMonth() + t.GetDay() + t.GetDayOfWeek() + t.GetHour() + t.GetMinute() + t.GetSecond() +
                t.GetMilliseconds(),
            0);
}

TEST(CUTime, TextOnATwelveHourDial) {
  struct Case {
    uint16_t hour, minute;
    const char* text;
  } cases[] = {
      {13, 5, "2005/03/07 PM 01:05"}, {0, 0, "2005/03/07 AM 00:00"},  {0, 5, "2005/03/07 AM 00:05"},
      {11, 59, "2005/03/07 AM 11:59"}, {12, 30, "2005/03/07 PM 12:30"}, {23, 59, "2005/03/07 PM 11:59"},
  };
  // Hour 0 stays 00 and hour 12 stays 12; from 13 on, 12 is subtracted, so 23:59 reads PM 11:59.
  // Seconds and milliseconds are set but must not appear.
  for (const auto& c : cases) {
    C_CUTime t;
    // The day of the week comes before the day of the month: 1 is Monday, 7 the date.
    t.Set({2005, 3, 1, 7, c.hour, c.minute, 42, 999});
    EXPECT_STREQ(t.GetText(), c.text);
  }
}

TEST(CUTime, FromFileTime) {
  // File times count 100-nanosecond steps from the start of 1601, so 0 is that date and a
  // remainder of 2500000 steps is 250 milliseconds. The 1970 row is 11644473600 seconds after it.
  struct Case {
    uint64_t fileTime;
    tn::S_SystemTime fields;
    const char* text;
  } cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}, "1601/01/01 AM 00:00"},
      {127546743302500000ULL, {2005, 3, 1, 7, 13, 5, 30, 250}, "2005/03/07 PM 01:05"},
      {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}, "1970/01/01 AM 00:00"},
      {125963423999990000ULL, {2000, 2, 2, 29, 23, 59, 59, 999}, "2000/02/29 PM 11:59"},
      {1ULL << 63, {0, 0, 0, 0, 0, 0, 0, 0}, "0000/00/00 AM 00:00"},  // cannot be converted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = std::make_unique<C_CUTime>();
    t->SetFromFileTime(c.fileTime);
    // Reads through the interface, so the getters are checked the way a caller holding only
    // I_CUTime sees them.
    const I_CUTime& i = *t;
    EXPECT_EQ(i.GetYear(), c.fields.year);
    EXPECT_EQ(i.GetMonth(), c.fields.month);
    EXPECT_EQ(i.GetDayOfWeek(), c.fields.dayOfWeek);
    EXPECT_EQ(i.GetDay(), c.fields.day);
    EXPECT_EQ(i.GetHour(), c.fields.hour);
    EXPECT_EQ(i.GetMinute(), c.fields.minute);
    EXPECT_EQ(i.GetSecond(), c.fields.second);
    EXPECT_EQ(i.GetMilliseconds(), c.fields.milliseconds);
    EXPECT_STREQ(i.GetText(), c.text);
  }
}

}  // namespace
