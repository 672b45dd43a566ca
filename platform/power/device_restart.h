#pragma once
// The device's restart (a soft reset): every process of the device ends (the caller, when
// it is one of them, gets WM_QUIT and ends on its own), the registry is made durable,
// services run again, the SIM waits for its PIN when its lock is on, the device is on,
// and the shell runs the shortcuts of the Startup folder as the device does after its
// start. Processes outside the device are never touched.
//
// A shortcut is the device's text form: optional length digits, "#", then the command
// line: the program (in double quotes when it holds blanks) and its arguments.
//
// Errors: the process table's and the registry's; a shortcut that cannot be run is
// listed in the report and the others still run.
// Threading: any thread; one restart at a time per device is the caller's affair.

#include <string>
#include <utility>
#include <vector>

#include "base/error_code.h"

namespace talvo::platform {

class Device;

struct RestartReport {
  std::vector<std::u16string> started;  // the shortcuts' command lines that were started
  std::vector<std::pair<std::u16string, ErrorCode>> failed;  // shortcut path and why
};

[[nodiscard]] ErrorCode RestartDevice(Device& device, RestartReport* report = nullptr);

// The program and the arguments of a shortcut's text; false for text that is none.
bool ParseShortcut(std::u16string_view text, std::u16string* program, std::u16string* arguments);

}  // namespace talvo::platform
