/*
 * Loads and saves the FTP settings in the registry of the current device. Loading starts from the
 * defaults and lets each reader overwrite a field only when its value has the right type, so a
 * damaged value costs just that field. Saving cuts strings to the same limits that loading uses.
 * The password goes its own way: it is converted to UTF-8 and protected before it is stored, and a
 * password found in clear text during a load is written back protected.
 */
#include "ftp/ftp_settings.h"

#include <algorithm>

#include "base/text.h"
#include "core/trace_log.h"
#include "platform/protect/data_protection.h"
#include "platform/device.h"
#include "platform/registry/registry.h"

namespace talvo {
namespace {

using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

platform::Registry* DeviceRegistry() {
  platform::Device* device = platform::CurrentDevice();
  return device == nullptr ? nullptr : &device->registry();
}

// Leaves *out alone when the value is absent or not a string, which is how the defaults set by
// LoadFtpSettings survive. max_chars counts UTF-16 units.
void ReadString(platform::Registry& reg, const RegKey& key, std::u16string_view name,
                size_t max_chars, std::u16string* out) {
  RegValue value;
  if (reg.QueryValue(key, name, &value) != 0) return;
  if (value.type != platform::kRegSz && value.type != platform::kRegExpandSz) return;
  std::u16string text = platform::RegDataToString(value.data);
  if (text.size() > max_chars) text.resize(max_chars);
  *out = std::move(text);
}

template <typename T>
void ReadDword(platform::Registry& reg, const RegKey& key, std::u16string_view name, T* out) {
  RegValue value;
  if (reg.QueryValue(key, name, &value) != 0) return;
  // The size check must come before the indexing below, since the stored data may be shorter than
  // four bytes.
  if (value.type != platform::kRegDword || value.data.size() != 4) return;
  // The bytes are stored lowest first: 15 00 00 00 (hex) gives 21. Putting them together by shifts
  // gives the same number whatever the byte order of the host.
  const uint32_t v = static_cast<uint32_t>(value.data[0]) |
                     (static_cast<uint32_t>(value.data[1]) << 8) |
                     (static_cast<uint32_t>(value.data[2]) << 16) |
                     (static_cast<uint32_t>(value.data[3]) << 24);
  *out = static_cast<T>(v);
}

ErrorCode WriteProtectedPassword(platform::Registry& reg, const RegKey& key,
                                 std::u16string_view password) {
  std::string utf8 = ToUtf8(password);
  std::vector<uint8_t> blob;
  ErrorCode rc = platform::ProtectData(utf8.data(), utf8.size(), &blob);
  // Cleared before rc is looked at, so the readable copy is overwritten on failure too.
  for (char& c : utf8) c = 0;
  if (rc != 0) {
    // Never fall back to the clear text: no stored password is better than a readable one.
    (void)reg.DeleteValue(key, u"password");  // may not exist; the protection's error is reported
    return rc;
  }
  return reg.SetValue(key, u"password", platform::kRegBinary, blob.data(), blob.size());
}

// Reads the password in either form; true in *was_plain for the old clear form.
void ReadPassword(platform::Registry& reg, const RegKey& key, std::u16string* out,
                  bool* was_plain) {
  *was_plain = false;
  RegValue value;
  if (reg.QueryValue(key, u"password", &value) != 0) return;
  if (value.type == platform::kRegSz || value.type == platform::kRegExpandSz) {
    std::u16string text = platform::RegDataToString(value.data);
    if (text.size() > kFtpPasswordMax) text.resize(kFtpPasswordMax);
    *out = std::move(text);
    *was_plain = true;
  } else if (value.type == platform::kRegBinary) {
    std::vector<uint8_t> plain;
    // On failure *out keeps its default and the load still succeeds, so the only sign is the trace
    // line.
    if (platform::UnprotectData(value.data.data(), value.data.size(), &plain) != 0) {
      TraceLog::log(0, u"FtpPasswordUnreadable\n");
      return;
    }
    std::u16string text;
    if (Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()),
                    &text)) {
      if (text.size() > kFtpPasswordMax) text.resize(kFtpPasswordMax);
      *out = std::move(text);
    }
    // Reached whether or not the conversion worked, so the decrypted bytes are overwritten either
    // way.
    std::fill(plain.begin(), plain.end(), 0);
  }
}

std::u16string Cut(std::u16string_view text, size_t max_chars) {
  return std::u16string(text.substr(0, max_chars));
}

}  // namespace

// Only the key counts: it may hold no values and the settings are still defined.
bool FtpSettingsDefined() {
  platform::Registry* reg = DeviceRegistry();
  if (reg == nullptr) return false;
  RegKey key;
  return reg->OpenKey(RegKey::Root(RegRoot::kLocalMachine), kFtpSettingsKeyPath, false, &key) == 0;
}

bool LoadFtpSettings(FtpConnectionSettings* settings) {
  *settings = FtpConnectionSettings();
  platform::Registry* reg = DeviceRegistry();
  if (reg == nullptr) return false;
  RegKey key;
  if (reg->OpenKey(RegKey::Root(RegRoot::kLocalMachine), kFtpSettingsKeyPath, false, &key) != 0) {
    return false;
  }
  ReadString(*reg, key, u"hostname", kFtpHostMax, &settings->host);
  ReadString(*reg, key, u"username", kFtpUserMax, &settings->user);
  ReadString(*reg, key, u"remotedir", kFtpRemoteFolderMax, &settings->remote_folder);
  ReadDword(*reg, key, u"codepage", &settings->code_page);
  ReadDword(*reg, key, u"passive", &settings->passive);
  ReadDword(*reg, key, u"anonymous", &settings->anonymous);
  ReadDword(*reg, key, u"port", &settings->port);
  ReadDword(*reg, key, u"ssl", &settings->security);
  bool was_plain = false;
  ReadPassword(*reg, key, &settings->password, &was_plain);
  // A failure here does not fail the load. If protecting fails, WriteProtectedPassword tries to
  // delete the clear value, and the caller still gets the password in *settings.
  if (was_plain) {
    // An earlier version left it readable: protect it now rather than at the next save.
    RegKey writable;
    if (reg->OpenKey(RegKey::Root(RegRoot::kLocalMachine), kFtpSettingsKeyPath, true,
                     &writable) == 0 &&
        WriteProtectedPassword(*reg, writable, settings->password) == 0) {
      (void)reg->Flush(writable);  // the next save writes it again
    }
  }
  return true;
}

bool SaveFtpSettings(const FtpConnectionSettings& settings) {
  platform::Registry* reg = DeviceRegistry();
  if (reg == nullptr) return false;
  RegKey key;
  if (reg->CreateKey(RegKey::Root(RegRoot::kLocalMachine), kFtpSettingsKeyPath, &key) != 0) {
    return false;
  }
  auto put_string = [&](std::u16string_view name, std::u16string_view text, size_t max) {
    const std::vector<uint8_t> data = platform::RegStringData(Cut(text, max));
    return reg->SetValue(key, name, platform::kRegSz, data.data(), data.size()) == 0;
  };
  auto put_dword = [&](std::u16string_view name, uint32_t v) {
    const std::vector<uint8_t> data = platform::RegDwordData(v);
    return reg->SetValue(key, name, platform::kRegDword, data.data(), data.size()) == 0;
  };
  bool ok = put_string(u"hostname", settings.host, kFtpHostMax);
  // The call stands to the left of && ok so that it runs even after an earlier failure; the other
  // way round, one bad value would keep the rest from being written. Values already written stay
  // when a later one fails.
  ok = put_string(u"username", settings.user, kFtpUserMax) && ok;
  ok = WriteProtectedPassword(*reg, key, Cut(settings.password, kFtpPasswordMax)) == 0 && ok;
  ok = put_string(u"remotedir", settings.remote_folder, kFtpRemoteFolderMax) && ok;
  // A negative code page survives the trip: -1 is stored as 0xFFFFFFFF, and ReadDword casts it
  // back to -1.
  ok = put_dword(u"codepage", static_cast<uint32_t>(settings.code_page)) && ok;
  ok = put_dword(u"passive", settings.passive) && ok;
  ok = put_dword(u"anonymous", settings.anonymous) && ok;
  ok = put_dword(u"port", settings.port) && ok;
  ok = put_dword(u"ssl", settings.security) && ok;
  ok = reg->Flush(key) == 0 && ok;
  return ok;
}

}  // namespace talvo
