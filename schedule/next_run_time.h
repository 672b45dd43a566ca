#pragma once
// When a project's schedule is next due: the weekday mask, and either a time of day
// ("At") or an interval of whole hours inside a daily window ("Every"). Times are local
// FILETIMEs; a moment exactly at a slot counts as due.
//
// Plain computation; any thread.

#include <string>

#include "base/filetime.h"
#include "project/project.h"
#include "schedule/start_request.h"

namespace talvo {

// Whether the record asks for scheduled backups (mode "Update" or "Full Backup").
bool IsScheduled(const ProjectRecord& record);

// The first due moment at or after `local` (taken to the millisecond), or
// kNoScheduledTime when the project is not scheduled or no day of the week is selected.
// A stored interval of 0 (only a damaged file has one) gives the window's first slot
// only, so the walk over the day always ends.
FileTime NextRunTime(const ProjectRecord& record, FileTime local);

// Whether the alarm time `scheduled` is itself a slot of the schedule.
bool IsDueNow(const ProjectRecord& record, FileTime scheduled);

// The alarm to set after a run for the alarm `scheduled` that began at `run_start`: the
// next slot after the alarm, or, when slots passed before the run began, the latest of
// them, so that exactly one catch-up run follows at once.
FileTime NextRunAfterRun(const ProjectRecord& record, FileTime run_start, FileTime scheduled);

// "7.3.26 9:05:02": day, month, two-digit year, hour, minutes and seconds, as the trace
// log shows alarm times.
std::u16string FormatAlarmTime(FileTime local);

}  // namespace talvo
