#pragma once
// What a restore asks of the program's other subsystems: stopping applications and the
// e-mail client, the device's reset and its setting-change broadcast, the message store
// and the database finalisation, and the special system settings. Each is a small
// interface; a restore gets them bundled in RestoreServices from whoever starts it (the
// window, tbackup, a test). DefaultRestoreServices gives what the program can do today:
// applications are stopped, the device reset and its windows told of setting changes
// through the current device, the message store and the special settings are handled on
// the device's object store and registry.
//
// Ownership: the bundle only points at the services, which must outlive the restore.
// Threading: as each method says; the defaults are stateless and thread-safe.

#include "base/error_code.h"
#include "core/operation_progress.h"

namespace talvo {

namespace platform {
class Device;
}
class OidMapList;
class Prompter;
class ProgressDisplay;

class ApplicationControl {
 public:
  virtual ~ApplicationControl() = default;
  // Worker thread. 0; the stop code of `progress` (12000, 0x20000070) when cancelled;
  // another error when the applications could not be stopped (the restore goes on).
  virtual ErrorCode StopApps(ProgressDisplay* progress) = 0;
  // Interface thread, before the worker starts: stops only the e-mail client. True when
  // it ran and was stopped.
  virtual bool StopEmailApps() = 0;
};

class DeviceControl {
 public:
  virtual ~DeviceControl() = default;
  // Tells every top-level window of the device that settings changed (WM_SETTINGCHANGE
  // with 242), after a restore that needs no reset. Worker thread.
  virtual void BroadcastSettingChange() = 0;
  // Resets the device now. 0 when the reset was refused or is not available.
  virtual ErrorCode SoftReset() = 0;
  // Tells the user that the device will be reset (`owner` may be null), saves the
  // options first when asked, then resets. Interface thread.
  virtual ErrorCode ResetWithNotice(Prompter* owner, bool save_settings) = 0;
};

class MessageStoreSteps {
 public:
  virtual ~MessageStoreSteps() = default;
  // Empties the message store before messages are restored. Interface thread; the
  // restore ignores the result.
  virtual ErrorCode ClearMailStore(platform::Device& device) = 0;
  // After the item loop, also of an aborted run: rewrites the object identifiers the
  // restored databases refer to (`maps`: those the restore gave anew), applies the
  // registry fix-ups that depend on them, and flushes the database volumes and the
  // registry. Worker thread.
  virtual ErrorCode FinalizeDatabases(platform::Device& device, const OidMapList& maps,
                                      OperationProgress* progress) = 0;
};

class SpecialSettings {
 public:
  virtual ~SpecialSettings() = default;
  // Before the first message database of a restore.
  virtual void ClearCryptoUserKeys(platform::Device& device) = 0;
  // Just before the current user's registry root is restored.
  virtual void ClearTodayAppearance(platform::Device& device) = 0;
};

struct RestoreServices {
  ApplicationControl* apps = nullptr;
  DeviceControl* device = nullptr;
  MessageStoreSteps* messages = nullptr;
  SpecialSettings* settings = nullptr;
};

// The program's services as far as they exist today (see above); never null pointers.
RestoreServices DefaultRestoreServices();
// `services` with every null pointer replaced by its default.
RestoreServices WithDefaults(const RestoreServices& services);

}  // namespace talvo
