/*
 * Starts an operation and, if that succeeds, blocks in the progress window until it ends; also
 * checks the battery before a restore.
 */
#include "ui/sets/run_operation.h"

#include "core/options.h"
#include "device/device_checks.h"
#include "engine/operation_driver.h"
#include "platform/device.h"
#include "ui/main/progress_window.h"

namespace talvo::ui {

OperationOutcome RunInProgressWindow(OperationDriver* driver, const std::function<ErrorCode()>& start, QWidget* owner,
                                     int mode) {
  OperationOutcome outcome;
  outcome.result = start();
  // `started` stays false here, which tells callers not to read an operation's results from the
  // driver.
  if (outcome.result != err::kOk) return outcome;
  outcome.started = true;
  ProgressWindow window(driver, mode, true, owner);
  outcome.result = window.Run();
  return outcome;
}

bool EnoughPowerToRestore(Prompter* prompter) {
  return HasEnoughPower(*platform::CurrentDevice(), prompter, GlobalOptions().MinSchedulerPower, nullptr);
}

}  // namespace talvo::ui
