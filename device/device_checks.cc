/*
 * Two yes-or-no gates read live device state: one from registry DWORDs about synchronisation and
 * the phone, the other from the power status. Neither changes that state; the power gate alone
 * speaks to the user, while the busy gate leaves its answer to the caller and the log. A registry
 * value that can't be read counts as idle, so it does not hold an operation back.
 */
#include "device/device_checks.h"

#include <algorithm>

#include "core/prompter.h"
#include "core/trace_log.h"
#include "device/user_bubble.h"
#include "platform/device.h"
#include "platform/power/power_service.h"

namespace talvo {
namespace {

// Builds the number from little-endian bytes: 00 C0 03 20 gives 0x2003C000. A failed read, another
// type or a size other than 4 gives 0, which callers can't tell from a stored 0.
uint32_t StateDword(platform::Device& device, const char16_t* key, std::u16string_view name) {
  platform::RegValue value;
  if (device.registry().GetValue(platform::RegRoot::kLocalMachine, key, name, &value) != err::kOk) return 0;
  if (value.type != platform::kRegDword || value.data.size() != 4) return 0;
  return value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<uint32_t>(value.data[3]) << 24;
}

}  // namespace

bool IsDeviceBusy(platform::Device& device) {
  if (const uint32_t sync = StateDword(device, kActiveSyncStateKey, u"Synchronizing")) {
    TraceLog::log(0, u"ActiveSyncStatus: 0x%08x\n", sync);
    return true;
  }
  if (const uint32_t calls = StateDword(device, kPhoneStateKey, u"Active Call Count")) {
    TraceLog::log(0, u"Active Call Count: 0x%08x\n", calls);
    return true;
  }
  const uint32_t status = StateDword(device, kPhoneStateKey, u"Status");
  // One bit of the mask is enough: the incoming-call bit 0x10000 lies inside 0x2003C000, so a
  // ringing phone counts as busy.
  if (status & kPhoneBusyMask) {
    TraceLog::log(0, u"Phone Status: 0x%08x\n", status);
    return true;
  }
  TraceLog::log(1, u"DeviceNotBusy\n");
  return false;
}

bool HasEnoughPower(platform::Device& device, Prompter* owner, uint8_t min_scheduler_power, UserBubble* bubble) {
  // Without an owner, a minimum of 5 becomes 10 and one of 40 stays 40.
  const uint32_t threshold = owner != nullptr ? 10u : std::max<uint32_t>(min_scheduler_power, 10);
  platform::PowerStatus status;
  if (device.power().GetPowerStatus(&status) != err::kOk) {
    status.ac_line_status = platform::kPowerUnknown;
    status.battery_life_percent = platform::kPowerUnknown;
  }
  if ((status.ac_line_status & 1) != 0 || status.battery_life_percent >= threshold) return true;
  if (owner != nullptr) {
    (void)owner->ShowMessage(kLowBatteryText, u"", kMbOk | kMbIconExclamation);
  } else if (bubble != nullptr) {
    bubble->Post(u"Talvo Backup: No power");
  }
  TraceLog::log(0, u"--- NO POWER ---\n");
  return false;
}

}  // namespace talvo
