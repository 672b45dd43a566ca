/*
 * Finds the program's path from three sources in order: a path set at start-up, an install folder
 * in the registry, then a fixed default folder. The set path lives in one function-local string,
 * and while that is empty it counts as not set.
 */
#include "device/program_location.h"

#include "platform/device.h"

namespace talvo {
namespace {

std::u16string& RunningPath() {
  static std::u16string path;
  return path;
}

}  // namespace

std::u16string InstalledProgramPath(platform::Device& device) {
  // A missing or empty InstallDir moves on to InstlDir.
  for (const char16_t* name : {u"InstallDir", u"InstlDir"}) {
    platform::RegValue value;
    if (device.registry().GetValue(platform::RegRoot::kLocalMachine, u"Software\\Apps\\Talvo Backup", name, &value) !=
        err::kOk) {
      continue;
    }
    std::u16string folder = platform::RegDataToString(value.data);
    if (folder.empty()) continue;
    if (folder.back() != u'\\') folder += u'\\';
    return folder + std::u16string(kInstalledProgramName);
  }
  return u"\\Program Files\\Talvo Backup\\" + std::u16string(kInstalledProgramName);
}

// The text is copied, so the caller's buffer may go afterwards.
void SetRunningProgramPath(std::u16string_view path) { RunningPath().assign(path); }

std::u16string RunningProgramPath(platform::Device& device) {
  return RunningPath().empty() ? InstalledProgramPath(device) : RunningPath();
}

}  // namespace talvo
