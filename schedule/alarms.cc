/*
 * Derives the next alarm time from the projects and keeps the launcher's entry in the notification
 * service in step with it. ScheduleAll takes the earliest of the projects' next run times and
 * hands it to SetAlarm, through which clearing, postponing and rescheduling pass as well. SetAlarm
 * deletes the old launcher entries before it registers a new one, then publishes the outcome and
 * flushes the service.
 */
#include "schedule/alarms.h"

#include "base/format.h"
#include "base/text.h"
#include "core/options.h"
#include "core/trace_log.h"
#include "device/program_location.h"
#include "platform/device.h"
#include "platform/notify/notification_service.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/today_state.h"
#include "schedule/launcher_file.h"
#include "schedule/next_run_time.h"
#include "schedule/start_request.h"

namespace talvo {
namespace {

// The longest program path the alarm carries.
constexpr size_t kMaxProgramPath = 258;

// Removes every entry of the launcher; the first error met (the others are still tried).
ErrorCode RemoveLauncherEntries(platform::NotificationService& service, const std::vector<uint32_t>& handles) {
  // A failed Get skips the Remove and is recorded like a failed Remove; entries of other programs
  // leave e at kOk and stay untouched.
  ErrorCode kept = err::kOk;
  for (uint32_t handle : handles) {
    platform::NotificationEntry entry;
    ErrorCode e = service.Get(handle, &entry);
    if (e == err::kOk && IsLauncherPath(entry.trigger.application)) e = service.Remove(handle);
    if (e != err::kOk && kept == err::kOk) kept = e;
  }
  return kept;
}

}  // namespace

// A path longer than 258 characters is cut without an error. The time is padded with zeros, so a
// scheduled value of 0x1F becomes 000000000000001F.
std::u16string AlarmArguments(std::u16string_view program_path, FileTime scheduled) {
  std::u16string arguments = u"\"";
  arguments += program_path.substr(0, kMaxProgramPath);
  arguments += u"\" ";
  arguments += Format(u"%016I64X", scheduled);
  return arguments;
}

ErrorCode SetAlarm(FileTime alarm, FileTime scheduled) {
  platform::Device& device = *platform::CurrentDevice();
  platform::NotificationService& service = device.notifications();
  std::vector<uint32_t> handles;
  if (ErrorCode e = service.Handles(&handles)) {
    TraceLog::logError(0, u"FailedToSetAlarm", e);
    return e;
  }
  const std::u16string launcher = LauncherPath();
  ErrorCode kept = RemoveLauncherEntries(service, handles);
  // Stays at no time unless both registration and extraction succeed, so the Today item gets a
  // time only for a completed alarm.
  FileTime published = kNoScheduledTime;
  if (alarm == kNoScheduledTime) {
    TraceLog::log(0, u"ClearingAlarm\n");
    if (kept != err::kOk) TraceLog::logError(0, u"CantSetAlarm", kept);
  } else if (kept != err::kOk) {
    // An old entry that could not be removed might still fire, so no second one is registered
    // beside it.
    TraceLog::logError(0, u"CantSetAlarm", kept);
  } else {
    uint32_t handle = 0;
    const std::u16string arguments = AlarmArguments(RunningProgramPath(device), scheduled);
    kept = service.Register(platform::TimeTrigger(alarm, launcher, arguments), {}, &handle);
    if (kept != err::kOk) {
      TraceLog::logError(0, u"CantSetAlarm", kept);
    } else if (ErrorCode extracted = ExtractLauncher(launcher); extracted != err::kOk) {
      (void)service.Remove(handle);
      TraceLog::logError(0, u"CantSetAlarm", extracted);
      kept = extracted;
    } else {
      TraceLog::log(0, u"NextAlarm: %s\n", FormatAlarmTime(alarm));
      published = alarm;
    }
  }
  UpdateTodayState(u"", 0, published, kTodayWriteNext);
  // The entry must survive a sudden loss of power.
  if (ErrorCode e = service.Flush(); e != err::kOk) TraceLog::logError(0, u"FlushNotifications", e);
  return kept;
}

// A postponed run keeps its original scheduled time in the arguments; only the trigger moves.
ErrorCode SetAlarmIn(uint64_t delay, FileTime scheduled) {
  return SetAlarm(platform::CurrentDevice()->clock().LocalNow() + delay, scheduled);
}

ErrorCode ClearAlarms() { return SetAlarm(kNoScheduledTime, kNoScheduledTime); }

ErrorCode ScheduleAll(const std::vector<std::u16string>& folders, FileTime local_now) {
  TraceLog::log(0, u"\n->BeginSchedule\n");
  FileTime earliest = kNoScheduledTime;
  for (const std::u16string& folder : folders) {
    Project project;
    if (ErrorCode e = LoadProject(folder, nullptr, &project)) {
      // This blank project serves only to produce a name for the log, since the load failed.
      Project named;
      named.folder = folder;
      named.is_default = folder.empty();
      TraceLog::logError(0, named.name(), e);
      continue;
    }
    const FileTime next = NextRunTime(project.record, local_now);
    if (next == kNoScheduledTime) continue;
    if (folders.size() > 1) TraceLog::log(0, u" %s = %s\n", project.name(), FormatAlarmTime(next));
    // The starting value kNoScheduledTime must compare greater than real times for this minimum to
    // work.
    if (next < earliest) earliest = next;
  }
  // With no run found, earliest is still kNoScheduledTime and this call just clears the old alarm.
  const ErrorCode result = SetAlarm(earliest, earliest);
  TraceLog::log(0, u"->EndSchedule\n");
  return result;
}

ErrorCode ScheduleAll(FileTime local_now) {
  ProjectList& list = Projects();
  std::vector<std::u16string> folders;
  for (size_t i = 0; i < list.size(); ++i) folders.push_back(list.path(i));
  return ScheduleAll(folders, local_now);
}

// The alarm goes first, so that clearing also happens when AllowSchedule is 0; otherwise the
// scheduling result replaces that of the clearing.
ErrorCode Reschedule() {
  ErrorCode result = ClearAlarms();
  if (GlobalOptions().AllowSchedule != 0) {
    Projects().GetProjectList();
    result = ScheduleAll(platform::CurrentDevice()->clock().LocalNow());
  }
  return result;
}

}  // namespace talvo
