#pragma once
// Stopping the running applications before a backup or restore touches what they hold
// open: the device's StopApps on the operation's progress display, with the exceptions
// file beside the running program.
//
// Threading: the operation's worker thread.

#include "base/error_code.h"

namespace talvo {

class ProgressDisplay;

// 0 when every step ran; the cancel code of `progress` when the user cancelled while
// windows were being closed; the process table's error when it could not be read, after
// which the caller goes on.
[[nodiscard]] ErrorCode StopApps(ProgressDisplay* progress);

}  // namespace talvo
