/*
 * Checks the device layer from its folder on disk up to its clock and worker threads. The plain
 * tests make their own temporary root and remove it at the end, while those on DeviceTest use the
 * ready device in dev_. Configuration is the shared state: UpdateConfig writes it to device.conf,
 * and the same values then answer the version, owner and memory queries, also for a second Device
 * opened on the same root.
 */
#include "platform/device.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/system/system_messages.h"
#include "platform/thread/thread.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"

namespace talvo::platform {
namespace {

using talvo::testing::DeviceTest;

TEST(DeviceOpenTest, CreateOpenAndRefuseDamage) {
  const std::string root = talvo::testing::MakeTempDir("dev");
  std::unique_ptr<Device> d;
  EXPECT_EQ(Device::Open(root, &d), err::kFileNotFound);
  ASSERT_EQ(Device::Create(root, &d), 0u);
  EXPECT_EQ(Device::Create(root, &d), err::kAlreadyExists);
  d.reset();
  {
    // Opening the stream truncates what Create wrote, and the temporary closes at the end of the
    // statement, so Open below reads exactly these two lines.
    std::ofstream(root + "/device.conf") << "[device]\nthis line is broken\n";
  }
  EXPECT_EQ(Device::Open(root, &d), err::kInvalidData);
  std::filesystem::remove_all(root);
}

TEST(DeviceConfigTest, SavingKeepsOneHeaderAndTheUsersComments) {
  const std::string root = talvo::testing::MakeTempDir("dev");
  std::unique_ptr<Device> d;
  ASSERT_EQ(Device::Create(root, &d), 0u);
  d.reset();
  {
    std::ifstream in(root + "/device.conf");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The text has to be in memory before this point, because opening the output stream empties
    // the file. The note ends up above the header that Create wrote.
    std::ofstream(root + "/device.conf") << "# my own note\n" << text;
  }
  ASSERT_EQ(Device::Open(root, &d), 0u);
  // Three saves in a row would show a header or comment that is added again on each save. Only the
  // last value, 2, may remain in the file.
  for (int i = 0; i < 3; ++i) {
    DeviceConfig config = d->config();
    config.SetInt("device", "saved", i);
    ASSERT_EQ(d->UpdateConfig(config), 0u);
  }
  d.reset();
  std::ifstream in(root + "/device.conf");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The search resumes one character after each hit, so repeated copies are counted separately.
  auto count = [&text](const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("# Talvo Backup emulated device."), 1u) << text;
  // With a start position of 0, rfind can match only at the very beginning. The header must
  // therefore be first again, although the note was put in front of it.
  EXPECT_EQ(text.rfind("# Talvo Backup emulated device.", 0), 0u) << text;
  EXPECT_EQ(count("# my own note"), 1u) << text;
  EXPECT_EQ(count("saved = 2"), 1u) << text;
  ASSERT_EQ(Device::Open(root, &d), 0u);
  d.reset();
  std::filesystem::remove_all(root);
}

TEST(DeviceConfigTest, KeepsUnknownEntriesAndComments) {
  DeviceConfig c;
  ASSERT_EQ(DeviceConfig::Parse("# top\n[device]\nfuture = 1\n[card \"SD Card\"]\ninserted = no\n", &c), 0u);
  EXPECT_EQ(c.GetString("device", "future"), "1");
  ASSERT_NE(c.Section("card", "SD Card"), nullptr);
  EXPECT_FALSE(ParseConfigBool(*c.Section("card", "SD Card")->Find("inserted")).value());
  const std::string text = c.Serialize();
  EXPECT_NE(text.find("# top"), std::string::npos);
  EXPECT_NE(text.find("[card \"SD Card\"]"), std::string::npos);
  int line = 0;
  EXPECT_EQ(DeviceConfig::Parse("[device]\nkey value\n", &c, &line), err::kInvalidData);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(ParseConfigInt("0x10").value(), 16);
  // The whole text has to be a number. Leading digits followed by letters give no value, not 12.
  EXPECT_FALSE(ParseConfigInt("12abc").has_value());
}

TEST_F(DeviceTest, SystemInformationComesFromTheConfiguration) {
  DeviceConfig c = dev_->device().config();
  c.SetString("device", "os_version", "4.21.1088");
  c.SetString("device", "oem_info", "HTC Wizard");
  c.SetInt("device", "memory_total", 64 << 20);
  c.SetInt("device", "memory_available", 16 << 20);
  ASSERT_EQ(dev_->device().UpdateConfig(c), 0u);
  const OsVersion v = dev_->device().os_version();
  EXPECT_EQ(v.major, 4u);
  EXPECT_EQ(v.minor, 21u);
  EXPECT_EQ(v.build, 1088u);
  EXPECT_EQ(dev_->device().oem_info(), u"HTC Wizard");
  const MemoryStatus m = dev_->device().memory_status();
  EXPECT_EQ(m.available_physical, 16u << 20);
  // The load is the used share in percent: (64 - 16) / 64 = 75.
  EXPECT_EQ(m.memory_load, 75u);
  // Another process sees the change through the file.
  std::unique_ptr<Device> other;
  ASSERT_EQ(Device::Open(dev_->root(), &other), 0u);
  EXPECT_EQ(other->oem_info(), u"HTC Wizard");
}

TEST_F(DeviceTest, CardIdentityReply) {
  CardConfig card;
  card.folder_name = u"Storage Card";
  card.manufacturer_id = "SanDisk";
  card.serial_number = "0x1234ABCD";
  ASSERT_EQ(dev_->device().AddCard(card), 0u);
  EXPECT_EQ(dev_->device().AddCard(card), err::kAlreadyExists);
  std::vector<uint8_t> reply;
  ASSERT_EQ(dev_->device().QueryStorageId(u"\\Storage Card\\Vol:", 256, &reply), 0u);
  ASSERT_GE(reply.size(), 16u);
  // The length, and the two offsets at bytes 8 and 12, are read here as single low bytes. That is
  // enough because this reply is short.
  EXPECT_EQ(reply[0], reply.size());
  EXPECT_EQ(reply[4], 0);  // both strings present
  // Building the string from a bare pointer relies on a terminating zero after each text in the
  // reply.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply[reply[8]])), "SanDisk");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply[reply[12]])), "0x1234ABCD");
  // Eight bytes cannot hold even the 16 bytes that the reply was checked to have above.
  EXPECT_EQ(dev_->device().QueryStorageId(u"\\Storage Card\\Vol:", 8, &reply), err::kInsufficientBuffer);
  EXPECT_EQ(dev_->device().QueryStorageId(u"\\Other\\Vol:", 256, &reply), err::kFileNotFound);
  const auto cards = dev_->device().FindFlashCards();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].name, u"Storage Card");
  EXPECT_EQ(cards[0].attributes, kAttrDirectory | kAttrTemporary);
}

TEST_F(DeviceTest, ManualClockMovesOnlyWhenTold) {
  Clock& clock = dev_->device().clock();
  const FileTime t0 = clock.UtcNow();
  const uint32_t tick0 = clock.TickCount();
  clock.Sleep(90000);  // returns at once
  // File times count units of 100 ns, so 90000 ms * 10000 = 900000000. The tick count stays in
  // milliseconds.
  EXPECT_EQ(clock.UtcNow() - t0, 900000000u);
  EXPECT_EQ(clock.TickCount() - tick0, 90000u);
}

TEST(TimeZoneTest, LocalAndUtcRoundTrip) {
  SetProcessTimeZone("Europe/Berlin");
  const FileTime summer_utc = UnixSecondsToFileTime(1782000000);  // June 2026
  // Berlin is two hours ahead of UTC in summer and one in winter, so the offset must follow the
  // date being converted, not the date of the test run.
  EXPECT_EQ(UtcToLocal(summer_utc) - summer_utc, 2ULL * 3600 * 10000000);
  EXPECT_EQ(LocalToUtc(UtcToLocal(summer_utc)), summer_utc);
  const FileTime winter_utc = UnixSecondsToFileTime(1767225600);  // 1 Jan 2026
  EXPECT_EQ(UtcToLocal(winter_utc) - winter_utc, 1ULL * 3600 * 10000000);
  EXPECT_EQ(LocalToUtc(UtcToLocal(winter_utc)), winter_utc);
  // The zone belongs to the whole process, so it is put back for the tests that run after this
  // one.
  SetProcessTimeZone("UTC");
}

TEST(SystemMessagesTest, KnownAndUnknownCodes) {
  std::u16string text;
  ASSERT_TRUE(SystemMessageText(32, &text));
  EXPECT_EQ(text, u"The process cannot access the file because it is being used by another process.");
  EXPECT_FALSE(SystemMessageText(0x20000065, &text));
}

TEST(WorkerThreadTest, RunsOnlyAfterResume) {
  // The thread body holds a reference to this counter, so it is declared before the thread object
  // and outlives it.
  std::atomic<int> ran{0};
  std::unique_ptr<WorkerThread> t;
  ASSERT_EQ(WorkerThread::Create([&] { ran = 1; }, &t), 0u);
  EXPECT_EQ(ran.load(), 0);
  t->Resume();
  // Joining first makes the check below certain; after Resume alone the body may not have run yet.
  t->Join();
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(t->finished());
  // A thread that is never resumed is released without running.
  std::unique_ptr<WorkerThread> never;
  ASSERT_EQ(WorkerThread::Create([&] { ran = 2; }, &never), 0u);
  never.reset();
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace talvo::platform
