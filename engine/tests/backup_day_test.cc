// The day form of a backup time on the main page: the day relative to today (also
// across the turn of a month and a year), a weekday otherwise, "Never" for none.
#include <gtest/gtest.h>

#include "base/text.h"
#include "engine/user_time_format.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

using talvo::testing::CalendarTime;

TEST(BackupDayTest, DaysAroundToday) {
  const FileTime now = CalendarTime(2026, 3, 1, 0, 10);  // a Sunday just after midnight
  const struct {
    FileTime time;
    const char16_t* text;
  } cases[] = {
      {CalendarTime(2026, 3, 1, 9, 5), u"Today 3/1/26 9:05 AM"},
      {CalendarTime(2026, 3, 2, 0, 0), u"Tomorrow 3/2/26 12:00 AM"},
      {CalendarTime(2026, 2, 28, 23, 59), u"Yesterday 2/28/26 11:59 PM"},
      {CalendarTime(2026, 2, 27, 13, 30), u"Friday 2/27/26 1:30 PM"},
      {CalendarTime(2026, 3, 4, 12, 0), u"Wednesday 3/4/26 12:00 PM"},
      {~FileTime{0}, u"Never"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatBackupDay(c.time, now), c.text) << ToUtf8(c.text);
  EXPECT_EQ(FormatBackupDay(CalendarTime(2026, 12, 31, 18, 0), CalendarTime(2027, 1, 1, 8, 0)),
            u"Yesterday 12/31/26 6:00 PM");
}

}  // namespace
}  // namespace talvo
