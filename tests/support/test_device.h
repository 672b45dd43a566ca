#pragma once
// Test support: a fresh emulated device in a temporary folder, made the current device
// for the test's duration, with a manual clock by default so that time moves only when a
// test (or a sleep) moves it.

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/clock/shared_clock.h"
#include "platform/device.h"

namespace talvo::testing {

// 2026-03-07 09:05:02 UTC, the manual clock's default start.
inline constexpr FileTime kTestStartUtc = 134173479020000000ULL;

class TestDevice {
 public:
  // Creates the device (a failure fails the test) and makes it current. The time zone is
  // UTC unless `time_zone` names another.
  explicit TestDevice(bool manual_clock = true, const std::string& time_zone = "UTC");
  ~TestDevice();  // unsets the current device and removes the folder

  platform::Device& device() { return *device_; }
  // Null when the device runs on the host clock (or the shared clock).
  platform::ManualClock* clock() { return clock_; }
  // Switches the device to the clock that all its processes share (programs started on
  // it see the same time and their sleeps wait until the test moves it), starting at the
  // manual clock's time; fails the test on error.
  platform::SharedClock* UseSharedClock();
  const std::string& root() const { return root_; }

  std::string HostPath(std::u16string_view device_path);
  // Writes a device file (creating its folders); fails the test on error.
  void WriteFile(std::u16string_view path, std::string_view bytes);
  // The bytes of a device file; fails the test on error.
  std::string ReadFile(std::u16string_view path);
  bool Exists(std::u16string_view path);
  // Adds an inserted card "\<name>" backed by a folder in the device root.
  void AddCard(std::u16string_view name, uint64_t capacity = 0);

 private:
  std::string root_;
  std::unique_ptr<platform::Device> device_;
  platform::ManualClock* clock_ = nullptr;
};

// A FILETIME from calendar fields (a test failure when they are no date).
FileTime CalendarTime(int year, int month, int day, int hour, int minute, int second = 0);

// The bytes of a file of any device ("" and a test failure when it cannot be read).
std::string ReadDeviceFile(platform::Device& device, std::u16string_view path);

// A gtest fixture with a fresh device.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { dev_ = std::make_unique<TestDevice>(); }
  void TearDown() override { dev_.reset(); }
  std::unique_ptr<TestDevice> dev_;
};

}  // namespace talvo::testing
