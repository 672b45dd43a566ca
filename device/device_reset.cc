/*
 * Restarts the device or turns it off. A reset flushes the registry roots and then asks for the
 * restart. A turn-off presses the power button, at once or from a timer thread held in one
 * process-wide object, so that a new request replaces the pending one. For a turn-off that has to
 * follow a reset, one function leaves a start-up shortcut and another, run through it, lets the
 * device's own suspend timeouts do the work.
 */
#include "device/device_reset.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/text.h"
#include "core/device_paths.h"
#include "core/options.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "device/sim_pin.h"
#include "platform/device.h"
#include "platform/power/device_restart.h"
#include "platform/power/power_service.h"
#include "platform/sync/named_mutex.h"

namespace talvo {
namespace {

// In seconds, written to both suspend timeouts. The 98000 ms wait in HandleTurnOffCommand is twice
// this, so the two must change together.
constexpr uint32_t kTurnOffTimeout = 49;

// Sends press and release as a pair, then holds the calling thread for 60 ms of device time. For a
// delayed turn-off that is the timer thread.
void PressPowerButton(platform::Device& device) {
  (void)device.power().PowerPolicyNotify(platform::kPowerButtonPressed, 0);  // as the device's, unchecked
  (void)device.power().PowerPolicyNotify(platform::kPowerButtonReleased, 0);
  device.clock().Sleep(60);
}

// The pending 5-second turn-off: a waiting thread that a later call cancels. The wait is
// on the device clock, polled in short real slices.
class TurnOffTimer {
 public:
  // Destroying a std::thread that is still joinable ends the program, so the thread is stopped and
  // joined first.
  ~TurnOffTimer() { Cancel(); }
  void Cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the mutex, so the waiting thread can't miss it between testing the flag and
      // going to sleep.
      cancelled_ = true;
    }
    wake_.notify_all();
    // Joined outside the lock, because the timer thread needs the mutex to wake and leave. If the
    // press has already begun, this waits until it is done.
    if (thread_.joinable()) thread_.join();
  }
  void Start(platform::Device& device) {
    // Expects Cancel to have run: assigning to a joinable thread would end the program. With the
    // earlier thread gone, the flag can be cleared without the lock.
    cancelled_ = false;
    const uint32_t start = device.clock().TickCount();
    thread_ = std::thread([this, &device, start] {
      std::unique_lock<std::mutex> lock(mutex_);
      // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
      // 0x00000100 it is 512 ms.
      while (!cancelled_ && device.clock().TickCount() - start < 5000) {
        wake_.wait_for(lock, std::chrono::milliseconds(20));
      }
      if (cancelled_) return;
      // Released before the press, so that a concurrent Cancel goes on to its join instead of
      // blocking on the mutex. From here on a cancel no longer prevents the press.
      lock.unlock();
      PressPowerButton(device);
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;  // guarded by mutex_
  std::thread thread_;
};

TurnOffTimer& PendingTurnOff() {
  static TurnOffTimer timer;
  return timer;
}

// A missing or malformed value gives nullopt rather than 0, so that WriteTimeout can tell "delete
// it again" from "write 0 back".
std::optional<uint32_t> ReadTimeout(platform::Registry& registry, const platform::RegKey& key,
                                    std::u16string_view name) {
  platform::RegValue value;
  if (registry.QueryValue(key, name, &value) != err::kOk || value.type != platform::kRegDword ||
      value.data.size() != 4) {
    return std::nullopt;
  }
  return value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<uint32_t>(value.data[3]) << 24;
}

void WriteTimeout(platform::Registry& registry, const platform::RegKey& key, std::u16string_view name,
                  std::optional<uint32_t> value) {
  if (!value) {
    (void)registry.DeleteValue(key, name);  // there was none before it was lowered
    return;
  }
  const auto data = platform::RegDwordData(*value);
  (void)registry.SetValue(key, name, platform::kRegDword, data.data(), data.size());  // nothing else to try
}

}  // namespace

uint32_t SoftReset(platform::Device& device) {
  TraceLog::log(0, u"\nRESET!\n");
  for (platform::RegRoot root : {platform::RegRoot::kClassesRoot, platform::RegRoot::kCurrentUser,
                                 platform::RegRoot::kLocalMachine, platform::RegRoot::kUsers}) {
    // The first failure skips the remaining roots, but the restart is still requested.
    if (const ErrorCode e = device.registry().Flush(platform::RegKey::Root(root))) {
      TraceLog::log(0, u"Registry flush failed; err=0x%x\n", e);
      break;
    }
  }
  if (const ErrorCode e = platform::RestartDevice(device)) {
    TraceLog::log(0, u"Reset request refused; err=0x%x\n", e);
    return 0;
  }
  return 1;
}

uint32_t ResetWithNotice(platform::Device& device, Prompter* owner, bool save_settings) {
  if (owner != nullptr) (void)owner->ShowMessage(kResetNotice, u"Reset", kMbOk | kMbIconInformation);
  if (save_settings) (void)SaveOptions(GlobalOptions());  // the reset goes on either way
  return SoftReset(device);
}

void TurnOffDevice(platform::Device& device, bool immediately) {
  // Needed for an immediate turn-off too, or the earlier timer would press the button a second
  // time.
  PendingTurnOff().Cancel();
  if (!immediately) {
    PendingTurnOff().Start(device);
    return;
  }
  PressPowerButton(device);
}

void CancelPendingTurnOff() { PendingTurnOff().Cancel(); }

ErrorCode RegisterTurnOffAtStartup(platform::Device& device, std::u16string_view launcher_path,
                                   std::u16string_view program_path) {
  // The shortcut text is the line's length, "#" and the line. Paths \a.exe and \b.exe give
  // 25#"\a.exe" "\b.exe" turnoff. The length is counted in UTF-16 units, before the conversion.
  const std::u16string line = Concat({u"\"", launcher_path, u"\" \"", program_path, u"\" turnoff"});
  const std::string text = std::to_string(line.size()) + "#" + Utf16ToAnsi(line);
  return WriteWholeFile(StartupFolder(device) + std::u16string(kTurnOffShortcutName), text.data(), text.size());
}

// The shortcut is deleted before the long wait, so that a run cut short is not repeated at the
// next start.
void HandleTurnOffCommand(platform::Device& device) {
  (void)device.files().DeleteFile(StartupFolder(device) + std::u16string(kTurnOffShortcutName));  // may be gone
  device.clock().Sleep(5000);
  platform::Registry& registry = device.registry();
  platform::RegKey key;
  const char16_t* result = u"QUIT: TurnOff failed";
  if (registry.OpenKey(platform::RegKey::Root(platform::RegRoot::kLocalMachine), platform::kPowerTimeoutsKey, true,
                       &key) == err::kOk) {
    // Both old values are read before either is overwritten; a value that was absent is deleted
    // again at the end instead of staying at 49.
    const std::optional<uint32_t> battery = ReadTimeout(registry, key, u"BattSuspendTimeout");
    const std::optional<uint32_t> mains = ReadTimeout(registry, key, u"ACSuspendTimeout");
    WriteTimeout(registry, key, u"BattSuspendTimeout", kTurnOffTimeout);
    WriteTimeout(registry, key, u"ACSuspendTimeout", kTurnOffTimeout);
    (void)registry.Flush(key);
    std::unique_ptr<platform::NamedEvent> reload;
    if (platform::NamedEvent::Create(device, platform::kReloadTimeoutsEvent, false, false, &reload) == err::kOk) {
      (void)reload->Set();  // the power manager reloads the timeouts
    }
    device.clock().Sleep(98000);  // the device suspends itself after 49 s without activity
    reload.reset();
    WriteTimeout(registry, key, u"BattSuspendTimeout", battery);
    WriteTimeout(registry, key, u"ACSuspendTimeout", mains);
    (void)registry.Flush(key);
    // Says that the sequence ran through, not that a suspend was observed.
    result = u"QUIT: TurnedOff";
  }
  TraceLog::logStamped(1, nullptr, result);
}

}  // namespace talvo
