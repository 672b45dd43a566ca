#pragma once
// Stopping the running applications before a backup or restore touches what they hold
// open. This program cannot stop applications yet: the step reports that plainly and the
// operation goes on without it.
//
// Threading: the operation's worker thread.

#include "base/error_code.h"

namespace talvo {

class ProgressDisplay;

// 0 when every step ran; the cancel code of `progress` when the user cancelled; another
// error when the applications could not be stopped (50 while the program cannot stop
// them), after which the caller goes on.
[[nodiscard]] ErrorCode StopApps(ProgressDisplay* progress);

}  // namespace talvo
