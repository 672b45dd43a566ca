#pragma once
// The program's alarm with the device's notification service: exactly one entry, at the
// earliest next run over all projects, that starts the launcher, which starts the program
// with the alarm's scheduled time. Setting an alarm also publishes its time for the Today
// item. Every entry whose program is the launcher counts as the program's own, so each
// SetAlarm replaces the alarms of any earlier instance.
//
// Threading: the window thread (or the start-up or command-line thread before it).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "base/filetime.h"

namespace talvo {

// Postponements that callers ask for, in 100-ns units.
inline constexpr uint64_t kAlarmDelay120s = 1200000000ULL;
inline constexpr uint64_t kAlarmDelay60s = 600000000ULL;
inline constexpr uint64_t kAlarmDelay30s = 300000000ULL;

// The alarm entry's arguments: the program's path in double quotes, a blank, and the 16
// hexadecimal digits of `scheduled`.
std::u16string AlarmArguments(std::u16string_view program_path, FileTime scheduled);

// Removes the program's alarms and, unless `alarm` is kNoScheduledTime, registers one at
// `alarm` (local) that carries `scheduled`; writes the launcher when it is missing (a
// launcher that cannot be written takes the new alarm away again); publishes the next
// time for the Today item; flushes the notification database. 0 or the first error.
ErrorCode SetAlarm(FileTime alarm, FileTime scheduled);
// SetAlarm(local now + `delay`, `scheduled`).
ErrorCode SetAlarmIn(uint64_t delay, FileTime scheduled);
// Removes the program's alarms.
ErrorCode ClearAlarms();
// Sets the alarm at the earliest next run after `local_now` of the projects in `folders`
// ("" for the default project), logging each project's next run when there are several;
// a project that cannot be loaded is logged and skipped. The result of SetAlarm.
ErrorCode ScheduleAll(const std::vector<std::u16string>& folders, FileTime local_now);
// The same over the project list.
ErrorCode ScheduleAll(FileTime local_now);
// Clears the alarm and, when the option AllowSchedule is set, schedules all projects.
ErrorCode Reschedule();

}  // namespace talvo
