// The windows of a scheduled backup: the countdown that lets the user decide, and the
// progress window of each due project's backup.
#include "ui/main/scheduled_run_link.h"


#include "core/options.h"
#include "device/device_checks.h"
#include "device/device_reset.h"
#include "device/program_location.h"
#include "device/sim_pin.h"
#include "core/trace_log.h"
#include "engine/backup_start.h"
#include "engine/operation_driver.h"
#include "platform/device.h"
#include "platform/power/power_service.h"
#include "schedule/alarms.h"
#include "schedule/notice_bubbles.h"
#include "schedule/scheduled_run.h"
#include "ui/framework/window_prompter.h"
#include "ui/main/countdown_window.h"
#include "ui/main/main_frame.h"
#include "ui/main/progress_window.h"

namespace talvo::ui {
namespace {

class WindowRunHost final : public ScheduledRunHost {
 public:
  explicit WindowRunHost(QWidget* owner) : owner_(owner) {}

  bool HasEnoughPower() override {
    NoticeBubble bubble;
    return talvo::HasEnoughPower(device_, nullptr, GlobalOptions().MinSchedulerPower, &bubble);
  }
  void KeepPowerOn() override {
    (void)device_.power().SetSystemPowerState(u"", platform::kPowerStateOn);
  }
  ErrorCode RunBackup(Project& project, bool* apps_stopped) override {
    OperationDriver driver(&project);
    ErrorCode result = StartAutoBackup(&driver);
    if (result == err::kOk) {
      // A scheduled run opens with both bars; "Show abort button" unchecked removes Cancel.
      ProgressWindow window(&driver, kProgressShowAll, GlobalOptions().NoAbort == 0, owner_);
      result = window.Run();
    }
    if (const Operation* operation = driver.operation()) *apps_stopped = operation->apps_stopped;
    return result;
  }
  void RegisterPinRestore() override { (void)talvo::RegisterPinRestore(device_, GlobalOptions()); }
  void RegisterTurnOffAtStartup(std::u16string_view launcher) override {
    (void)talvo::RegisterTurnOffAtStartup(device_, launcher, RunningProgramPath(device_));
  }
  void SoftReset() override { (void)talvo::SoftReset(device_); }
  void ResetWithNotice() override {
    WindowPrompter prompter(owner_);
    (void)talvo::ResetWithNotice(device_, &prompter, false);
  }
  void TurnOffSoon() override { talvo::TurnOffDevice(device_, false); }

 private:
  QWidget* owner_;
  platform::Device& device_ = *platform::CurrentDevice();
};

}  // namespace

// Returns true when the backup may start now. On false the next step has already been arranged
// here, either the delay alarm or a new schedule, and the caller just has to drop the request.
bool DecideCountdown(StartRequest* request, QWidget* parent) {
  request->reserved16 = 0;
  // With the NoCountdown option no window appears and this default lets the backup go ahead.
  int choice = kCountdownGo;
  if (GlobalOptions().NoCountdown == 0) {
    CountdownWindow countdown(parent);
    choice = countdown.DoModal();
  }
  if (choice == kCountdownGo) {
    request->countdownPassed = 1;
    return true;
  }
  // Waiting passes the original scheduledTime on with the alarm, not the current time. Every
  // result other than go and wait counts as a cancel.
  if (choice == kCountdownWait) {
    TraceLog::log(0, u"User: Wait 2 min\n");
    (void)SetAlarmIn(kAlarmDelay120s, request->scheduledTime);
  } else {
    TraceLog::log(0, u"User: Cancel backup\n");
    (void)Reschedule();
  }
  return false;
}

void RunScheduledBackups(const StartRequest& request, MainFrame* owner, bool normal_view) {
  // The host lives on the stack, so it serves for the length of this call.
  WindowRunHost host(owner);
  (void)talvo::RunScheduledBackups(request, normal_view, host);
}

}  // namespace talvo::ui
