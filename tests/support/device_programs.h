#pragma once
// Test support for the device's running side: device programs installed into a test
// device, and bounded waits on real processes.

#include <functional>
#include <string>
#include <string_view>

#include "platform/device.h"

namespace talvo::testing {

// Copies the host program into the device at `device_path` (creating its folders) and
// makes it executable; fails the test on error.
void InstallProgram(platform::Device& device, const std::string& host_program, std::u16string_view device_path);

// Polls `condition` until it holds; false after `real_limit_ms` of real time. Only a
// safety net for waits on real processes: the condition should come true at once.
bool WaitUntil(const std::function<bool()>& condition, int real_limit_ms = 20000);

// The text of a host file ("" when it cannot be read).
std::string ReadHostFile(const std::string& path);

}  // namespace talvo::testing
