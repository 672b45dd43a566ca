// The alarm functions until the schedule is part of the program: they record what they
// were asked in the trace log and set no alarm.
#include "schedule/alarms.h"

#include "core/trace_log.h"

namespace talvo {

ErrorCode Reschedule() {
  TraceLog::log(0, u"Reschedule: no alarms on this build\n");
  return err::kOk;
}

ErrorCode SetAlarmIn(uint64_t delay, FileTime scheduled_time) {
  TraceLog::log(0, u"SetAlarmIn %I64u for %I64x: no alarms on this build\n", delay, scheduled_time);
  return err::kOk;
}

ErrorCode ClearAlarms() {
  TraceLog::log(1, u"ClearAlarms: no alarms on this build\n");
  return err::kOk;
}

ErrorCode ScheduleAll(FileTime local_now) {
  TraceLog::log(1, u"ScheduleAll %I64x: no alarms on this build\n", local_now);
  return err::kOk;
}

bool NextRunTime(const Project&, FileTime, FileTime*) { return false; }

}  // namespace talvo
