#pragma once
// Helpers of the talvo-device tests: running the real binary, walking a device's files
// and registry.

#include <string>
#include <vector>

#include "base/error_code.h"
#include "platform/device.h"
#include "tests/support/test_device.h"  // ReadDeviceFile

namespace talvo::testing {

struct ToolResult {
  int code = -1;
  std::string output;  // stdout and stderr together
};

// Runs talvo-device from the build's bin/ with `args`.
ToolResult RunDeviceTool(const std::vector<std::string>& args);

struct WalkedEntry {
  std::u16string path;
  platform::FindData data;
};

// Every entry below `folder` (files and folders, breadth first, in listing order).
// Mounted volumes met on the way (the cards in the root) are listed but not entered.
std::vector<WalkedEntry> WalkFiles(platform::Device& device, const std::u16string& folder);


// One line per key and value of a root: "key|path" and "value|path|name|type|hex data".
std::vector<std::string> DumpRegistry(platform::Device& device, platform::RegRoot root);

}  // namespace talvo::testing
