#pragma once
// The launcher that the program's alarms name: its bytes are the program's resource of
// type "EXE" with identifier 500, written out on demand to the program data folder.
//
// Threading: any thread; one writer of the launcher file at a time.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error_code.h"

namespace talvo {

inline constexpr std::u16string_view kLauncherFileName = u"TBScheduler.exe";
inline constexpr uint32_t kLauncherResourceId = 500;
// What the system reports for a resource that the program does not carry.
inline constexpr ErrorCode kResourceNameNotFound = 1814;

// The program data folder followed by "TBScheduler.exe".
std::u16string LauncherPath();

// Whether `application` (a device path) names the launcher: its file name, without
// regard to case, is "TBScheduler.exe".
bool IsLauncherPath(std::u16string_view application);

// The program's resource `type`/`id`; only "EXE" 500 exists. 1814 for any other.
ErrorCode FindProgramResource(std::u16string_view type, uint32_t id, std::span<const uint8_t>* bytes);

// Whether the resource is the real launcher (a build without one carries a stand-in
// that starts nothing).
bool LauncherResourceIsStandIn();

// Writes the launcher to `path` unless a file is there already (which is never
// replaced), creating the missing folders one level at a time. 0 or the error, which
// is logged as "FATAL: CantExtractScheduler".
ErrorCode ExtractLauncher(std::u16string_view path);

}  // namespace talvo
