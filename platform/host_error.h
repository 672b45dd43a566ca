#pragma once
// The one place where host errno values become the device's error codes.

#include "base/error_code.h"

namespace talvo::platform {

// Translates errno of a failed host call. `for_path` chooses 3 (path not found) over
// 2 (file not found) for ENOENT/ENOTDIR when a folder on the way was missing.
[[nodiscard]] ErrorCode ErrorFromErrno(int error_number, bool for_path = false);

}  // namespace talvo::platform
