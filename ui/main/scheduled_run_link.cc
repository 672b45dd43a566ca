// Until scheduled runs are part of the program, a scheduled start passes its countdown at
// once and backs up nothing; both say so in the trace log.
#include "ui/main/scheduled_run_link.h"

#include "core/trace_log.h"

namespace talvo::ui {

bool DecideCountdown(StartRequest* request, QWidget*) {
  request->reserved16 = 0;
  request->countdownPassed = 1;
  return true;
}

void RunScheduledBackups(const StartRequest& request, MainFrame*, bool normal_view) {
  TraceLog::logStamped(0, nullptr, u"AutoBackup...");
  TraceLog::log(0, u"Scheduled run for %I64x (%s): not available on this build\n", request.scheduledTime,
                normal_view ? u"open program" : u"started for the run");
}

}  // namespace talvo::ui
