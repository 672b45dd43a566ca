#pragma once
// Soft reset and turning the device off.
//
// SoftReset makes the registry durable and asks the device to restart (its processes
// end, the calling program gets WM_QUIT, the Startup folder's shortcuts run). Turning off
// after a reset goes through the start-up shortcut TBTurnOf.lnk: the launcher starts the
// program with "turnoff", which lowers the suspend timeouts to 49 s for 98 s so the device
// suspends itself, then puts them back.
//
// Threading: the user-interface thread (the turn-off timer runs a thread of its own that
// only waits and then presses the power button).

#include <cstdint>
#include <string_view>

#include "base/error_code.h"

namespace talvo {
namespace platform {
class Device;
}
class Prompter;

inline constexpr std::u16string_view kTurnOffShortcutName = u"TBTurnOf.lnk";
inline constexpr const char16_t* kResetNotice =
    u"Handheld will be reset now.\n\nIf the reset attempt fails, use the soft reset button, please.";

// Non-zero when the device accepted the restart request; 0 when it refused (logged).
uint32_t SoftReset(platform::Device& device);

// Tells the user (when `owner` is given), saves the program's options when asked, then
// SoftReset.
uint32_t ResetWithNotice(platform::Device& device, Prompter* owner, bool save_settings);

// Presses and releases the power button, at once or after 5 s (a pending turn-off is
// cancelled first).
void TurnOffDevice(platform::Device& device, bool immediately);

// Cancels a pending turn-off (before the device it was started for goes away).
void CancelPendingTurnOff();

// The start-up shortcut that starts the program with "turnoff" through the launcher.
ErrorCode RegisterTurnOffAtStartup(platform::Device& device, std::u16string_view launcher_path,
                                   std::u16string_view program_path);

// The program was started with "turnoff": blocks for about 103 s of device time.
void HandleTurnOffCommand(platform::Device& device);

}  // namespace talvo
