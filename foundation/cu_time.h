#pragma once
// A date and time (the fields of a Windows system time) with its display
// text "yyyy/mm/dd AM|PM hh:mm" on a 12-hour dial.
#include <cstdint>

#include "foundation/cu_string.h"
#include "platform/file_time.h"

class I_CUTime {
 public:
  virtual uint16_t GetYear() const = 0;
  virtual uint16_t GetMonth() const = 0;
  virtual uint16_t GetDayOfWeek() const = 0;
  virtual uint16_t GetDay() const = 0;
  virtual uint16_t GetHour() const = 0;
  virtual uint16_t GetMinute() const = 0;
  virtual uint16_t GetSecond() const = 0;
  virtual uint16_t GetMilliseconds() const = 0;
  virtual const char* GetText() const = 0;
  virtual ~I_CUTime() = default;
};

class C_CUTime : public I_CUTime {
 public:
  // All zero; the text reads "0000/00/00 AM 00:00".
  C_CUTime();

  uint16_t GetYear() const override { return m_time.year; }
  uint16_t GetMonth() const override { return m_time.month; }
  uint16_t GetDayOfWeek() const override { return m_time.dayOfWeek; }
  uint16_t GetDay() const override { return m_time.day; }
  uint16_t GetHour() const override { return m_time.hour; }
  uint16_t GetMinute() const override { return m_time.minute; }
  uint16_t GetSecond() const override { return m_time.second; }
  uint16_t GetMilliseconds() const override { return m_time.milliseconds; }
  const char* GetText() const override { return m_text.c_str(); }

  void Set(const tn::S_SystemTime& time);
  // A file time as it is, no time-zone change. One that cannot be converted
  // gives the all-zero value.
  void SetFromFileTime(uint64_t fileTime);

 private:
  tn::S_SystemTime m_time;
  C_CUString m_text;
};
