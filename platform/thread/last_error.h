#pragma once
// The calling thread's last platform error, as the device keeps one per thread. Failing
// platform calls set it to the code they return; callers that are told to report "the
// platform's last error" read it here.

#include "base/error_code.h"

namespace talvo::platform {

[[nodiscard]] ErrorCode GetLastError();
void SetLastError(ErrorCode code);

// Sets the last error when `code` is a failure and passes the code on.
[[nodiscard]] inline ErrorCode Fail(ErrorCode code) {
  if (code != 0) SetLastError(code);
  return code;
}

}  // namespace talvo::platform
