// The next due moment of a schedule over a table of times and schedules: both kinds, the
// weekday mask's shapes, windows that end at 24:00, times exactly at a slot, and the turn
// of a day, a week and the year; the alarm after a run that started late.

#include <gtest/gtest.h>

#include "base/text.h"
#include "schedule/next_run_time.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

using talvo::testing::CalendarTime;

// One bit per weekday, Monday lowest and Sunday highest. The expected dates in the table rest on
// this order: with 2026-03-06 a Friday, a mask of kSat | kSun has to give 7 March.
constexpr uint8_t kMon = 0x01, kTue = 0x02, kWed = 0x04, kThu = 0x08, kFri = 0x10, kSat = 0x20, kSun = 0x40;
constexpr uint8_t kWeekdays = kMon | kTue | kWed | kThu | kFri;
constexpr uint8_t kAllDays = 0x7F;
// FileTime counts 100 ns ticks, so 10000 of them make a millisecond. This is the resolution the
// table pins: a slot plus kMs - 1 still counts as at the slot, a slot plus kMs is past it.
constexpr FileTime kMs = 10000;
constexpr FileTime kNone = kNoScheduledTime;

// Builds a schedule for one fixed time of day, held as seconds since midnight: At(11, 30, ...)
// stores 690 * 60 = 41400. Passing 0 as mode gives a record with valid days and time but no
// scheduling flag.
ProjectRecord At(int hour, int minute, uint8_t days, uint16_t mode = kProjectFlagScheduledUpdate) {
  ProjectRecord r;
  r.flags = mode;
  r.schedule_days = days;
  r.schedule_seconds = static_cast<uint32_t>((hour * 60 + minute) * 60);
  r.schedule_kind = 0;
  return r;
}

// Builds a repeating schedule. Here schedule_seconds is the interval, not a time of day, while the
// window bounds are minutes since midnight. Slots count from from_minutes and to_minutes is
// exclusive: Every(3, 480, 1020, ...) gives 8:00, 11:00 and 14:00, but not 17:00, which is minute
// 1020 itself. A to_minutes of 0 stands for 24:00.
ProjectRecord Every(int hours, int from_minutes, int to_minutes, uint8_t days) {
  ProjectRecord r;
  r.flags = kProjectFlagScheduledFull;
  r.schedule_days = days;
  r.schedule_seconds = static_cast<uint32_t>(hours * 3600);
  r.schedule_kind = kScheduleEvery;
  r.window_from = static_cast<uint16_t>(from_minutes);
  r.window_to = static_cast<uint16_t>(to_minutes);
  return r;
}

TEST(NextRunTimeTest, TableOfSchedulesAndTimes) {
  // Days and time are valid here, so only the missing flag can make the result kNone.
  ProjectRecord unscheduled = At(9, 0, kAllDays, 0);
  // With an interval of 0 there is no step to the next slot. The expected answer is the window's
  // start alone: at 9:30 the 9:00 slot has passed, so the next one is 9:00 tomorrow.
  ProjectRecord bad_interval = Every(0, 9 * 60, 18 * 60, kAllDays);
  ProjectRecord day_overflow = At(9, 0, kAllDays);
  // 32400 + 86400 = 118800 seconds, which modulo a day is 32400 again, so from Friday 10:00 the
  // next run is Saturday 9:00.
  day_overflow.schedule_seconds += 86400;  // a damaged value: the time of day still counts
  const FileTime fri_10 = CalendarTime(2026, 3, 6, 10, 0);
  const struct {
    const char* name;
    ProjectRecord record;
    FileTime now;
    FileTime expected;
  } cases[] = {
      // Kind At and the weekday mask.
      {"weekdays, Friday after the time: Monday", At(9, 0, kWeekdays), fri_10, CalendarTime(2026, 3, 9, 9, 0)},
      {"weekdays, Friday before the time: today", At(11, 30, kWeekdays), fri_10, CalendarTime(2026, 3, 6, 11, 30)},
      {"exactly at the time: that moment", At(10, 0, kAllDays), fri_10, fri_10},
      {"one millisecond after: the next day", At(10, 0, kAllDays), fri_10 + kMs, CalendarTime(2026, 3, 7, 10, 0)},
      {"below a millisecond counts as at", At(10, 0, kAllDays), fri_10 + kMs - 1, fri_10},
      {"weekend only, from Friday: Saturday", At(8, 0, kSat | kSun), fri_10, CalendarTime(2026, 3, 7, 8, 0)},
      {"Sunday only, from Monday: six days on", At(8, 0, kSun), CalendarTime(2026, 3, 9, 7, 0),
       CalendarTime(2026, 3, 15, 8, 0)},
      {"Monday only, from Sunday evening: the week turns", At(8, 0, kMon), CalendarTime(2026, 3, 8, 20, 0),
       CalendarTime(2026, 3, 9, 8, 0)},
      {"Monday only, Monday after the time: a week later", At(8, 0, kMon), CalendarTime(2026, 3, 9, 8, 0, 1),
       CalendarTime(2026, 3, 16, 8, 0)},
      {"Mo We Fr, from Saturday: Monday", At(6, 15, kMon | kWed | kFri), CalendarTime(2026, 3, 7, 6, 15),
       CalendarTime(2026, 3, 9, 6, 15)},
      {"Tu Th, Thursday after: Tuesday", At(6, 15, kTue | kThu), CalendarTime(2026, 3, 5, 23, 0),
       CalendarTime(2026, 3, 10, 6, 15)},
      {"the only day is today, still ahead", At(23, 59, kFri), fri_10, CalendarTime(2026, 3, 6, 23, 59)},
      {"no weekday: never", At(9, 0, 0), fri_10, kNone},
      {"mode None: never", unscheduled, fri_10, kNone},
      {"the year turns", At(0, 15, kAllDays), CalendarTime(2026, 12, 31, 23, 30), CalendarTime(2027, 1, 1, 0, 15)},
      {"a leap day", At(1, 0, kAllDays), CalendarTime(2028, 2, 28, 23, 0), CalendarTime(2028, 2, 29, 1, 0)},
      {"midnight exactly", At(0, 0, kAllDays), CalendarTime(2026, 3, 7, 0, 0), CalendarTime(2026, 3, 7, 0, 0)},
      {"seconds beyond a day: modulo", day_overflow, fri_10, CalendarTime(2026, 3, 7, 9, 0)},
      // Kind Every and its window.
      {"every 3h 8-17 before the window", Every(3, 480, 1020, kAllDays), CalendarTime(2026, 3, 6, 7, 0),
       CalendarTime(2026, 3, 6, 8, 0)},
      {"every 3h 8-17 exactly at 11:00", Every(3, 480, 1020, kAllDays), CalendarTime(2026, 3, 6, 11, 0),
       CalendarTime(2026, 3, 6, 11, 0)},
      {"every 3h 8-17 between slots", Every(3, 480, 1020, kAllDays), CalendarTime(2026, 3, 6, 11, 0, 1),
       CalendarTime(2026, 3, 6, 14, 0)},
      {"every 3h 8-17 after the last slot", Every(3, 480, 1020, kAllDays), CalendarTime(2026, 3, 6, 14, 0, 1),
       CalendarTime(2026, 3, 7, 8, 0)},
      {"every 3h 8-17: 17:00 is no slot", Every(3, 480, 1020, kAllDays), CalendarTime(2026, 3, 6, 16, 59),
       CalendarTime(2026, 3, 7, 8, 0)},
      {"every 1h 8-17: 16:00 is the last slot", Every(1, 480, 1020, kAllDays), CalendarTime(2026, 3, 6, 15, 30),
       CalendarTime(2026, 3, 6, 16, 0)},
      {"every 1h 8-17: 17:00 is past the window", Every(1, 480, 1020, kAllDays), CalendarTime(2026, 3, 6, 16, 30),
       CalendarTime(2026, 3, 7, 8, 0)},
      {"window ending at 0 means 24:00", Every(1, 22 * 60, 0, kAllDays), CalendarTime(2026, 3, 6, 22, 59),
       CalendarTime(2026, 3, 6, 23, 0)},
      {"window ending at 0, after the last slot", Every(1, 22 * 60, 0, kAllDays), CalendarTime(2026, 3, 6, 23, 30),
       CalendarTime(2026, 3, 7, 22, 0)},
      {"every 12h all day, from noon on", Every(12, 0, 0, kAllDays), CalendarTime(2026, 3, 6, 12, 0, 1),
       CalendarTime(2026, 3, 7, 0, 0)},
      {"every 2h all day, the year turns", Every(2, 0, 0, kAllDays), CalendarTime(2026, 12, 31, 23, 0),
       CalendarTime(2027, 1, 1, 0, 0)},
      {"from equal to to: never", Every(1, 540, 540, kAllDays), fri_10, kNone},
      {"from after to: never", Every(1, 600, 540, kAllDays), fri_10, kNone},
      {"every on weekdays, Friday evening: Monday", Every(4, 360, 1200, kWeekdays), CalendarTime(2026, 3, 6, 19, 0),
       CalendarTime(2026, 3, 9, 6, 0)},
      {"every, Sunday only, the week turns", Every(6, 0, 0, kSun), CalendarTime(2026, 3, 8, 18, 0, 1),
       CalendarTime(2026, 3, 15, 0, 0)},
      {"interval 0 from a damaged file: the first slot only", bad_interval, CalendarTime(2026, 3, 6, 9, 30),
       CalendarTime(2026, 3, 7, 9, 0)},
  };
  for (const auto& c : cases) {
    // The streamed text is built only when the comparison fails. It names the row and shows the
    // result as a readable date, since raw tick counts say little.
    EXPECT_EQ(NextRunTime(c.record, c.now), c.expected)
        << c.name << ": got " << ToUtf8(FormatAlarmTime(NextRunTime(c.record, c.now)));
  }
}

// NextRunAfterRun takes the moment the run began and the slot it was started for. A slot that
// passed in between is returned even though it lies in the past, so several missed slots lead to
// one catch-up run: from 8:00 to 10:30 both 9:00 and 10:00 passed, and only 10:00 comes back. The
// slot the run was started for never counts as missed, so a start 12 s late gives 9:00, not 8:00
// again.
TEST(NextRunTimeTest, DueNowAndTheAlarmAfterARun) {
  const ProjectRecord hourly = Every(1, 0, 0, kAllDays);
  const FileTime eight = CalendarTime(2026, 3, 6, 8, 0);
  EXPECT_TRUE(IsDueNow(hourly, eight));
  EXPECT_FALSE(IsDueNow(hourly, eight + kMs));
  // The value for "no time" must not count as a due moment, even with a schedule that covers every
  // day.
  EXPECT_FALSE(IsDueNow(hourly, kNone));
  const struct {
    const char* name;
    FileTime run_start;
    FileTime expected;
  } cases[] = {
      {"the run starts at its time", eight, CalendarTime(2026, 3, 6, 9, 0)},
      {"the run starts 12 s late", CalendarTime(2026, 3, 6, 8, 0, 12), CalendarTime(2026, 3, 6, 9, 0)},
      {"postponed to 10:30: the latest passed slot", CalendarTime(2026, 3, 6, 10, 30), CalendarTime(2026, 3, 6, 10, 0)},
      {"postponed to exactly 10:00", CalendarTime(2026, 3, 6, 10, 0), CalendarTime(2026, 3, 6, 10, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextRunAfterRun(hourly, c.run_start, eight), c.expected)
        << c.name << ": got " << ToUtf8(FormatAlarmTime(NextRunAfterRun(hourly, c.run_start, eight)));
  }
  // A daily run that starts an hour late: the next day's slot.
  EXPECT_EQ(NextRunAfterRun(At(8, 0, kAllDays), CalendarTime(2026, 3, 6, 9, 0), eight), CalendarTime(2026, 3, 7, 8, 0));
  // The time of day matches exactly, yet without a weekday there is no later slot to arm.
  EXPECT_EQ(NextRunAfterRun(At(8, 0, 0), eight, eight), kNone);
}

TEST(NextRunTimeTest, AlarmTimesAsTheTraceShowsThem) {
  // Day, month and hour carry no leading zero; minutes and seconds have two digits.
  EXPECT_EQ(FormatAlarmTime(CalendarTime(2026, 3, 7, 9, 5, 2)), u"7.3.26 9:05:02");
  // The year keeps two digits, so 2009 shows as 09, and the hour runs on the 24-hour clock.
  EXPECT_EQ(FormatAlarmTime(CalendarTime(2009, 12, 31, 23, 0, 0)), u"31.12.09 23:00:00");
}

}  // namespace
}  // namespace talvo
