/*
 * Answers where the device keeps its well-known folders and which system generation it runs.
 * Network name, version flags and messaging key are worked out on first use and cached in g_once,
 * under g_once_mutex, until the current device changes. The other folders are looked up on each
 * call, through the shell or the registry, with a fixed path as fallback.
 */
#include "core/device_folders.h"

#include <mutex>

#include "base/text.h"
#include "core/registry_key.h"
#include "platform/device.h"
#include "platform/fs/shell_folders.h"

namespace talvo {
namespace {

// Facts that are decided once for the device in use.
struct OnceFacts {
  const platform::Device* device = nullptr;
  uint64_t device_instance = 0;
  bool have_network = false;
  std::u16string network;
  bool have_os = false;
  bool os5 = false;
  // The defaults are also the answers given while there is no device: ClearType on, not version 5.
  bool cleartype = true;
  bool have_messaging = false;
  platform::RegRoot messaging_root = platform::RegRoot::kCurrentUser;
  std::u16string messaging_key;
};

std::mutex g_once_mutex;
OnceFacts g_once;  // guarded by g_once_mutex

// The caller must hold g_once_mutex and use the reference only while holding it. The cache is
// reset when the device pointer or its instance id differs; the id catches a new device created at
// the address of an old one.
OnceFacts& Facts() {
  const platform::Device* d = platform::CurrentDevice();
  const uint64_t instance = d ? d->instance_id() : 0;
  if (g_once.device != d || g_once.device_instance != instance) {
    g_once = OnceFacts{};
    g_once.device = d;
    g_once.device_instance = instance;
  }
  return g_once;
}

void DecideOs(OnceFacts& f) {
  if (f.have_os) return;
  // Set before the device check, so without a device the defaults stand until Facts sees a device
  // and resets the cache.
  f.have_os = true;
  if (!f.device) return;
  const platform::OsVersion v = f.device->os_version();
  f.os5 = v.major >= 5;
  // ClearType is off for version 3 with build 9000, but on for version 3 with build 0, since an
  // unreported build does not count as old.
  f.cleartype = !(v.major < 4 && v.build != 0 && v.build < 10000);
  // Version 5.2 keeps the messaging settings under the local machine root, 5.1 and version 4 under
  // the current user.
  if (v.major >= 5 && v.minor >= 2) {
    f.messaging_root = platform::RegRoot::kLocalMachine;
    f.messaging_key = u"System\\Inbox\\Settings";
  } else {
    f.messaging_root = platform::RegRoot::kCurrentUser;
    f.messaging_key = u"Software\\Microsoft\\MAPI";
  }
  f.have_messaging = true;
}

std::u16string WithTrailingBackslash(std::u16string p) {
  if (p.empty() || p.back() != u'\\') p.push_back(u'\\');
  return p;
}

// Root and key are copied under the lock and the registry is read after its release, so a slow
// read does not hold up other users of the cached facts.
std::u16string MessagingFolder(std::u16string_view value, std::u16string_view fallback) {
  platform::RegRoot root;
  std::u16string key;
  {
    std::lock_guard<std::mutex> lock(g_once_mutex);
    OnceFacts& f = Facts();
    DecideOs(f);
    root = f.messaging_root;
    // The key is still empty when DecideOs found no device.
    key = f.messaging_key.empty() ? u"Software\\Microsoft\\MAPI" : f.messaging_key;
  }
  return WithTrailingBackslash(RegistryFolderPath(fallback, root, key, value));
}

constexpr std::u16string_view kShellFoldersKey =
    u"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

}  // namespace

// Starts from "\Network" and switches to the translation for the device's language only if that
// path exists on the device. The outcome is cached either way, so a folder that appears later is
// not noticed while the same device stays current.
std::u16string NetworkFolderName() {
  std::lock_guard<std::mutex> lock(g_once_mutex);
  OnceFacts& f = Facts();
  if (f.have_network) return f.network;
  f.have_network = true;
  f.network = u"\\Network";
  if (!f.device) return f.network;
  const std::u16string language = f.device->default_language();
  std::u16string localized;
  if (EqualsNoCase(language, u"German")) localized = u"\\Netzwerk";
  else if (EqualsNoCase(language, u"French")) localized = u"\\R\u00e9seau";
  else if (EqualsNoCase(language, u"Italian")) localized = u"\\Rete";
  else if (EqualsNoCase(language, u"Spanish")) localized = u"\\Red";
  else if (EqualsNoCase(language, u"Portuguese")) localized = u"\\Rede";
  else if (EqualsNoCase(language, u"Japanese")) localized = u"\\\uFF88\uFF6F\uFF84\uFF9C\uFF70\uFF78";
  else if (EqualsNoCase(language, u"Chinese")) localized = u"\\\u7DB2\u8DEF";
  uint32_t attrs = 0;
  if (!localized.empty() &&
      const_cast<platform::Device*>(f.device)->files().GetAttributes(localized, &attrs) == 0) {
    f.network = localized;
  }
  return f.network;
}

bool IsOsVersion5OrLater() {
  std::lock_guard<std::mutex> lock(g_once_mutex);
  OnceFacts& f = Facts();
  DecideOs(f);
  return f.os5;
}

bool UseClearTypeFonts() {
  std::lock_guard<std::mutex> lock(g_once_mutex);
  OnceFacts& f = Facts();
  DecideOs(f);
  return f.cleartype;
}

// The fallback is returned unchanged, so callers pass one that already ends in a backslash.
std::u16string SpecialFolderPath(int folder_id, std::u16string_view fallback) {
  const platform::Device* d = platform::CurrentDevice();
  std::u16string path;
  if (d == nullptr || platform::GetSpecialFolder(*d, folder_id, &path) != 0) return std::u16string(fallback);
  return WithTrailingBackslash(std::move(path));
}

// Only a leading backslash is added here, turning "Windows\Cache" into "\Windows\Cache". The end
// is left alone because DefaultDatabaseVolume uses this for a file; callers that want a folder add
// the trailing backslash themselves. The fallback is returned as passed.
std::u16string RegistryFolderPath(std::u16string_view fallback, platform::RegRoot root,
                                  std::u16string_view key, std::u16string_view value) {
  RegistryKey reg(key, root);
  std::u16string text;
  if (reg.open(u"", false) && reg.getString(value, &text, 261) && !text.empty()) {
    if (text[0] != u'\\') text.insert(text.begin(), u'\\');
    return text;
  }
  return std::u16string(fallback);
}

std::u16string MyDocumentsFolder() { return SpecialFolderPath(platform::kFolderPersonal, u"\\My Documents\\"); }
std::u16string ApplicationDataFolder() {
  return SpecialFolderPath(platform::kFolderAppData, u"\\Application Data\\");
}
std::u16string WindowsFolder() { return SpecialFolderPath(platform::kFolderWindows, u"\\Windows\\"); }
// Plain concatenation works because ApplicationDataFolder ends in a backslash on both its paths,
// shell result and fallback.
std::u16string ProgramDataFolder() { return ApplicationDataFolder() + u"Talvo Backup\\"; }

std::u16string MessagingAttachmentsFolder() {
  return MessagingFolder(u"AttachPath", u"\\Windows\\Messaging\\Attachments\\");
}
std::u16string MessagingPropertiesFolder() { return MessagingFolder(u"PropertyPath", u"\\Windows\\Messaging\\"); }

std::u16string InternetCacheFolder() {
  return WithTrailingBackslash(RegistryFolderPath(u"\\Windows\\Profiles\\guest\\Temporary Internet Files\\",
                                                  platform::RegRoot::kCurrentUser, kShellFoldersKey, u"Cache"));
}
std::u16string InternetCookiesFolder() {
  return WithTrailingBackslash(RegistryFolderPath(u"\\Windows\\Profiles\\guest\\Cookies\\",
                                                  platform::RegRoot::kCurrentUser, kShellFoldersKey, u"Cookies"));
}
std::u16string InternetHistoryFolder() {
  return WithTrailingBackslash(RegistryFolderPath(u"\\Windows\\Profiles\\guest\\History\\",
                                                  platform::RegRoot::kCurrentUser, kShellFoldersKey, u"History"));
}

std::u16string DefaultDatabaseVolume() {
  return RegistryFolderPath(u"\\Documents and Settings\\default.vol", platform::RegRoot::kLocalMachine,
                            u"System\\ObjectStore", u"DefaultDBVol");
}

// Exact comparison, with case; the registry is read again on each call.
bool IsDefaultDatabaseVolume(std::u16string_view path) { return path == DefaultDatabaseVolume(); }

}  // namespace talvo
