#pragma once
// Clearing the device before an operation touches what other programs hold open: stops
// ActiveSync, closes the windows of every ordinary program and terminates what still
// runs, deregisters the services under HKLM\Services, and makes the Today screen drop its
// plug-ins. The user's exceptions (DontStopTheseApps.txt) and built-in lists of system
// programs and services are left alone, as is the calling program itself. Only the
// device's own processes are ever reached.
//
// Threading: StopApps on the operation's worker thread; StopEmailApps on the interface
// thread before the worker starts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "device/stop_exceptions.h"

namespace talvo {
namespace platform {
class Device;
}

// What StopApps needs of the operation's progress display.
class StopAppsProgress {
 public:
  virtual ~StopAppsProgress() = default;
  // 0 to 100 (clamped); resets the device's idle timer too.
  virtual void SetPhasePercent(int percent) = 0;
  // Non-zero once the operation is to stop (12000 the user, 0x20000070 a call).
  virtual ErrorCode CancelRequest() = 0;
};

// 0 when every step ran; the cancel code when the user cancelled while windows were
// being closed (services and Today items are then left alone); the process table's error
// when it could not be read. `program_path` locates the exceptions file.
ErrorCode StopApps(platform::Device& device, StopAppsProgress* progress, std::u16string_view program_path);

// The steps of StopApps. `window_count` is the N of the progress steps.
ErrorCode CloseProcesses(platform::Device& device, uint32_t window_count, StopAppsProgress* progress,
                         const std::vector<std::u16string>& process_exceptions);
// Asks one window of `pid` to close: command 40002, then WM_CLOSE, then WM_QUIT, waiting
// up to a second each for the process to end.
void CloseProcessWindow(platform::Device& device, uint32_t hwnd, uint32_t pid);
// Deregisters every service not excepted; the registry's error when the Services key
// cannot be read.
ErrorCode StopServices(platform::Device& device, const std::vector<std::u16string>& service_exceptions);
// Disables every enabled Today item, tells the Today screen (WM_WININICHANGE 0xF2) and
// puts the items' settings back.
void UnloadTodayItems(platform::Device& device);
// Ends the e-mail client "tmail.exe"; true when it ran and was terminated.
bool StopEmailApps(platform::Device& device);

// The built-in lists.
bool IsNeverStoppedProcess(std::u16string_view exe_name);
bool IsNeverStoppedService(std::u16string_view key_name);

inline constexpr uint32_t kCloseCommandId = 40002;
inline constexpr uint64_t kTodayRefreshParam = 0xF2;
inline constexpr const char16_t* kTodayItemsKey = u"SOFTWARE\\Microsoft\\Today\\Items\\";

}  // namespace talvo
