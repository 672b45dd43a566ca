#pragma once
// Dates and times as the user's locale shows them by default. The device's only locale
// is English (United States): short dates "M/d/yy", times "h:mm:ss tt".
//
// Pure functions; thread-safe.

#include <string>

#include "base/filetime.h"

namespace talvo {

std::u16string UserShortDate(FileTime local_time);  // "3/7/26"
std::u16string UserTime(FileTime local_time);       // "9:05:02 AM"
// Without seconds: "9:05 AM".
std::u16string UserShortTime(FileTime local_time);

// When a backup was or will be, as the main page and the Today screen show it: "Today ",
// "Tomorrow ", "Yesterday " or the weekday and a blank ("Monday "), then the short date, a
// blank and the time without seconds ("Today 3/7/26 9:05 AM"); "Never" for all ones.
// Days are whole days since 1601 of the local times.
std::u16string FormatBackupDay(FileTime local_time, FileTime local_now);

}  // namespace talvo
