/*
 * Sets up an emulated device in a temporary folder, makes it the process's current device, and
 * takes both down again at the end. The constructor works in order: device, time zone, clock, then
 * current device, so code that asks for the current device finds it configured. The device owns
 * its clock, and the test keeps only a bare pointer for moving the time. The file helpers go
 * through the device's own file layer, take device paths and report errors as gtest failures.
 */
#include "tests/support/test_device.h"

#include <filesystem>

#include "base/text.h"
#include "tests/support/run_tool.h"

namespace talvo::testing {

TestDevice::TestDevice(bool manual_clock, const std::string& time_zone) {
  root_ = MakeTempDir("device");
  ErrorCode e = platform::Device::Create(root_, &device_);
  if (e != 0) {
    // Records the failure without stopping the test: gtest's fatal assertions return from the
    // function and so cannot be used in a constructor.
    ADD_FAILURE() << "cannot create a device in " << root_ << ": " << e;
    return;
  }
  platform::DeviceConfig config = device_->config();
  config.SetString("device", "time_zone", time_zone);
  if (const ErrorCode set = device_->UpdateConfig(config)) ADD_FAILURE() << "cannot set the time zone: " << set;
  platform::SetProcessTimeZone(time_zone);
  if (manual_clock) {
    auto clock = std::make_unique<platform::ManualClock>(kTestStartUtc);
    // The bare pointer must be taken before the move, which leaves `clock` empty.
    clock_ = clock.get();
    device_->SetClock(std::move(clock));
  }
  platform::SetCurrentDevice(device_.get());
}

TestDevice::~TestDevice() {
  // Clears the current device only if it is still this one, so that another device made current
  // since then stays in place.
  if (platform::CurrentDevice() == device_.get()) platform::SetCurrentDevice(nullptr);
  device_.reset();
  std::error_code ec;
  // The overload with an error code reports a failed removal there instead of throwing from the
  // destructor.
  std::filesystem::remove_all(root_, ec);
}

platform::SharedClock* TestDevice::UseSharedClock() {
  platform::DeviceConfig config = device_->config();
  config.SetString("device", "clock", "shared");
  EXPECT_EQ(device_->UpdateConfig(config), 0u);
  std::unique_ptr<platform::SharedClock> shared;
  // Must run while the manual clock is still installed: its time carries over, so the switch does
  // not make the time jump.
  const FileTime start = clock_ ? clock_->UtcNow() : kTestStartUtc;
  EXPECT_EQ(platform::SharedClock::Open(device_->StatePath("run/clock"), start, 3600000, &shared), 0u);
  if (!shared) return nullptr;
  platform::SharedClock* raw = shared.get();
  // The manual clock is about to be replaced, so clock() must stop handing out its address.
  clock_ = nullptr;
  device_->SetClock(std::move(shared));
  return raw;
}

std::string TestDevice::HostPath(std::u16string_view device_path) {
  std::string host;
  const ErrorCode e = device_->files().HostPath(device_path, &host);
  EXPECT_EQ(e, 0u) << ToUtf8(device_path);
  return host;
}

// The search starts at index 1 to skip the leading separator: "\a\b\c.txt" creates "\a", then
// "\a\b", and leaves the last part for the file.
void TestDevice::WriteFile(std::u16string_view path, std::string_view bytes) {
  // Create the folders on the way.
  for (size_t at = path.find_first_of(u"\\/", 1); at != std::u16string_view::npos;
       at = path.find_first_of(u"\\/", at + 1)) {
    (void)device_->files().CreateDirectory(path.substr(0, at));  // folders on the way may exist
  }
  std::unique_ptr<platform::File> f;
  ErrorCode e = device_->files().CreateFile(path, platform::kGenericWrite, platform::kShareNone,
                                            platform::CreateDisposition::kCreateAlways, 0, &f);
  ASSERT_EQ(e, 0u) << ToUtf8(path);
  uint32_t written = 0;
  ASSERT_EQ(f->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written), 0u);
  ASSERT_EQ(f->Close(), 0u);
}

FileTime CalendarTime(int year, int month, int day, int hour, int minute, int second) {
  SystemTime st;
  st.year = static_cast<uint16_t>(year);
  st.month = static_cast<uint16_t>(month);
  st.day = static_cast<uint16_t>(day);
  st.hour = static_cast<uint16_t>(hour);
  st.minute = static_cast<uint16_t>(minute);
  st.second = static_cast<uint16_t>(second);
  FileTime ft = 0;
  EXPECT_TRUE(SystemTimeToFileTime(st, &ft)) << year << "-" << month << "-" << day;
  return ft;
}

std::string ReadDeviceFile(platform::Device& device, std::u16string_view path) {
  std::unique_ptr<platform::File> f;
  // Shares writing: tests read logs that the program under test may be appending to at that
  // moment, and a reader that denied writers would fail with a sharing violation then.
  const ErrorCode e = device.files().CreateFile(path, platform::kGenericRead,
                                                platform::kShareRead | platform::kShareWrite,
                                                platform::CreateDisposition::kOpenExisting, 0, &f);
  EXPECT_EQ(e, 0u) << ToUtf8(path);
  // EXPECT_EQ lets the function go on, so this return keeps the loop from using a file that was
  // not opened.
  if (e != 0) return {};
  std::string out;
  char buf[65536];
  for (;;) {
    uint32_t got = 0;
    if (f->Read(buf, sizeof buf, &got) != 0 || got == 0) break;
    out.append(buf, got);
  }
  return out;
}

std::string TestDevice::ReadFile(std::u16string_view path) { return ReadDeviceFile(*device_, path); }

// True for folders as well as files, since it asks only for attributes.
bool TestDevice::Exists(std::u16string_view path) {
  uint32_t attrs = 0;
  return device_->files().GetAttributes(path, &attrs) == 0;
}

void TestDevice::AddCard(std::u16string_view name, uint64_t capacity) {
  platform::CardConfig card;
  card.folder_name = std::u16string(name);
  card.manufacturer_id = "TestCards";
  card.serial_number = "0001";
  card.capacity = capacity;
  card.inserted = true;
  ASSERT_EQ(device_->AddCard(card), 0u);
}

}  // namespace talvo::testing
