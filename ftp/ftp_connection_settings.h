#pragma once
// The connection settings of the FTP mirror: filled from the registry (ftp_settings.h) or
// by the setup dialog for a connection test.

#include <cstdint>
#include <string>

namespace talvo {

// Code page choices for path names on the server.
inline constexpr int32_t kFtpCodePageAuto = -1;
inline constexpr int32_t kFtpCodePageAnsi = 0;
inline constexpr int32_t kFtpCodePageOem = 1;
inline constexpr int32_t kFtpCodePageUtf8 = 65001;

// Security: the value without kFtpProtectData is the mode.
inline constexpr uint32_t kFtpSecurityNone = 0;
inline constexpr uint32_t kFtpSecurityIfAvailable = 1;
inline constexpr uint32_t kFtpSecurityRequired = 2;
inline constexpr uint32_t kFtpProtectData = 16;  // protect data connections too

inline constexpr uint16_t kFtpDefaultPort = 21;

// Field limits in characters (without the terminating zero the device keeps).
inline constexpr size_t kFtpHostMax = 127;
inline constexpr size_t kFtpUserMax = 63;
inline constexpr size_t kFtpPasswordMax = 63;
inline constexpr size_t kFtpRemoteFolderMax = 259;

// The password sent for an anonymous login when none is given.
inline constexpr char16_t kFtpDefaultAnonymousPassword[] = u"talvo-backup@example.invalid";

// The longest wait of one send or receive; after an upload the final reply may take longer
// (FtpSession::Transfer).
inline constexpr uint32_t kFtpIoTimeoutMs = 30000;

struct FtpConnectionSettings {
  std::u16string host;           // name or dotted IPv4 address
  std::u16string user;           // empty means "anonymous"
  std::u16string password;       // empty means kFtpDefaultAnonymousPassword
  std::u16string remote_folder;  // absolute when it begins with "/"
  int32_t code_page = kFtpCodePageAuto;
  uint32_t anonymous = 0;        // used by the dialog only
  uint32_t passive = 1;          // 1 passive data connections, 0 active
  uint32_t port = kFtpDefaultPort;  // 0 means 21
  uint32_t security = kFtpSecurityNone;
  uint32_t io_timeout_ms = kFtpIoTimeoutMs;  // not stored: the program always waits as long

  uint32_t security_mode() const { return security & ~kFtpProtectData; }
  bool protect_data() const { return (security & kFtpProtectData) != 0; }
};

}  // namespace talvo
