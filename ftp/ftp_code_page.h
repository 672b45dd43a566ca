#pragma once
// Text conversions of the FTP session: path names go to the server in the session's code
// page (Ansi = Windows-1252, OEM = code page 437, or UTF-8); user name and password in
// the device's default code page (Ansi).
//
// All functions are pure and thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

namespace talvo {

// `code_page` is one of kFtpCodePageAnsi, kFtpCodePageOem, kFtpCodePageUtf8; Auto-Detect
// converts as OEM. Characters a single-byte code page lacks become '?'.
std::string FtpEncode(std::u16string_view text, int32_t code_page);
std::u16string FtpDecode(std::string_view bytes, int32_t code_page);

}  // namespace talvo
