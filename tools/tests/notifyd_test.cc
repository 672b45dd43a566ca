// talvo-device notifyd as a real device process on the clock that the device's processes
// share: an alarm runs its program with its arguments when the clock reaches it, also
// after notifyd was stopped and started again in between; a bubble is recorded and shown
// by "notify list --bubbles"; "notify clear" empties the service.

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/notify/notification_service.h"
#include "platform/process/process_table.h"
#include "tests/support/device_programs.h"
#include "tests/support/test_device.h"
#include "tools/tests/tool_test_support.h"

namespace talvo::testing {
namespace {

using platform::NotificationEntry;

// Clock steps are in milliseconds, while FileTime counts units of 100 nanoseconds; hence the
// factor 10000 wherever a trigger time is computed from this.
constexpr uint64_t kMinuteMs = 60 * 1000;

class NotifydTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev_ = std::make_unique<TestDevice>();
    clock_ = dev_->UseSharedClock();
    ASSERT_NE(clock_, nullptr);
    InstallProgram(device(), TALVO_BIN_DIR "/device_test_program", u"\\Windows\\testapp.exe");
  }
  // The processes are ended before the device goes away, so that none still works in its
  // directory. This also ends a notifyd left running by a test that failed halfway.
  void TearDown() override {
    (void)device().processes().EndAll();
    dev_.reset();
  }
  platform::Device& device() { return dev_->device(); }

  void StartNotifyd() {
    ASSERT_EQ(device().processes().StartHost(TALVO_BIN_DIR "/talvo-device", {"--device", dev_->root(), "notifyd"},
                                             u"notifyd.exe", &notifyd_),
              0u);
    WaitAsleep();
    std::unique_ptr<platform::ProcessHandle> h;
    ASSERT_EQ(device().processes().Open(notifyd_, &h), 0u) << "notifyd ended";
  }
  void StopNotifyd() {
    std::unique_ptr<platform::ProcessHandle> handle;
    ASSERT_EQ(device().processes().Open(notifyd_, &handle), 0u);
    ASSERT_EQ(handle->Terminate(1), 0u);
    ASSERT_TRUE(handle->WaitTerminated(10000));
  }
  // Waits until notifyd sleeps on the clock again after its last pass.
  void WaitAsleep() {
    ASSERT_TRUE(WaitUntil([&] {
      uint32_t wake = 0;
      return clock_->NextWake(&wake) && wake > clock_->TickCount();
    })) << Debug();
  }
  void Advance(uint64_t ms) {
    clock_->Advance(ms);
    WaitAsleep();
  }
  std::string Debug() {
    uint32_t wake = 0;
    bool any = clock_->NextWake(&wake);
    std::unique_ptr<platform::ProcessHandle> h;
    ErrorCode e = device().processes().Open(notifyd_, &h);
    return "sleepers " + std::to_string(clock_->Sleepers()) + " any " + std::to_string(any) + " wake " +
           std::to_string(wake) + " tick " + std::to_string(clock_->TickCount()) + " open " + std::to_string(e) +
           " exit " + (h ? std::to_string(h->ExitCode()) : "-");
  }
  size_t Pending() {
    std::vector<uint32_t> handles;
    EXPECT_EQ(device().notifications().Handles(&handles), 0u);
    return handles.size();
  }

  std::unique_ptr<TestDevice> dev_;
  platform::SharedClock* clock_ = nullptr;
  uint32_t notifyd_ = 0;
};

TEST_F(NotifydTest, AnAlarmRunsItsProgramAtItsTimeAcrossARestartOfNotifyd) {
  const std::string log = dev_->root() + "/alarm.log";
  // Read once, so that all triggers are offsets from the same moment and match the steps of the
  // clock below.
  const FileTime now = device().clock().LocalNow();
  const FileTime hour = 60 * kMinuteMs * 10000;
  uint32_t alarm = 0, bubble = 0;
  ASSERT_EQ(device().notifications().Register(
                platform::TimeTrigger(now + hour, u"\\Windows\\testapp.exe",
                                      FromUtf8("--log " + log + " \"\\Storage Card\\Talvo Backup.exe\" 01DCAE0F3C6D8000")),
                {}, &alarm),
            0u);
  // Due 70 minutes after the start, ten after the alarm, so the two entries can be seen leaving
  // the list one at a time.
  ASSERT_EQ(device().notifications().Register(platform::TimeTrigger(now + hour + 10 * kMinuteMs * 10000),
                                              platform::BubbleAction(u"Talvo Backup", u"Talvo Backup: No power"),
                                              &bubble),
            0u);

  StartNotifyd();
  Advance(30 * kMinuteMs);
  EXPECT_EQ(ReadHostFile(log), "") << "nothing is due before its time";
  EXPECT_EQ(Pending(), 2u);

  StopNotifyd();
  // Calls the clock directly, because the Advance helper would wait for a sleeping notifyd. 30 +
  // 29 gives 59 minutes, one short of the alarm, so the restarted process must find both entries
  // still pending.
  clock_->Advance(29 * kMinuteMs);  // nobody runs the entries while notifyd is down
  StartNotifyd();
  EXPECT_EQ(Pending(), 2u);
  Advance(kMinuteMs);
  // The alarm's program is a process of its own and writes its log at its own pace, so notifyd
  // being asleep does not mean the line is there yet.
  ASSERT_TRUE(WaitUntil([&] { return ReadHostFile(log).find("start ") != std::string::npos; }));
  EXPECT_NE(ReadHostFile(log).find("start --log " + log +
                                   " \"\\Storage Card\\Talvo Backup.exe\" 01DCAE0F3C6D8000|\\Windows\\testapp.exe"),
            std::string::npos)
      << ReadHostFile(log);
  EXPECT_EQ(Pending(), 1u);

  Advance(10 * kMinuteMs);
  EXPECT_EQ(Pending(), 0u);
  const ToolResult bubbles = RunDeviceTool({"--device", dev_->root(), "notify", "list", "--bubbles"});
  EXPECT_EQ(bubbles.code, 0);
  EXPECT_NE(bubbles.output.find("Talvo Backup\tTalvo Backup: No power"), std::string::npos) << bubbles.output;
  const ToolResult fired = RunDeviceTool({"--device", dev_->root(), "notify", "list", "--fired"});
  EXPECT_NE(fired.output.find("\\Windows\\testapp.exe --log"), std::string::npos) << fired.output;

  // A pending entry shows in the list; clear --all removes it and the record.
  uint32_t later = 0;
  // Three hours after the start lies well beyond the 70 minutes the clock has moved, so this entry
  // stays pending until it is cleared.
  ASSERT_EQ(device().notifications().Register(platform::TimeTrigger(now + 3 * hour, u"\\Windows\\x.exe", u"a b"), {},
                                              &later),
            0u);
  const ToolResult list = RunDeviceTool({"--device", dev_->root(), "notify", "list"});
  EXPECT_NE(list.output.find("\trun \\Windows\\x.exe a b"), std::string::npos) << list.output;
  EXPECT_EQ(RunDeviceTool({"--device", dev_->root(), "notify", "clear", "--all"}).code, 0);
  EXPECT_EQ(Pending(), 0u);
  EXPECT_EQ(RunDeviceTool({"--device", dev_->root(), "notify", "list", "--bubbles"}).output, "");
  StopNotifyd();
}

}  // namespace
}  // namespace talvo::testing
