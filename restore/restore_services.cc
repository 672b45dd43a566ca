/*
 * Binds the restore's four service interfaces to the program's own functions. The adapters hold no
 * state, so one static instance of each serves every restore. WithDefaults lets a caller replace
 * single services and fills the gaps from DefaultRestoreServices.
 */
#include "restore/restore_services.h"

#include "device/device_reset.h"
#include "device/stop_applications.h"
#include "engine/stop_applications.h"
#include "platform/device.h"
#include "platform/process/process_table.h"
#include "sysdata/mail_store.h"
#include "sysdata/restored_settings.h"

namespace talvo {
namespace {

class EngineApplicationControl final : public ApplicationControl {
 public:
  // The talvo:: prefix is needed: inside the class the plain name finds this method, which would
  // then call itself. The other adapters whose names match a talvo function qualify it for the
  // same reason.
  ErrorCode StopApps(ProgressDisplay* progress) override { return talvo::StopApps(progress); }
  bool StopEmailApps() override { return talvo::StopEmailApps(*platform::CurrentDevice()); }
};

class CurrentDeviceControl final : public DeviceControl {
 public:
  // The device is looked up anew at each call, not kept from when the service was built.
  void BroadcastSettingChange() override {
    // Windows that do not answer in time are passed over, as the device does.
    (void)platform::CurrentDevice()->processes().Broadcast(platform::kWmWinIniChange, kTodayRefreshParam, 0, 5000);
  }
  ErrorCode SoftReset() override { return talvo::SoftReset(*platform::CurrentDevice()); }
  ErrorCode ResetWithNotice(Prompter* owner, bool save_settings) override {
    return talvo::ResetWithNotice(*platform::CurrentDevice(), owner, save_settings);
  }
};

class ObjectStoreMessageSteps final : public MessageStoreSteps {
 public:
  ErrorCode ClearMailStore(platform::Device& device) override { return talvo::ClearMailStore(device); }
  ErrorCode FinalizeDatabases(platform::Device& device, const OidMapList& maps,
                              OperationProgress* progress) override {
    return FinalizeDatabaseRestore(device, maps, progress);
  }
};

class RegistrySpecialSettings final : public SpecialSettings {
 public:
  void ClearCryptoUserKeys(platform::Device& device) override { talvo::ClearCryptoUserKeys(device); }
  void ClearTodayAppearance(platform::Device& device) override { talvo::ClearTodayAppearance(device); }
};

}  // namespace

// Function-local statics are built once, on the first call, and last until the program ends, so
// the returned pointers can be copied and kept by an operation.
RestoreServices DefaultRestoreServices() {
  static EngineApplicationControl apps;
  static CurrentDeviceControl device;
  static ObjectStoreMessageSteps messages;
  static RegistrySpecialSettings settings;
  return RestoreServices{&apps, &device, &messages, &settings};
}

RestoreServices WithDefaults(const RestoreServices& services) {
  const RestoreServices defaults = DefaultRestoreServices();
  return RestoreServices{services.apps ? services.apps : defaults.apps,
                         services.device ? services.device : defaults.device,
                         services.messages ? services.messages : defaults.messages,
                         services.settings ? services.settings : defaults.settings};
}

}  // namespace talvo
