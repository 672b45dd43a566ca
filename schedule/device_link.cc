// The program's view of the device's processes, windows and state; the device-state
// commands go to device/.
#include "schedule/device_link.h"

#include "core/trace_log.h"
#include "core/options.h"
#include "device/device_checks.h"
#include "device/device_reset.h"
#include "device/sim_pin.h"
#include "platform/device.h"
#include "platform/process/device_wait.h"
#include "platform/process/process_table.h"
#include "schedule/startup.h"

namespace talvo {
namespace {

// Holds only the window handle, not the process, so the window can vanish between the search and a
// call.
class DeviceInstance final : public RunningInstance {
 public:
  explicit DeviceInstance(uint32_t hwnd) : hwnd_(hwnd) {}

  void BringToFront() override {
    (void)platform::CurrentDevice()->processes().PostMessage(hwnd_, kWmActivate, kWaActive, 0);
  }

  ErrorCode SendStartRequest(const StartRequest& request) override {
    platform::WindowMessage message;
    message.message = platform::kWmCopyData;
    const auto bytes = StartRequestBytes(request);
    message.data.assign(bytes.begin(), bytes.end());
    platform::MessageReply reply;
    // Synchronous: the other instance answers once it has handled the request, its
    // countdown and its backups included.
    return platform::CurrentDevice()->processes().SendMessage(hwnd_, message, platform::kInfiniteWait, &reply);
  }

 private:
  uint32_t hwnd_;
};

}  // namespace

std::unique_ptr<RunningInstance> FindRunningInstance() {
  platform::ProcessTable& table = platform::CurrentDevice()->processes();
  const uint32_t hwnd = table.FindWindow(kMainWindowClass);
  // A handle can go stale between the two calls; such a window counts as no running instance.
  if (hwnd == 0 || !table.IsWindow(hwnd)) return nullptr;
  return std::make_unique<DeviceInstance>(hwnd);
}

// On each failure path mutex_ is reset, since held() and Release() take a non-null pointer to mean
// that the lock is owned.
bool ScheduledRunMutex::Take() {
  // A repeated call gives up the old lock first, so that Create does not replace a mutex still
  // held.
  Release();
  bool existed = false;
  // Asking for initial ownership has effect only when the mutex is new; with an existing one the
  // wait below decides, so existed is not consulted.
  const ErrorCode created =
      platform::NamedMutex::Create(*platform::CurrentDevice(), kScheduledRunMutexName, true, &mutex_, &existed);
  if (created != err::kOk) {
    TraceLog::logError(0, u"CantCreateMutex", created);
    mutex_.reset();
    return false;
  }
  // kAbandoned also grants ownership: the earlier owner ended without releasing the mutex. After
  // 10 ms the attempt is given up rather than queued behind another run.
  const platform::WaitResult result = mutex_->Wait(10);
  if (result != platform::WaitResult::kObject0 && result != platform::WaitResult::kAbandoned) {
    // The wait's result as the device reports it: WAIT_TIMEOUT or WAIT_FAILED.
    TraceLog::logError(0, u"CantLockMutex", result == platform::WaitResult::kTimeout ? 258u : 0xFFFFFFFFu);
    mutex_.reset();
    return false;
  }
  TraceLog::log(1, u"MutexLocked\n");
  return true;
}

// Does nothing when no lock is held, so the destructor may follow an explicit call and the log
// line appears once per lock.
void ScheduledRunMutex::Release() {
  if (mutex_ == nullptr) return;
  mutex_->Release();
  mutex_.reset();
  TraceLog::log(1, u"MutexUnlocked\n");
}

bool IsDeviceBusy() { return IsDeviceBusy(*platform::CurrentDevice()); }

void HandleTurnOffCommand() { HandleTurnOffCommand(*platform::CurrentDevice()); }

void HandleRestorePinCommand() { (void)HandleRestorePinCommand(*platform::CurrentDevice(), GlobalOptions()); }

void TurnOffDevice() { TurnOffDevice(*platform::CurrentDevice(), true); }

void SoftReset() { (void)SoftReset(*platform::CurrentDevice()); }  // a refusal is logged

}  // namespace talvo
