#include "restore/restore_services.h"

#include "core/trace_log.h"
#include "engine/stop_applications.h"
#include "sysdata/registry_roots.h"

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

// Without the database restore nothing needs rewriting; the registry is still made
// durable, which the finalisation does last.
class MissingMessageStoreSteps final : public MessageStoreSteps {
 public:
  ErrorCode ClearMailStore() override {
    NotAvailable(u"ClearMailStore: emptying the message store is not available");
    return err::kNotSupported;
  }
  ErrorCode FinalizeDatabases(OperationProgress*) override {
    NotAvailable(u"FinalizeRestore: rewriting database references is not available");
    return FlushRegistryRoots();
  }
};

class MissingSpecialSettings final : public SpecialSettings {
 public:
  void ClearCryptoUserKeys() override {
    NotAvailable(u"ClearCryptoUserKeys: the special settings are not available");
  }
  void ClearTodayAppearance() override {
    NotAvailable(u"ClearTodayAppearance: the special settings are not available");
  }
};

}  // namespace

RestoreServices DefaultRestoreServices() {
  static EngineApplicationControl apps;
  static MissingDeviceControl device;
  static MissingMessageStoreSteps messages;
  static MissingSpecialSettings settings;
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
