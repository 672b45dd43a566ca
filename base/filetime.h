#pragma once
// FILETIME values (100-ns units since 1 January 1601) and their calendar fields, as the
// device keeps them. Times are local unless a caller says otherwise; these helpers never
// convert between time zones (the device clock does that).

#include <cstdint>

namespace talvo {

using FileTime = uint64_t;

inline constexpr FileTime kFileTimeTicksPerSecond = 10000000ULL;
// FILETIME of the Unix epoch, 1 January 1970.
inline constexpr FileTime kUnixEpochFileTime = 116444736000000000ULL;

struct SystemTime {
  uint16_t year = 1601;
  uint16_t month = 1;       // 1-12
  uint16_t day_of_week = 1; // 0 = Sunday
  uint16_t day = 1;         // 1-31
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

SystemTime FileTimeToSystemTime(FileTime ft);
// False (and *out untouched) when a field is out of range.
bool SystemTimeToFileTime(const SystemTime& st, FileTime* out);

// DOS date and time as ZIP entries carry them: date = (year-1980)<<9 | month<<5 | day,
// time = hour<<11 | minute<<5 | second/2. Years before 1980 clamp to 1980-01-01.
void FileTimeToDosDateTime(FileTime ft, uint16_t* dos_date, uint16_t* dos_time);
// Whether a DOS date-time keeps the time (to its two-second step): years 1980 to 2107.
bool InDosTimeRange(FileTime ft);
// A DOS date-time of 0 gives FILETIME 0; invalid fields give false.
bool DosDateTimeToFileTime(uint16_t dos_date, uint16_t dos_time, FileTime* out);

// Seconds since the Unix epoch <-> FILETIME (no time-zone change).
FileTime UnixSecondsToFileTime(int64_t seconds, uint32_t nanoseconds = 0);
int64_t FileTimeToUnixSeconds(FileTime ft, uint32_t* nanoseconds = nullptr);

}  // namespace talvo
