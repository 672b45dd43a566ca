/*
 * Converts between tick counts, calendar fields, DOS date-times and Unix seconds with integer
 * arithmetic alone. Calendar conversions pass through a day number counted from 1601, which the
 * two civil-date helpers map to and from year, month and day. The DOS functions go through
 * SystemTime, so reading one back gets its range checks from SystemTimeToFileTime.
 */
#include "base/filetime.h"

namespace talvo {
namespace {

// Days from 1601-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: 29 February 2000 is day 365 of
  // year 1999.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153 * mp + 2) / 5 gives the days before month mp, with March as 0: July is 4, and 614 / 5 =
  // 122 = 31 + 30 + 31 + 30. Adding -3 to the unsigned month wraps but still yields the right
  // value.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days; 719468 is the day number of 1970-01-01 counted from
  // 0000-03-01.
  const int64_t days_since_1970 = era * 146097 + static_cast<int64_t>(doe) - 719468;
  return days_since_1970 + 134774;  // 1601-01-01 .. 1970-01-01
}

void CivilFromDays(int64_t days_since_1601, int64_t* y, unsigned* m, unsigned* d) {
  int64_t z = days_since_1601 - 134774 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4 -
  // 1 = 145999, which gives year 399 and not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

SystemTime FileTimeToSystemTime(FileTime ft) {
  // Ticks below a millisecond are dropped, so a round trip through SystemTime can lose up to 9999
  // of them.
  const uint64_t total_ms = ft / 10000;
  const int64_t days = static_cast<int64_t>(total_ms / 86400000ULL);
  const uint64_t ms_of_day = total_ms % 86400000ULL;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  SystemTime st;
  st.year = static_cast<uint16_t>(y);
  st.month = static_cast<uint16_t>(m);
  st.day = static_cast<uint16_t>(d);
  st.day_of_week = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  st.hour = static_cast<uint16_t>(ms_of_day / 3600000);
  st.minute = static_cast<uint16_t>(ms_of_day / 60000 % 60);
  st.second = static_cast<uint16_t>(ms_of_day / 1000 % 60);
  st.milliseconds = static_cast<uint16_t>(ms_of_day % 1000);
  return st;
}

bool SystemTimeToFileTime(const SystemTime& st, FileTime* out) {
  if (st.year < 1601 || st.year > 30827 || st.month < 1 || st.month > 12 || st.day < 1 ||
      st.day > DaysInMonth(st.year, st.month) || st.hour > 23 || st.minute > 59 ||
      st.second > 59 || st.milliseconds > 999) {
    return false;
  }
  const int64_t days = DaysFromCivil(st.year, st.month, st.day);
  const uint64_t ms = static_cast<uint64_t>(days) * 86400000ULL + st.hour * 3600000ULL +
                      st.minute * 60000ULL + st.second * 1000ULL + st.milliseconds;
  *out = ms * 10000ULL;
  return true;
}

void FileTimeToDosDateTime(FileTime ft, uint16_t* dos_date, uint16_t* dos_time) {
  SystemTime st = FileTimeToSystemTime(ft);
  if (st.year < 1980) {
    // The third field is the weekday, so the day of the month is the 1 after the 0.
    st = SystemTime{1980, 1, 0, 1, 0, 0, 0, 0};
  } else if (st.year > 2107) {
    // The last moment the format holds: seven year bits reach 1980 + 127, and seconds go in steps
    // of two.
    st = SystemTime{2107, 12, 0, 31, 23, 59, 58, 0};
  }
  *dos_date = static_cast<uint16_t>(((st.year - 1980) << 9) | (st.month << 5) | st.day);
  *dos_time = static_cast<uint16_t>((st.hour << 11) | (st.minute << 5) | (st.second / 2));
}

bool InDosTimeRange(FileTime ft) {
  const SystemTime st = FileTimeToSystemTime(ft);
  return st.year >= 1980 && st.year <= 2107;
}

bool DosDateTimeToFileTime(uint16_t dos_date, uint16_t dos_time, FileTime* out) {
  // Both halves must be 0; a zero date with a nonzero time has month 0 and is refused below.
  if (dos_date == 0 && dos_time == 0) {
    *out = 0;
    return true;
  }
  SystemTime st;
  st.year = static_cast<uint16_t>(1980 + (dos_date >> 9));
  st.month = static_cast<uint16_t>((dos_date >> 5) & 0x0F);
  st.day = static_cast<uint16_t>(dos_date & 0x1F);
  st.hour = static_cast<uint16_t>(dos_time >> 11);
  st.minute = static_cast<uint16_t>((dos_time >> 5) & 0x3F);
  // Five bits reach 31, so up to 62 seconds can come out; 60 and 62 fail the range check.
  st.second = static_cast<uint16_t>((dos_time & 0x1F) * 2);
  return SystemTimeToFileTime(st, out);
}

FileTime UnixSecondsToFileTime(int64_t seconds, uint32_t nanoseconds) {
  return static_cast<FileTime>(seconds * static_cast<int64_t>(kFileTimeTicksPerSecond) +
                               static_cast<int64_t>(kUnixEpochFileTime)) +
         nanoseconds / 100;
}

int64_t FileTimeToUnixSeconds(FileTime ft, uint32_t* nanoseconds) {
  const int64_t rel = static_cast<int64_t>(ft) - static_cast<int64_t>(kUnixEpochFileTime);
  int64_t s = rel / static_cast<int64_t>(kFileTimeTicksPerSecond);
  int64_t r = rel % static_cast<int64_t>(kFileTimeTicksPerSecond);
  // Division truncates toward zero, so times before 1970 need a step down: half a second before
  // the epoch gives 0 and -5000000, corrected to -1 and 500000000 ns.
  if (r < 0) {
    r += kFileTimeTicksPerSecond;
    --s;
  }
  if (nanoseconds) *nanoseconds = static_cast<uint32_t>(r * 100);
  return s;
}

}  // namespace talvo
