#pragma once
// Where the running program lies on the device: its exceptions file and its start-up
// shortcuts are found beside it. The program's entry point names it; code that runs
// without that entry (tbackup, tests) gets the installed place.
//
// Threading: set once at start-up, before other threads read it.

#include <string>
#include <string_view>

namespace talvo {
namespace platform {
class Device;
}

inline constexpr std::u16string_view kInstalledProgramName = u"TalvoBackup.exe";

// The installed program: the folder of HKLM\Software\Apps\Talvo Backup "InstallDir"
// (or "InstlDir"), else "\Program Files\Talvo Backup\", with "TalvoBackup.exe".
std::u16string InstalledProgramPath(platform::Device& device);

void SetRunningProgramPath(std::u16string_view path);
// The path set, else InstalledProgramPath.
std::u16string RunningProgramPath(platform::Device& device);

}  // namespace talvo
