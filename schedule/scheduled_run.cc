/*
 * Backs up the projects due at one alarm time, then settles the next alarm and the state the
 * device is left in. The loop loads the listed projects in turn, runs the due ones through the
 * host and folds each scheduled project's following slot into `out.next`. A cancel ends the loop
 * early; other failures let it go on. The alarm is set before any reset or turn-off.
 */
#include "schedule/scheduled_run.h"

#include <algorithm>

#include "base/format.h"
#include "core/options.h"
#include "core/trace_log.h"
#include "engine/operation_log.h"
#include "engine/user_notice.h"
#include "platform/device.h"
#include "project/backup_item.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "schedule/alarms.h"
#include "schedule/launcher_file.h"
#include "schedule/next_run_time.h"
#include "schedule/startup.h"

namespace talvo {
namespace {

// The device is not turned off when the next run is due within this time of the run's
// start (60 s).
constexpr uint64_t kTurnOffMargin = 600000000ULL;

bool IsUserOrCallCancel(ErrorCode code) { return code == err::kAborted || code == err::kOperationAbortedByCall; }

}  // namespace

ScheduledRunOutcome RunScheduledBackups(const StartRequest& request, bool normal_view, ScheduledRunHost& host) {
  platform::Device& device = *platform::CurrentDevice();
  ScheduledRunOutcome out;
  TraceLog::logStamped(0, nullptr, u"AutoBackup...");
  // Tested once for the whole run: without enough power, due projects are not backed up but still
  // get a kNoPower log entry and a next slot.
  const bool enough_power = host.HasEnoughPower();
  host.KeepPowerOn();
  out.run_start = device.clock().LocalNow();

  ProjectList& list = Projects();
  list.GetProjectList();
  TraceLog::log(1, u"%d projects found\n", static_cast<int>(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    Project project;
    const ErrorCode loaded = LoadProject(list.path(i), nullptr, &project);
    if (loaded != err::kOk) {
      NotifyUser(u"", Format(u"Failed to create project '%s'\nError: %u", list.name(i), loaded));
      out.result = loaded;
    } else if (IsScheduled(project.record)) {
      if (IsDueNow(project.record, request.scheduledTime)) {
        TraceLog::log(0, u"%s ScheduledNow\n", project.name());
        bool apps_stopped = false;
        if (enough_power) {
          out.result = host.RunBackup(project, &apps_stopped);
          ++out.backups_run;
        } else {
          out.result = err::kNoPower;
        }
        if (out.result != err::kOk) {
          // Beside any entry of the backup itself: the run's own, with no duration.
          (void)WriteOperationLog(project, ItemList(), device.clock().LocalNow(), 0, out.result);
        }
        if (apps_stopped) {
          TraceLog::log(0, u"Need reset\n");
          out.need_reset = true;
        }
      }
      // Scheduled projects that were not due count as well; the earliest slot wins, and
      // kNoScheduledTime, being the largest value, loses to any real time.
      out.next = std::min(out.next, NextRunAfterRun(project.record, out.run_start, request.scheduledTime));
    }
    if (IsUserOrCallCancel(out.result)) break;
  }

  if (request.countdownPassed) (void)SetAlarm(out.next, out.next);
  // A missed slot lies at or before the run's start and so also keeps the device on. With a start
  // at 09:00:00, a next run at 09:01:00 blocks the turn-off and one at 09:01:01 does not.
  const bool turn_off_allowed = out.next == kNoScheduledTime || out.next > out.run_start + kTurnOffMargin;
  out.cancelled = IsUserOrCallCancel(out.result);
  const bool turn_off = GlobalOptions().TurnOff != 0 && turn_off_allowed;
  if (out.need_reset) {
    host.RegisterPinRestore();
    if (!out.cancelled) {
      if (turn_off) {
        TraceLog::log(1, u"Turn off needed\n");
        // The turn-off has to come after the reset, so the launcher is put in place and registered
        // for startup first.
        const std::u16string launcher = LauncherPath();
        (void)ExtractLauncher(launcher);
        host.RegisterTurnOffAtStartup(launcher);
      }
      host.SoftReset();
    } else {
      TraceLog::log(0, u"Reset dialog\n");
      host.ResetWithNotice();
    }
  } else if (turn_off) {
    TraceLog::log(1, u"Turn app off\n");
    // When the program was started for this run, RunProgram does the turn-off: it reads the flag
    // after the windows have closed.
    if (!normal_view) {
      SetTurnOffOnExit(true);
    } else if (!out.cancelled) {
      host.TurnOffSoon();
    }
  }
  return out;
}

}  // namespace talvo
