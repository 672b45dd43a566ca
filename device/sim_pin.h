#pragma once
// The SIM PIN after a reset: a scheduled run that resets the device leaves the start-up
// shortcut "TBackupRestorePIN.lnk", through which the program is started with
// "RestorePIN" and unlocks the SIM with the PIN the user let it keep (scrambled in the
// options, never logged).
//
// Threading: the start-up thread.

#include <string>
#include <string_view>

#include "base/error_code.h"

namespace talvo {
namespace platform {
class Device;
}
struct Options;

inline constexpr std::u16string_view kPinShortcutName = u"TBackupRestorePIN.lnk";

// The PIN out of the options record (the 32 code units of its field, the last forced to
// 0, unscrambled) and into it (3 to 30 characters; false otherwise, the options unchanged).
std::u16string GetPin(const Options& options);
bool SetPin(Options* options, std::u16string_view pin);

bool IsSimPinLockEnabled(platform::Device& device);
// True unless the SIM could not be opened or its state read; one unlock attempt.
bool RestoreSimPin(platform::Device& device, std::u16string_view pin);

// The Startup folder (the shell's folder 7, else "\Windows\StartUp\"), with a backslash.
std::u16string StartupFolder(platform::Device& device);

// Writes the shortcut when the options use the PIN and the SIM's PIN lock is on; 0 or the
// file writer's error.
ErrorCode RegisterPinRestore(platform::Device& device, const Options& options);
// Unlocks the SIM when the options use the PIN, and deletes the shortcut; returns 1.
int HandleRestorePinCommand(platform::Device& device, const Options& options);

}  // namespace talvo
