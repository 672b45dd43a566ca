#include "engine/stop_applications.h"

#include "core/trace_log.h"
#include "engine/progress_display.h"

namespace talvo {

ErrorCode StopApps(ProgressDisplay* progress) {
  TraceLog::log(0, u"\n\n-- Stopping apps --\n\n");
  if (progress != nullptr) {
    if (const ErrorCode cancel = progress->CancelRequest()) return cancel;
  }
  TraceLog::logError(0, u"StopApps: stopping applications is not available", err::kNotSupported);
  TraceLog::log(0, u"\n-- EndStopApps --\n\n");
  return err::kNotSupported;
}

}  // namespace talvo
