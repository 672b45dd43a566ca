/*
 * Checks conversions between calendar fields, file times, Unix seconds and packed DOS dates,
 * mostly by converting there and back.
 */
#include "base/filetime.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(FileTimeTest, CalendarRoundTrip) {
  const SystemTime st{2026, 3, 0, 7, 9, 5, 2, 250};
  FileTime ft = 0;
  ASSERT_TRUE(SystemTimeToFileTime(st, &ft));
  const SystemTime back = FileTimeToSystemTime(ft);
  EXPECT_EQ(back.year, 2026);
  EXPECT_EQ(back.month, 3);
  EXPECT_EQ(back.day, 7);
  // The input gives 0 as its day of the week, so 6 has to come from the date itself.
  EXPECT_EQ(back.day_of_week, 6);  // a Saturday
  EXPECT_EQ(back.hour, 9);
  EXPECT_EQ(back.minute, 5);
  EXPECT_EQ(back.second, 2);
  EXPECT_EQ(back.milliseconds, 250);
  EXPECT_EQ(FileTimeToSystemTime(kUnixEpochFileTime).year, 1970);
  EXPECT_EQ(UnixSecondsToFileTime(0), kUnixEpochFileTime);
  // The extra 500 is less than a second and is dropped on the way back.
  EXPECT_EQ(FileTimeToUnixSeconds(UnixSecondsToFileTime(1700000000, 500)), 1700000000);
}

TEST(FileTimeTest, InvalidFieldsAreRefused) {
  FileTime ft = 123;
  EXPECT_FALSE(SystemTimeToFileTime(SystemTime{2025, 2, 0, 29, 0, 0, 0, 0}, &ft));
  EXPECT_TRUE(SystemTimeToFileTime(SystemTime{2024, 2, 0, 29, 0, 0, 0, 0}, &ft));
  EXPECT_FALSE(SystemTimeToFileTime(SystemTime{2024, 13, 0, 1, 0, 0, 0, 0}, &ft));
}

TEST(FileTimeTest, DosDateTime) {
  FileTime ft = 0;
  ASSERT_TRUE(SystemTimeToFileTime(SystemTime{2026, 3, 0, 7, 9, 5, 3, 0}, &ft));
  uint16_t date = 0, time = 0;
  FileTimeToDosDateTime(ft, &date, &time);
  EXPECT_EQ(date, ((2026 - 1980) << 9) | (3 << 5) | 7);
  // Seconds are stored halved: 3 / 2 gives 1, which reads back as 2.
  EXPECT_EQ(time, (9 << 11) | (5 << 5) | 1);
  FileTime back = 0;
  ASSERT_TRUE(DosDateTimeToFileTime(date, time, &back));
  EXPECT_EQ(back, ft - 1 * kFileTimeTicksPerSecond);  // two-second resolution
  // All zeros is accepted as file time 0, although its month is 0 too.
  ASSERT_TRUE(DosDateTimeToFileTime(0, 0, &back));
  EXPECT_EQ(back, 0u);
  EXPECT_FALSE(DosDateTimeToFileTime(0x0001, 0, &back));  // month 0
}

}  // namespace
}  // namespace talvo
