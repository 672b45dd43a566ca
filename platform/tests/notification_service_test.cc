// The notification service: entries that callers register, list, read and remove, kept
// across a new opening of the device; a runner pass that starts the due programs with
// their arguments through the shell and records bubbles, and leaves later entries alone.

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/notify/notification_runner.h"
#include "platform/notify/notification_service.h"
#include "platform/process/process_table.h"
#include "tests/support/device_programs.h"
#include "tests/support/fake_desktop_tool.h"
#include "tests/support/test_device.h"

namespace talvo::platform {
namespace {

using talvo::testing::CalendarTime;
using talvo::testing::DeviceTest;
using talvo::testing::ReadHostFile;
using talvo::testing::WaitUntil;

// FileTime counts 100-nanosecond ticks, so this can be added to or subtracted from a time
// directly.
constexpr FileTime kMinute = 60 * kFileTimeTicksPerSecond;

class NotificationServiceTest : public DeviceTest {
 protected:
  // Programs started by a runner pass may still be running when a test ends, so they are ended
  // while dev_ is still usable, before the base class tears down.
  void TearDown() override {
    (void)dev_->device().processes().EndAll();
    DeviceTest::TearDown();
  }
  NotificationService& service() { return dev_->device().notifications(); }
  // Local time, because triggers start at a local time; UTC here would shift which entries are due
  // wherever the two differ.
  FileTime Now() { return dev_->device().clock().LocalNow(); }
};

TEST_F(NotificationServiceTest, EntriesAreListedReadRemovedAndSurviveReopening) {
  const FileTime at = CalendarTime(2026, 3, 7, 10, 30);
  uint32_t alarm = 0, bubble = 0;
  // The empty action means that this entry only starts a program and shows no bubble.
  ASSERT_EQ(service().Register(TimeTrigger(at, u"\\Application Data\\Talvo Backup\\TBScheduler.exe",
                                           u"\"\\Program Files\\Talvo Backup\\TalvoBackup.exe\" 01DCAE0F3C6D8000"),
                               {}, &alarm),
            0u);
  // Registered second but due a minute before the alarm, so the handle list expected below, alarm
  // then bubble, cannot be in order of due time.
  ASSERT_EQ(service().Register(TimeTrigger(at - kMinute), BubbleAction(u"Talvo Backup", u"See log"), &bubble), 0u);
  EXPECT_NE(alarm, bubble);
  // The variable starts at 0, so a larger value also proves that Register wrote a handle.
  EXPECT_GT(alarm, 0u);

  // A second opening of the device (another program, or after a restart) sees them.
  std::unique_ptr<Device> other;
  ASSERT_EQ(Device::Open(dev_->root(), &other), 0u);
  std::vector<uint32_t> handles;
  ASSERT_EQ(other->notifications().Handles(&handles), 0u);
  EXPECT_EQ(handles, (std::vector<uint32_t>{alarm, bubble}));
  NotificationEntry entry;
  ASSERT_EQ(other->notifications().Get(alarm, &entry), 0u);
  EXPECT_EQ(entry.trigger.application, u"\\Application Data\\Talvo Backup\\TBScheduler.exe");
  EXPECT_EQ(entry.trigger.arguments, u"\"\\Program Files\\Talvo Backup\\TalvoBackup.exe\" 01DCAE0F3C6D8000");
  // The size and type that a valid time trigger carries; the malformed cases below change them to
  // 48 and 1 and are refused.
  EXPECT_EQ(entry.trigger.size, 52u);
  EXPECT_EQ(entry.trigger.type, 2u);
  // The start is checked in both of its forms, as a FileTime and as calendar fields, where 10:30
  // gives hour 10.
  EXPECT_EQ(entry.start_local, at);
  EXPECT_EQ(entry.trigger.start.hour, 10);
  EXPECT_EQ(entry.action.flags, 0u);
  ASSERT_EQ(other->notifications().Get(bubble, &entry), 0u);
  EXPECT_EQ(entry.action.flags, kNotificationDialog);
  EXPECT_EQ(entry.action.title, u"Talvo Backup");
  EXPECT_EQ(entry.action.text, u"See log");
  ASSERT_EQ(other->notifications().Flush(), 0u);

  ASSERT_EQ(service().Remove(alarm), 0u);
  // A removed handle is no longer known, so removing it again and reading it both fail with the
  // same code.
  EXPECT_EQ(service().Remove(alarm), err::kInvalidParameter);
  EXPECT_EQ(service().Get(alarm, &entry), err::kInvalidParameter);
  // The other opening was made before the removal and still sees it, so its list follows the
  // shared store and not a copy from when it was opened.
  ASSERT_EQ(other->notifications().Handles(&handles), 0u);
  EXPECT_EQ(handles, (std::vector<uint32_t>{bubble}));
}

TEST_F(NotificationServiceTest, MalformedRegistrationsAreRefused) {
  const FileTime at = CalendarTime(2026, 3, 7, 10, 30);
  NotificationTrigger wrong_size = TimeTrigger(at, u"\\Windows\\a.exe");
  // Each trigger here is valid except for one changed field, so the expected code can only come
  // from that field.
  wrong_size.size = 48;
  NotificationTrigger event_kind = TimeTrigger(at, u"\\Windows\\a.exe");
  event_kind.type = 1;
  NotificationTrigger no_date = TimeTrigger(at, u"\\Windows\\a.exe");
  no_date.start.month = 13;
  const struct {
    const char* name;
    NotificationTrigger trigger;
    NotificationAction action;
    ErrorCode expected;
  } cases[] = {
      {"trigger size", wrong_size, {}, err::kInvalidParameter},
      {"trigger kind", event_kind, {}, err::kNotSupported},
      {"start no date", no_date, {}, err::kInvalidParameter},
      {"nothing to do", TimeTrigger(at), {}, err::kInvalidParameter},
  };
  for (const auto& c : cases) {
    uint32_t handle = 0;
    EXPECT_EQ(service().Register(c.trigger, c.action, &handle), c.expected) << c.name;
  }
  // A refused registration must leave no entry behind.
  std::vector<uint32_t> handles;
  ASSERT_EQ(service().Handles(&handles), 0u);
  EXPECT_TRUE(handles.empty());
}

TEST_F(NotificationServiceTest, ARunnerPassStartsDueProgramsWithTheirArgumentsAndRecordsBubbles) {
  talvo::testing::InstallProgram(dev_->device(), TALVO_BIN_DIR "/device_test_program", u"\\Windows\\testapp.exe");
  const std::string log = dev_->root() + "/alarm.log";
  // The time is read once so that all four entries are placed around the same moment: one a minute
  // past, two exactly now, one a minute ahead.
  const FileTime now = Now();
  uint32_t due = 0, missing = 0, later = 0, bubble = 0;
  ASSERT_EQ(service().Register(TimeTrigger(now - kMinute, u"\\Windows\\testapp.exe",
                                           FromUtf8("--log " + log + " \"quoted arg\" 0123456789ABCDEF")),
                               {}, &due),
            0u);
  // This entry tests two things: a start equal to the current time already counts as due, and a
  // program that is not on the device is reported without stopping the pass.
  ASSERT_EQ(service().Register(TimeTrigger(now, u"\\Windows\\gone.exe", u"x"), {}, &missing), 0u);
  ASSERT_EQ(service().Register(TimeTrigger(now + kMinute, u"\\Windows\\testapp.exe", u"late"), {}, &later), 0u);
  ASSERT_EQ(service().Register(TimeTrigger(now), BubbleAction(u"Talvo Backup", u"Unable to find x"), &bubble), 0u);

  std::vector<FiredNotification> fired;
  ASSERT_EQ(RunDueNotifications(dev_->device(), &fired), 0u);
  // Three of the four entries are due; the one a minute ahead is not among them.
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(fired[0].handle, due);
  EXPECT_EQ(fired[0].result, 0u);
  EXPECT_NE(fired[0].pid, 0u);
  EXPECT_EQ(fired[1].handle, missing);
  // A failed start is the result of its own entry, while the pass as a whole still returns 0 and
  // goes on to the bubble.
  EXPECT_EQ(fired[1].result, err::kFileNotFound);
  EXPECT_EQ(fired[2].handle, bubble);
  // The program runs in its own process and may write its log after the pass has returned, so the
  // test waits for the line.
  ASSERT_TRUE(WaitUntil([&] { return ReadHostFile(log).find("start ") != std::string::npos; }));
  // The arguments must arrive as registered, inner quotes included, followed by the device path
  // the program was started under.
  EXPECT_NE(ReadHostFile(log).find("start --log " + log + " \"quoted arg\" 0123456789ABCDEF|\\Windows\\testapp.exe"),
            std::string::npos)
      << ReadHostFile(log);

  // Fired entries are gone; the later one waits; the record shows what was done.
  std::vector<uint32_t> handles;
  ASSERT_EQ(service().Handles(&handles), 0u);
  EXPECT_EQ(handles, (std::vector<uint32_t>{later}));
  std::vector<ShownBubble> bubbles;
  ASSERT_EQ(service().Bubbles(&bubbles), 0u);
  ASSERT_EQ(bubbles.size(), 1u);
  EXPECT_EQ(bubbles[0].title, u"Talvo Backup");
  EXPECT_EQ(bubbles[0].text, u"Unable to find x");
  // The bubble's time equals the value read before the registrations, which relies on the test
  // clock standing still unless a test moves it.
  EXPECT_EQ(bubbles[0].shown_local, now);
  std::vector<FiredNotification> record;
  ASSERT_EQ(service().FiredLog(&record), 0u);
  EXPECT_EQ(record.size(), 3u);

  // A second pass at the same time does nothing again.
  ASSERT_EQ(RunDueNotifications(dev_->device(), &fired), 0u);
  // The vector is passed in again without being cleared, so 3 is still the first pass's count and
  // the second pass added nothing.
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(NotificationServiceTest, OnADesktopSessionABubbleIsAlsoShownThere) {
  // Stands in for the desktop's notify-send and keeps the arguments it was run with.
  talvo::testing::FakeDesktopTool desktop(dev_->root(), "notify-send");
  uint32_t handle = 0;
  // The text holds a semicolon, a command substitution and quotes, which a shell would interpret
  // if the text were pasted into a command line.
  ASSERT_EQ(service().Register(TimeTrigger(Now()), BubbleAction(u"Talvo Backup", u"a; $(touch x) 'quoted'"), &handle),
            0u);
  EXPECT_EQ(RunDueNotifications(dev_->device()), 0u);
  ASSERT_TRUE(desktop.WaitForRun());
  // Each argument is followed by a bar, so this shows exactly three: the application name, the
  // title and the text, unexpanded and in one piece.
  EXPECT_EQ(desktop.LastArguments(), "--app-name=Talvo Backup|Talvo Backup|a; $(touch x) 'quoted'|");
}

}  // namespace
}  // namespace talvo::platform
