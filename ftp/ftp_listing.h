#pragma once
// Parsing of directory listing lines as FTP servers send them for "LIST": fact lists
// ("+" lines), Unix-style long listings, VMS-style and MS-DOS-style entries. Lines of no
// known form, and lines too damaged to read, are not entries.
//
// All functions are pure and thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

namespace talvo {

struct FtpDirEntry {
  std::u16string name;  // at most kFtpDirEntryNameMax characters
  bool is_directory = false;
  uint32_t size = 0;    // bytes; larger sizes read as 0xFFFFFFFF
  uint32_t time = 0;    // modification time, seconds since 1970, as the server gives it
};

inline constexpr size_t kFtpDirEntryNameMax = 259;

// Parses one line (without its line end). `code_page` converts the name; `now_seconds`
// (the device's local time, seconds since 1970) places Unix dates given without a year.
bool ParseFtpListingLine(std::string_view line, int32_t code_page, int64_t now_seconds,
                         FtpDirEntry* entry);

// Seconds since 1970 of a calendar date and time of day, or -1 when a field is out of
// range (year 1 to 9999, month 1 to 12, day 1 to 31, hour 0 to 23, minute 0 to 59).
int64_t FtpCalendarSeconds(int year, int month, int day, int hour, int minute);

}  // namespace talvo
