#pragma once
// Copies a host file into the device, for put and install: written beside the target
// first, so that a failed copy leaves an old file alone, with the host file's last-write
// time.

#include <string>
#include <string_view>

#include "base/error_code.h"
#include "platform/fs/file_system.h"

namespace talvo::devtool {

// 0, the device's error, or 30 (read fault) when the host file cannot be read.
ErrorCode CopyHostFileIntoDevice(platform::FileSystem& files, const std::string& host, std::u16string_view target);

}  // namespace talvo::devtool
