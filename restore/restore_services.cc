#include "restore/restore_services.h"

#include "core/trace_log.h"
#include "engine/stop_applications.h"
#include "sysdata/mail_store.h"
#include "sysdata/special_settings.h"

namespace talvo {
namespace {

void NotAvailable(const char16_t* step) { TraceLog::logError(0, step, err::kNotSupported); }

class EngineApplicationControl final : public ApplicationControl {
 public:
  ErrorCode StopApps(ProgressDisplay* progress) override { return talvo::StopApps(progress); }
  bool StopEmailApps() override {
    NotAvailable(u"StopEmailApps: stopping the e-mail client is not available");
    return false;
  }
};

class MissingDeviceControl final : public DeviceControl {
 public:
  void BroadcastSettingChange() override {
    NotAvailable(u"SettingChange: telling the device's windows is not available");
  }
  ErrorCode SoftReset() override {
    NotAvailable(u"SoftReset: resetting the device is not available");
    return err::kOk;
  }
  ErrorCode ResetWithNotice(Prompter*, bool) override { return SoftReset(); }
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

RestoreServices DefaultRestoreServices() {
  static EngineApplicationControl apps;
  static MissingDeviceControl device;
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
