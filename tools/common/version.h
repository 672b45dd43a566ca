#pragma once
// The version the tools print for --version.

#include <string>
#include <string_view>

namespace talvo::tools {

// "2.10".
std::string_view VersionNumber();
// "tbackup (Talvo Backup) 2.10".
std::string VersionLine(std::string_view program);

}  // namespace talvo::tools
