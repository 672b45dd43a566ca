/*
 * Keeps one error code per thread, 0 until that thread sets one.
 */
#include "platform/thread/last_error.h"

namespace talvo::platform {
namespace {
thread_local ErrorCode t_last_error = 0;
}

ErrorCode GetLastError() { return t_last_error; }
void SetLastError(ErrorCode code) { t_last_error = code; }

}  // namespace talvo::platform
