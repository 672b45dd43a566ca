// The program's view of the device's processes, windows and state. The device's process
// table and state services are not part of the emulated device yet: no other instance is
// ever found, the mutex is always free, and the device-state commands only log.
#include "schedule/device_link.h"

#include "core/trace_log.h"

namespace talvo {

std::unique_ptr<RunningInstance> FindRunningInstance() { return nullptr; }

bool ScheduledRunMutex::Take() {
  handle_ = std::make_shared<int>(0);
  TraceLog::log(1, u"MutexLocked\n");
  return true;
}

void ScheduledRunMutex::Release() {
  if (!handle_) return;
  handle_.reset();
  TraceLog::log(1, u"MutexUnlocked\n");
}

bool IsDeviceBusy() { return false; }

void HandleTurnOffCommand() { TraceLog::log(0, u"TurnOff: not available on this build\n"); }

void HandleRestorePinCommand() { TraceLog::log(0, u"RestorePIN: not available on this build\n"); }

void TurnOffDevice() { TraceLog::log(0, u"TurnOffDevice: not available on this build\n"); }

void SoftReset() { TraceLog::log(0, u"SoftReset: not available on this build\n"); }

}  // namespace talvo
