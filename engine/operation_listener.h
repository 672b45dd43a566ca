#pragma once
// How whoever started an operation learns that it has ended: the worker calls the
// listener once, after the operation's last step, with the operation's result. A window
// posts the result to its own thread; a command-line front end waits on a queue.
//
// Threading: OnOperationCompleted runs on the operation's worker thread; implementations
// hand the result to their own thread themselves.

#include "base/error_code.h"

namespace talvo {

class OperationListener {
 public:
  virtual ~OperationListener() = default;
  virtual void OnOperationCompleted(ErrorCode result) = 0;
};

}  // namespace talvo
