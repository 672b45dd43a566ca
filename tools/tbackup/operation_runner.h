#pragma once
// Running a long operation of the engine the same way for every command: the worker is
// created with Ctrl-C kept away from it, runs with the command's progress display, and
// Ctrl-C asks it to stop between items (interrupts.h); the caller gets the result.
//
// Threading: the main thread, which waits for the worker.

#include <functional>

#include "base/error_code.h"

namespace talvo {
class OperationDriver;
class ProgressDisplay;
}  // namespace talvo

namespace talvo::cli {

// `start` creates the driver's worker, suspended (StartBackup, ...). When it fails its
// error is returned and *started is false; otherwise the operation's result.
ErrorCode RunOperation(OperationDriver* driver, ProgressDisplay* display, const std::function<ErrorCode()>& start,
                       bool* started);

}  // namespace talvo::cli
