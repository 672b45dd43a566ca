#pragma once
// The stored FTP connection settings: HKEY_LOCAL_MACHINE\Software\Talvo\Backup\FTP with
// the values "hostname", "username", "password", "remotedir" (strings), "codepage",
// "passive", "anonymous", "port" and "ssl" (32-bit numbers). The settings are "defined"
// when the key exists.
//
// The password rests protected by the device's data protection (a binary value); a plain
// string value, as earlier versions stored it, is still read, and is replaced by its
// protected form as soon as it is read.
//
// Threading: any thread; the registry serialises.

#include "ftp/ftp_connection_settings.h"

namespace talvo {

inline constexpr std::u16string_view kFtpSettingsKeyPath = u"Software\\Talvo\\Backup\\FTP";

// Fills `settings` with the defaults, then reads the stored values; missing or unreadable
// values keep their defaults and longer strings are cut to their fields. False (defaults
// only) when no settings are stored.
bool LoadFtpSettings(FtpConnectionSettings* settings);
// Creates the key when needed and writes all nine values; false when the key cannot be
// created or a value not written. A password that cannot be protected is not stored.
bool SaveFtpSettings(const FtpConnectionSettings& settings);
bool FtpSettingsDefined();

}  // namespace talvo
