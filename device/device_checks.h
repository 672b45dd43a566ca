#pragma once
// Whether an operation may run now: the device is not busy (synchronising, in a call or
// with the phone in a busy state) and has enough power for it.
//
// Threading: the user-interface thread (or the start-up thread of a scheduled run).

#include <cstdint>

#include "platform/shell/shell_service.h"

namespace talvo {
namespace platform {
class Device;
}

class Prompter;
class UserBubble;

// State values of HKLM\System\State (DWORD; missing counts as 0).
inline constexpr const char16_t* kActiveSyncStateKey = platform::kActiveSyncKey;
inline constexpr const char16_t* kPhoneStateKey = u"System\\State\\Phone";
inline constexpr uint32_t kPhoneBusyMask = 0x2003C000;
inline constexpr uint32_t kPhoneIncomingCall = 0x10000;

// True while the device synchronises, has an active call or a busy phone status; logs
// which.
bool IsDeviceBusy(platform::Device& device);

// True when the device runs on mains (or cannot tell) or its battery holds at least the
// threshold: 10 percent when the user started the operation (`owner` given), else
// `min_scheduler_power` but never below 10. Otherwise tells the user: a message box
// through `owner`, or, for a run without a user, the bubble "Talvo Backup: No power"
// through `bubble` (which may be null).
bool HasEnoughPower(platform::Device& device, Prompter* owner, uint8_t min_scheduler_power, UserBubble* bubble);

inline constexpr const char16_t* kLowBatteryText = u"Low battery.\nPlease plug charger in or charge battery.";

}  // namespace talvo
