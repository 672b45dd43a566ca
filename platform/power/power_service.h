#pragma once
// The device's power: the power source and battery charge, the system power state, the
// power-policy notifications of the power button, the system idle timer and the suspend
// timeouts. Kept in the device's state database, so talvo-device (the user at the
// charger) and the device's programs see one state.
//
// The device suspends when the power button is pressed and released while it is on, and
// when it has been idle for its suspend timeout (registry
// HKLM\System\CurrentControlSet\Control\Power\Timeouts: "BattSuspendTimeout" on battery,
// "ACSuspendTimeout" on mains; 0 never); the timeouts in force are those the power
// manager loaded last, at its start and whenever the named event
// "PowerManager/ReloadActivityTimeouts" was set since.
//
// Errors: 50 from GetPowerStatus when the device reports no power status; the state
// database's codes otherwise.
// Threading: any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"

namespace talvo::platform {

class Device;
class LazyStateDb;

inline constexpr uint8_t kAcLineOffline = 0;
inline constexpr uint8_t kAcLineOnline = 1;
inline constexpr uint8_t kPowerUnknown = 255;  // AC line status and battery percentage

// System power states (their flags).
inline constexpr uint32_t kPowerStateOn = 0x00010000;
inline constexpr uint32_t kPowerStateIdle = 0x00100000;
inline constexpr uint32_t kPowerStateSuspend = 0x00200000;
inline constexpr uint32_t kPowerStateUnknown = 0xFFFFFFFFu;

// Power-policy notifications.
inline constexpr uint32_t kPowerButtonPressed = 4;
inline constexpr uint32_t kPowerButtonReleased = 5;

inline constexpr const char16_t* kReloadTimeoutsEvent = u"PowerManager/ReloadActivityTimeouts";
inline constexpr const char16_t* kPowerTimeoutsKey = u"System\\CurrentControlSet\\Control\\Power\\Timeouts";

struct PowerStatus {
  uint8_t ac_line_status = kAcLineOnline;
  uint8_t battery_life_percent = 100;
};

struct PowerEvent {
  uint32_t tick = 0;  // the device's tick count when it came
  uint32_t message = 0;
  uint32_t data = 0;
};

struct SuspendTimeouts {
  uint32_t battery_seconds = 0;
  uint32_t mains_seconds = 0;
};

class PowerService {
 public:
  PowerService(Device& device, LazyStateDb& state) : device_(device), state_(state) {}

  // The extended power status; 50 when the device has none to report.
  [[nodiscard]] ErrorCode GetPowerStatus(PowerStatus* status);
  // What the charger and battery report from now on; `available` false makes
  // GetPowerStatus fail.
  [[nodiscard]] ErrorCode SetPowerStatus(const PowerStatus& status, bool available);

  // The system power state: its name ("on", "suspend", ...) and flags.
  [[nodiscard]] ErrorCode GetSystemPowerState(std::u16string* name, uint32_t* flags);
  // Switches to the state named, or (empty name) to the one the flags give.
  [[nodiscard]] ErrorCode SetSystemPowerState(std::u16string_view name, uint32_t flags);

  // A power-policy notification; a press and release of the power button turns the
  // device off when it is on and on when it is off.
  [[nodiscard]] ErrorCode PowerPolicyNotify(uint32_t message, uint32_t data);
  // The notifications received since the device's last restart, oldest first.
  [[nodiscard]] ErrorCode Events(std::vector<PowerEvent>* out);

  // The idle timer: the tick count of the last reset that any process reported. The
  // Device keeps its own copy and reports it at most once a second.
  [[nodiscard]] ErrorCode NoteIdleReset(uint32_t tick);
  [[nodiscard]] ErrorCode LastIdleReset(uint32_t* tick);

  // The suspend timeouts the power manager holds: loaded at the device's start and
  // again when the reload event was set since the last load.
  [[nodiscard]] ErrorCode ActiveTimeouts(SuspendTimeouts* out);
  // How often the power manager loaded the timeouts since the device started.
  [[nodiscard]] ErrorCode TimeoutLoads(uint32_t* count);
  // True when the device is suspended: turned off with the power button, or idle longer
  // than its suspend timeout.
  [[nodiscard]] ErrorCode IsSuspended(bool* suspended);

  // The device restarted: it is on, the events are forgotten and the timeouts reloaded.
  [[nodiscard]] ErrorCode OnRestart();

 private:
  [[nodiscard]] ErrorCode LoadTimeouts();
  Device& device_;
  LazyStateDb& state_;
};

}  // namespace talvo::platform
