#pragma once
// The program's alarm with the device's notification service: the next scheduled backup
// over all projects, and postponements of a scheduled start.
//
// Threading: the window thread (or the start-up thread before it).

#include <cstdint>

#include "base/error_code.h"
#include "base/filetime.h"

namespace talvo {

class Project;

// Clears the program's alarm and, when the option AllowSchedule is set, sets one for the
// earliest next run over all projects.
ErrorCode Reschedule();
// Replaces any alarm of the program with one at now + `delay` (100-ns units) that
// carries `scheduled_time` on the command line.
ErrorCode SetAlarmIn(uint64_t delay, FileTime scheduled_time);
// Clears the program's alarm.
ErrorCode ClearAlarms();
// Sets the alarm for the earliest next run of all projects after `local_now`.
ErrorCode ScheduleAll(FileTime local_now);
// The next run of `project` after `local_now`; false when the project is not scheduled.
bool NextRunTime(const Project& project, FileTime local_now, FileTime* next);

}  // namespace talvo
