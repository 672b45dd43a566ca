/*
 * Works out schedule slots by walking day by day from the weekday of a given moment. NextRunTime
 * does the search; IsDueNow and NextRunAfterRun call it with chosen moments, so they share one
 * notion of a slot. Nothing is stored, and kNoScheduledTime stands for no slot.
 */
#include "schedule/next_run_time.h"

#include "base/format.h"

namespace talvo {
namespace {

constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kTicksPerSecond = static_cast<int64_t>(kFileTimeTicksPerSecond);
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;

}  // namespace

bool IsScheduled(const ProjectRecord& record) {
  return (record.flags & (kProjectFlagScheduledUpdate | kProjectFlagScheduledFull)) != 0;
}

FileTime NextRunTime(const ProjectRecord& record, FileTime local) {
  if (!IsScheduled(record)) return kNoScheduledTime;
  const SystemTime t = FileTimeToSystemTime(local);
  // The computation works on the broken-down time, as the device hands it: milliseconds
  // are the finest unit.
  FileTime base = 0;
  if (!SystemTimeToFileTime(t, &base)) return kNoScheduledTime;
  const int64_t since_midnight =
      ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * kTicksPerSecond + t.milliseconds * kTicksPerMs;
  const int today = (t.day_of_week + 6) % 7;  // Monday 0 .. Sunday 6
  // The week is laid out twice, so that the walk can reach the same weekday next week: Monday only
  // (0x01) becomes 0x81, and on a Monday after the time has passed, bit 7 gives the slot seven
  // days on.
  const uint32_t mask = (record.schedule_days & 0x7F) | ((record.schedule_days & 0x7Fu) << 7);
  const bool every = (record.schedule_kind & kScheduleEvery) != 0;
  for (int d = today; d < 14; ++d) {
    if ((mask & (1u << d)) == 0) continue;
    // From `local` to the midnight that begins day d (negative for today).
    const int64_t midnight = (d - today) * kTicksPerDay - since_midnight;
    if (!every) {
      const int64_t candidate = midnight + static_cast<int64_t>(record.schedule_seconds % 86400) * kTicksPerSecond;
      if (candidate >= 0) return base + static_cast<FileTime>(candidate);
      continue;
    }
    const int64_t from = record.window_from;
    const int64_t to = record.window_to == 0 ? 1440 : record.window_to;
    if (from >= to) continue;
    const int64_t interval = static_cast<int64_t>(record.schedule_seconds) * kTicksPerSecond;
    // Slots count from the window's start each day and the end is excluded: 08:00 to 16:00 every 4
    // hours gives 08:00 and 12:00.
    for (int64_t slot = from * 60 * kTicksPerSecond; slot < to * 60 * kTicksPerSecond; slot += interval) {
      if (midnight + slot >= 0) return base + static_cast<FileTime>(midnight + slot);
      if (interval == 0) break;
    }
  }
  return kNoScheduledTime;
}

bool IsDueNow(const ProjectRecord& record, FileTime scheduled) {
  // The first test matters: an unscheduled record also yields kNoScheduledTime, and the two would
  // compare equal.
  return scheduled != kNoScheduledTime && NextRunTime(record, scheduled) == scheduled;
}

FileTime NextRunAfterRun(const ProjectRecord& record, FileTime run_start, FileTime scheduled) {
  if (scheduled == kNoScheduledTime) return NextRunTime(record, run_start);
  // One second past the alarm keeps the alarm's own slot from being found again.
  const FileTime after_alarm = scheduled + kFileTimeTicksPerSecond;
  FileTime next = NextRunTime(record, after_alarm);
  if (run_start <= after_alarm || next > run_start) return next;
  // Every 2 hours, alarm 08:00, run begun 13:00: `next` moves from 10:00 to 12:00, and as 14:00 is
  // later than the start, 12:00 is returned.
  for (;;) {
    const FileTime later = NextRunTime(record, next + kFileTimeTicksPerSecond);
    if (later > run_start) return next;
    next = later;
  }
}

std::u16string FormatAlarmTime(FileTime local) {
  const SystemTime t = FileTimeToSystemTime(local);
  return Format(u"%d.%d.%02d %d:%02d:%02d", t.day, t.month, t.year % 100, t.hour, t.minute, t.second);
}

}  // namespace talvo
