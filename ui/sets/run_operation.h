#pragma once
// Runs one operation of a window in the progress window: `start` hands the operation to
// the driver (StartVerify, StartFullRestore, ...); when it started, the progress window
// shows it until the worker ends. The operation's results stay in the driver.
//
// Threading: the window thread.

#include <functional>

#include "base/error_code.h"

class QWidget;

namespace talvo {
class OperationDriver;
class Prompter;
}

namespace talvo::ui {

struct OperationOutcome {
  bool started = false;
  ErrorCode result = err::kOk;  // of the start when it failed, else of the operation
};

OperationOutcome RunInProgressWindow(OperationDriver* driver, const std::function<ErrorCode()>& start, QWidget* owner,
                                     int mode = 0);

// Before a restore the user started: enough battery for it, else "Low battery." through
// `prompter` and false (the restore is not started).
bool EnoughPowerToRestore(Prompter* prompter);

inline bool IsCancelCode(ErrorCode code) { return code == err::kAborted || code == err::kOperationAbortedByCall; }

}  // namespace talvo::ui
