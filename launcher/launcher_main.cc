/*
 * Runs the launch as one straight sequence: remember the power state, switch the device on, poll
 * for the program file, start it. Each path returns 0, so a failure shows only in the bubble sink.
 * The saved power state is put back only when the file never turns up; once a start is attempted,
 * the device stays on.
 */
#include "launcher/launcher_main.h"

#include "base/format.h"
#include "platform/device.h"
#include "platform/power/power_service.h"
#include "platform/process/process_table.h"
#include "launcher/failure_bubble.h"

namespace talvo::launcher {
namespace {

bool IsFile(platform::Device& device, const std::u16string& path) {
  uint32_t attributes = 0;
  return device.files().GetAttributes(path, &attributes) == err::kOk && !(attributes & platform::kAttrDirectory);
}

// "TalvoBackup" of "\...\TalvoBackup.exe": the file name up to its first dot.
std::u16string ProgramName(const std::u16string& path) {
  const size_t slash = path.rfind(u'\\');
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

}  // namespace

int LauncherMain(platform::Device& device, const std::vector<std::u16string>& args, BubbleSink& bubbles) {
  if (args.size() < 3) return 0;
  const std::u16string& program = args[1];
  std::u16string state_name;
  uint32_t state_flags = platform::kPowerStateUnknown;
  // The unknown value doubles as the mark that there is nothing to restore, so a failed query has
  // to set it again.
  if (device.power().GetSystemPowerState(&state_name, &state_flags) != err::kOk) {
    state_flags = platform::kPowerStateUnknown;
  }
  (void)device.power().SetSystemPowerState(u"", platform::kPowerStateOn);  // best effort: the start goes on
  device.clock().Sleep(0);

  bool found = false;
  for (int attempt = 0; attempt < kFileTries; ++attempt) {
    if (IsFile(device, program)) {
      found = true;
      break;
    }
    // Follows each failed test, the last one included, so giving up takes 120 * 1000 ms of device
    // time.
    device.clock().Sleep(1000);
  }
  if (!found) {
    ShowFailureBubble(device, bubbles, Format(u"Unable to find %s", program));
    if (state_flags != platform::kPowerStateUnknown) {
      (void)device.power().SetSystemPowerState(state_name, state_flags);  // as it was, when it could be read
    }
    return 0;
  }
  uint32_t pid = 0;
  if (const ErrorCode e = device.processes().Start(program, args[2], &pid)) {
    ShowFailureBubble(device, bubbles, ProgramName(program) + Format(u": Scheduler failed to start [%u]", e));
  }
  return 0;
}

}  // namespace talvo::launcher
