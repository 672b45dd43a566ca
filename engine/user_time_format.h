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

}  // namespace talvo
