#pragma once
// Shared helpers of the restore tests: restores run the way a window runs them (start,
// attach, wait for the completion), a fresh second device that receives a copy of a set,
// and pictures of a device (its files and its registry) to compare two devices by.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/tests/engine_test_support.h"
#include "platform/device.h"
#include "restore/restore_operation.h"
#include "restore/restore_start.h"

namespace talvo::testing {

// A file as a walk of the device sees it.
struct DeviceFile {
  std::string bytes;
  FileTime last_write = 0;
  uint32_t attributes = 0;
};
// Every file of the device below `folder` (cards included when walking from "\"), by
// path, leaving out folders whose path begins with one of `skip`.
std::map<std::u16string, DeviceFile> WalkDevice(platform::Device& device, std::u16string_view folder = u"\\",
                                                const std::vector<std::u16string>& skip = {});
// Every value of a registry root as "key path\name = type:hex", sorted, leaving out keys
// whose path begins with one of `skip` (case-insensitive).
std::vector<std::string> DumpRegistry(platform::Device& device, platform::RegRoot root,
                                      const std::vector<std::u16string>& skip = {});

class RestoreTest : public EngineTest {
 protected:
  void TearDown() override;

  // Starts a full restore (or, with `patterns`, a partial one of the items they name)
  // of `set` on the current device, runs it and waits. The start's error when it did not
  // start.
  ErrorCode RunRestore(std::u16string_view set, const std::vector<std::u16string>& patterns = {},
                       bool exact_copy = false, Prompter* owner = nullptr, const RestoreServices& services = {},
                       ProgressDisplay* display = nullptr, std::u16string_view password = u"");
  // The operation last run.
  RestoreOperation* Restored() const { return driver_->operation_as<RestoreOperation>(); }
  // The status of the restore list's item with `path`; 0xFFFFFFFF when it has none.
  ErrorCode StatusOf(std::u16string_view path) const;

  // The sample device (every kind of item, a card) with a project of the whole device and
  // the whole card, its entries encrypted as `encryption` says (0 not, 1 traditional, 2
  // AES) with the password "pass word". Call from SetUp after DeviceTest::SetUp.
  void UseSampleProject(int encryption);

  // A second, empty device, made current, that holds a copy of `set` at the same path
  // and a card named like the sample's; the test's own device stays as it is.
  platform::Device& MakeFreshDeviceWithSet(std::u16string_view set);
  std::unique_ptr<TestDevice> fresh_;
};

}  // namespace talvo::testing
