#pragma once
// The scheduled run: every project that is due at the alarm's time is backed up, one after
// the other, without a user; failures go to the project's log and a bubble; the alarm is
// set again for the next run (or the one missed slot); the device is reset, turned off or
// left as the options and the run ask.
//
// The windows (the progress window of each backup) and the device's power and reset are
// the host's; this side holds the rules.
//
// Threading: the window thread, which blocks in the host's RunBackup while the worker of
// each backup runs.

#include <string_view>

#include "base/error_code.h"
#include "base/filetime.h"
#include "schedule/start_request.h"

namespace talvo {

class Project;

// What a scheduled run needs of the program's windows and of the device.
class ScheduledRunHost {
 public:
  virtual ~ScheduledRunHost() = default;
  // The battery test without a window at the threshold MinSchedulerPower; a low battery
  // is told to the user by the test itself (one bubble).
  virtual bool HasEnoughPower() = 0;
  // Keeps the device fully awake for the run.
  virtual void KeepPowerOn() = 0;
  // Runs the project's scheduled backup in a progress window until it ends; its result
  // (0, an error, 12000 for "Cancel", 0x20000070 for an incoming call); *apps_stopped
  // when the backup stopped applications, so that the device must be reset.
  virtual ErrorCode RunBackup(Project& project, bool* apps_stopped) = 0;
  // The device-state steps at the end.
  virtual void RegisterPinRestore() = 0;
  virtual void RegisterTurnOffAtStartup(std::u16string_view launcher_path) = 0;
  virtual void SoftReset() = 0;
  virtual void ResetWithNotice() = 0;
  // Turns the device off 5 s from now.
  virtual void TurnOffSoon() = 0;
};

// What the run did, for its caller and for tests.
struct ScheduledRunOutcome {
  FileTime run_start = 0;
  FileTime next = kNoScheduledTime;  // the alarm set (or that would be set)
  ErrorCode result = err::kOk;       // of the last project that ran or failed to load
  int backups_run = 0;
  bool need_reset = false;
  bool cancelled = false;
};

// Runs the backups due at request.scheduledTime. `normal_view`: the program was open
// before (it is only refreshed afterwards); otherwise it was started for this run, and a
// turn-off comes when it has closed.
ScheduledRunOutcome RunScheduledBackups(const StartRequest& request, bool normal_view, ScheduledRunHost& host);

}  // namespace talvo
