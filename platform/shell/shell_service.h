#pragma once
// The parts of the device's shell that a program changes for the whole device: the
// ActiveSync stop of the shell library, and the Start icon of the navigation bar, which a
// full-screen window may hide while it is open. Kept in the device's state database, so
// talvo-device and the device's programs see one state; a restart shows the icon again.
//
// Errors: the state database's and the registry's codes.
// Threading: any thread.

#include "base/error_code.h"

namespace talvo::platform {

class Device;
class LazyStateDb;

inline constexpr const char16_t* kActiveSyncKey = u"System\\State\\ActiveSync";

class ShellService {
 public:
  ShellService(Device& device, LazyStateDb& state) : device_(device), state_(state) {}

  // Ends a synchronisation in progress: ActiveSync's "Synchronizing" state becomes 0.
  [[nodiscard]] ErrorCode StopActiveSync();

  // Whether the navigation bar shows the Start icon (it does unless a program hid it).
  [[nodiscard]] ErrorCode StartIconShown(bool* shown);
  [[nodiscard]] ErrorCode SetStartIconShown(bool shown);

  // The device restarted: the Start icon is shown.
  [[nodiscard]] ErrorCode OnRestart();

 private:
  Device& device_;
  LazyStateDb& state_;
};

}  // namespace talvo::platform
