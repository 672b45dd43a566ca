/*
 * Splits a local file time into calendar fields and prints them in US form; the label for a
 * backup's day comes from comparing whole-day numbers, followed by the same short date and time.
 */
#include "engine/user_time_format.h"

#include "base/format.h"

namespace talvo {
namespace {

// Midnight and noon both print as 12: hour 0 gives 12 AM, 12 gives 12 PM, 13 gives 1 PM.
unsigned Hour12(unsigned hour) { return hour % 12 == 0 ? 12 : hour % 12; }
const char16_t* Meridiem(unsigned hour) { return hour < 12 ? u"AM" : u"PM"; }

}  // namespace

std::u16string UserShortDate(FileTime local_time) {
  const SystemTime t = FileTimeToSystemTime(local_time);
  return Format(u"%u/%u/%02u", t.month, t.day, t.year % 100);
}

std::u16string UserTime(FileTime local_time) {
  const SystemTime t = FileTimeToSystemTime(local_time);
  return Format(u"%u:%02u:%02u %s", Hour12(t.hour), t.minute, t.second, Meridiem(t.hour));
}

std::u16string UserShortTime(FileTime local_time) {
  const SystemTime t = FileTimeToSystemTime(local_time);
  return Format(u"%u:%02u %s", Hour12(t.hour), t.minute, Meridiem(t.hour));
}

std::u16string FormatBackupDay(FileTime local_time, FileTime local_now) {
  if (local_time == ~FileTime{0}) return u"Never";
  constexpr FileTime kDay = 864000000000ULL;
  // Division drops the time of day, so 23:59 and 0:01 two minutes later are one day apart. The
  // comparisons add 1 rather than subtract, as these numbers are unsigned.
  const FileTime day = local_time / kDay, today = local_now / kDay;
  std::u16string text;
  if (day == today) {
    text = u"Today ";
  } else if (day == today + 1) {
    text = u"Tomorrow ";
  } else if (day + 1 == today) {
    text = u"Yesterday ";
  } else {
    static constexpr const char16_t* kWeekdays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                                    u"Thursday", u"Friday", u"Saturday"};
    text = Format(u"%s ", kWeekdays[FileTimeToSystemTime(local_time).day_of_week % 7]);
  }
  return text + UserShortDate(local_time) + u" " + UserShortTime(local_time);
}

}  // namespace talvo
