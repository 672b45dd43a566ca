#pragma once
// What the program needs of the device's processes and state: the running instance of
// the program (found by its main window class), the hand-off of a start request to it,
// the mutex that keeps scheduled runs apart, and the device-state commands (busy test,
// turn-off, the SIM PIN, soft reset).
//
// Threading: the start-up thread.

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error_code.h"
#include "platform/sync/named_mutex.h"
#include "schedule/start_request.h"

namespace talvo {

// A running instance of the program, found by its main window.
class RunningInstance {
 public:
  virtual ~RunningInstance() = default;
  // SetForegroundWindow.
  virtual void BringToFront() = 0;
  // Sends the request (WM_COPYDATA, 24 bytes) and waits until the instance has handled it.
  virtual ErrorCode SendStartRequest(const StartRequest& request) = 0;
};

// The instance whose main window has the program's class and still exists, or null.
std::unique_ptr<RunningInstance> FindRunningInstance();

// What a window receives when another instance brings it to the front: WM_ACTIVATE with
// WA_ACTIVE.
inline constexpr uint32_t kWmActivate = 0x0006;
inline constexpr uint64_t kWaActive = 1;

// The named mutex of scheduled runs, held from the single-instance check to the end.
class ScheduledRunMutex {
 public:
  ~ScheduledRunMutex() { Release(); }
  // Creates it initially owned and waits 10 ms for it; logs "MutexLocked" or why not.
  bool Take();
  // Logs "MutexUnlocked" when it was held.
  void Release();
  bool held() const { return mutex_ != nullptr; }

 private:
  std::unique_ptr<platform::NamedMutex> mutex_;  // non-null while held
};

// Device state.
bool IsDeviceBusy();
void HandleTurnOffCommand();
void HandleRestorePinCommand();
void TurnOffDevice();
void SoftReset();

}  // namespace talvo
