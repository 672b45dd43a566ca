// The windows of a scheduled backup: the countdown on the device clock and its three
// answers, and a scheduled request that reaches the open program and backs up the due
// project in the progress window.

#include <QPushButton>

#include <gtest/gtest.h>

#include "base/format.h"
#include "base/text.h"
#include "core/options.h"
#include "engine/operation_log.h"
#include "platform/notify/notification_service.h"
#include "platform/power/power_service.h"
#include "platform/registry/registry.h"
#include "project/backup_set.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "engine/user_notice.h"
#include "schedule/launcher_file.h"
#include "schedule/notice_bubbles.h"
#include "ui/framework/page_window.h"
#include "ui/main/countdown_window.h"
#include "ui/main/main_frame.h"
#include "ui/main/progress_window.h"
#include "ui/main/scheduled_run_link.h"
#include "ui/tests/ui_test_support.h"

namespace talvo::ui {
namespace {

using testing::ModalScript;
using testing::ProcessEvents;

// Adds the notice bubbles to the window fixture and offers helpers for the scheduled start. The
// bubbles are installed once the base has made the device, and the notifier is cleared before the
// base drops that device, so no notice can reach a device that is gone.
class ScheduledWindowTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    InstallNoticeBubbles();
  }
  void TearDown() override {
    SetUserNotifier(nullptr);
    WindowTest::TearDown();
  }
  StartRequest Scheduled(FileTime time) {
    StartRequest r;
    r.isScheduled = 1;
    r.scheduledTime = time;
    return r;
  }
  // Returns the whole notification list of the device, which can hold bubbles as well as alarms; a
  // test that needs one kind has to filter by the action flags. EXPECT is used because a fatal
  // assertion cannot stand in a function that returns a value.
  std::vector<platform::NotificationEntry> Alarms() {
    std::vector<platform::NotificationEntry> entries;
    EXPECT_EQ(dev().device().notifications().List(&entries), 0u);
    return entries;
  }
  // The modal widget is the surrounding PageWindow and the countdown is the page inside it, so two
  // casts are needed. Gives null for a message box or for another page.
  static CountdownWindow* Countdown(QWidget* modal) {
    auto* window = qobject_cast<PageWindow*>(modal);
    return window ? qobject_cast<CountdownWindow*>(window->page()) : nullptr;
  }
};

// The handler only reads the button labels and presses nothing, so the window has to end by itself
// when the time is up. The result is then true, meaning that the backup goes ahead, and no alarm
// is left behind.
TEST_F(ScheduledWindowTest, TheCountdownRunsOutOnTheDeviceClock) {
  // File times count 100 ns ticks, so dividing a difference by 10000 gives milliseconds: the 10001
  // expected below is 10.001 seconds.
  const FileTime start = clock()->LocalNow();
  StartRequest request = Scheduled(start);
  ModalScript script;
  QString first_text;
  script.Then([&](QWidget* modal) {
    ASSERT_NE(Countdown(modal), nullptr);
    EXPECT_EQ(Countdown(modal)->button(kCountdownGo)->text(), QStringLiteral("Backup"));
    EXPECT_EQ(Countdown(modal)->button(kCountdownWait)->text(), QStringLiteral("Wait 2 min"));
    EXPECT_EQ(Countdown(modal)->button(kCountdownCancel)->text(), QStringLiteral("Cancel"));
  });
  EXPECT_TRUE(DecideCountdown(&request, nullptr));
  EXPECT_EQ(request.countdownPassed, 1u);
  // Ten seconds (and the first millisecond) of device time have passed, none of real time.
  EXPECT_EQ((clock()->LocalNow() - start) / 10000, 10001u);
  EXPECT_TRUE(Alarms().empty());
}

TEST_F(ScheduledWindowTest, WaitTwoMinutesReArmsAndCancelReschedules) {
  // On the shared clock the countdown stands still until the test moves it, so the
  // buttons are pressed while it runs.
  const FileTime planned = clock()->LocalNow();
  // The planned time is read before the clock is switched, so the checks below allow a small
  // difference between the two.
  ASSERT_NE(dev().UseSharedClock(), nullptr);
  {
    StartRequest request = Scheduled(planned);
    ModalScript script;
    script.Then([&](QWidget* modal) { Countdown(modal)->button(kCountdownWait)->click(); });
    // False means that no backup is to run now; countdownPassed stays 0 because the countdown did
    // not reach its end.
    EXPECT_FALSE(DecideCountdown(&request, nullptr));
    EXPECT_EQ(request.countdownPassed, 0u);
    const auto alarms = Alarms();
    ASSERT_EQ(alarms.size(), 1u);
    // The argument ends with the planned time as 16 hexadecimal digits. It keeps the original
    // slot, while the delay shows only in the alarm's start time.
    EXPECT_TRUE(EndsWithNoCase(alarms[0].trigger.arguments, Format(u" %016I64X", planned)));
    // Two minutes after the moment the button was pressed.
    EXPECT_GE(alarms[0].start_local, planned + 1200000000ULL);
    // 1200000000 ticks are 120 seconds. The press comes a little after the planned time was read,
    // so up to ten seconds more are accepted.
    EXPECT_LE(alarms[0].start_local, planned + 1200000000ULL + 10 * kFileTimeTicksPerSecond);
    EXPECT_NE(TraceLogText().find("User: Wait 2 min\n"), std::string::npos);
  }
  {
    // The alarm made by the block above is still registered at this point, so the empty list
    // expected below also shows that cancelling removes it.
    StartRequest request = Scheduled(planned);
    ModalScript script;
    script.Then([&](QWidget* modal) { Countdown(modal)->button(kCountdownCancel)->click(); });
    EXPECT_FALSE(DecideCountdown(&request, nullptr));
    EXPECT_TRUE(Alarms().empty()) << "no project is scheduled: Reschedule clears";
    EXPECT_NE(TraceLogText().find("User: Cancel backup\n"), std::string::npos);
  }
  // Without the countdown option no window opens.
  GlobalOptions().NoCountdown = 1;
  StartRequest request = Scheduled(planned);
  // Has no handlers on purpose: a window that did open would be recorded and closed instead of
  // blocking the test.
  ModalScript script;
  EXPECT_TRUE(DecideCountdown(&request, nullptr));
  EXPECT_TRUE(script.seen().empty());
}

// No button is pressed here. The phone status written to the registry while the window is open
// ends the countdown, with the same outcome as the wait button: false, and one alarm that carries
// the planned time.
TEST_F(ScheduledWindowTest, AnIncomingCallDuringTheCountdownWaitsTwoMinutes) {
  const FileTime planned = clock()->LocalNow();
  ASSERT_NE(dev().UseSharedClock(), nullptr);
  StartRequest request = Scheduled(planned);
  ModalScript script;
  script.Then([&](QWidget* modal) {
    ASSERT_NE(Countdown(modal), nullptr);
    const uint32_t ringing = 0x10000;
    // The size of 4 bytes has to match the DWORD type and the 32-bit variable.
    ASSERT_EQ(dev().device().registry().PutValue(platform::RegRoot::kLocalMachine, u"System\\State\\Phone",
                                                 u"Status", platform::kRegDword, &ringing, 4),
              0u);
  });
  EXPECT_FALSE(DecideCountdown(&request, nullptr));
  const auto alarms = Alarms();
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_TRUE(EndsWithNoCase(alarms[0].trigger.arguments, Format(u" %016I64X", planned)));
  EXPECT_GE(alarms[0].start_local, planned + 1200000000ULL);
}

// Follows one schedule over two days. The first request backs up the project and arms the alarm
// for the next day; the second finds the battery low, adds no backup set, and leaves a log entry
// and one bubble.
TEST_F(ScheduledWindowTest, AScheduledRequestInTheOpenProgramBacksUpTheDueProject) {
  dev().WriteFile(u"\\My Documents\\Notes\\today.txt", "a note");
  AddProject(u"Daily");
  Projects().GetProjectList();
  const int index = Projects().IndexOfName(u"Daily");
  // Stops the test on a negative index before the cast to size_t below would turn it into a huge
  // one.
  ASSERT_GT(index, 0);
  Project project;
  ASSERT_EQ(LoadProject(Projects().path(static_cast<size_t>(index)), nullptr, &project), 0u);
  // The slot is the start of the current minute, so the project is already due when the request
  // arrives.
  const FileTime slot = ScheduleFullBackupNow(project);
  GlobalOptions().NoCountdown = 1;

  StartRequest interactive;
  interactive.scheduledTime = kNoScheduledTime;
  MainFrame frame(interactive);
  ASSERT_EQ(frame.Create(), 0u);
  ProcessEvents();
  ModalScript script;
  bool progress_seen = false;
  // Only looks at the window and leaves it open, so the backup can run to its end. The handler is
  // still needed, because the script rejects a page for which none is queued.
  script.Then([&](QWidget* modal) {
    auto* window = qobject_cast<PageWindow*>(modal);
    progress_seen = window && qobject_cast<ProgressWindow*>(window->page()) != nullptr;
  });
  frame.OnStartRequest(Scheduled(slot));
  EXPECT_TRUE(progress_seen);
  std::vector<BackupSet> sets;
  ListBackupSets(project, &sets);
  EXPECT_EQ(sets.size(), 1u) << TraceLogText();
  std::u16string log;
  EXPECT_EQ(ReadOperationLog(project, &log), 0u) << "the scheduled backup writes its log entry";
  // The next alarm is tomorrow's slot.
  const auto alarms = Alarms();
  ASSERT_EQ(alarms.size(), 1u);
  // 864000000000 ticks are 24 hours.
  EXPECT_EQ(alarms[0].start_local, slot + 864000000000ULL);
  EXPECT_NE(TraceLogText().find("Daily ScheduledNow\n"), std::string::npos) << TraceLogText();
  EXPECT_NE(TraceLogText().find("Refreshing running app\n"), std::string::npos);

  // On a low battery the next day's run backs up nothing and tells the user once.
  ASSERT_EQ(dev().device().power().SetPowerStatus({platform::kAcLineOffline, 5}, true), 0u);
  // Advance takes milliseconds: 24 * 3600 * 1000 is 86400000, the same day that the request below
  // adds in ticks.
  clock()->Advance(24 * 3600 * 1000ULL);
  // A new script starts with an empty record, so the progress window of the first run does not
  // count here.
  ModalScript none;
  frame.OnStartRequest(Scheduled(slot + 864000000000ULL));
  EXPECT_TRUE(none.seen().empty()) << "no progress window";
  ListBackupSets(project, &sets);
  EXPECT_EQ(sets.size(), 1u);
  std::vector<std::u16string> bubbles;
  // Alarms and bubbles share one list; the dialog flag picks out the bubbles.
  for (const auto& e : Alarms()) {
    if (e.action.flags & platform::kNotificationDialog) bubbles.push_back(e.action.text);
  }
  ASSERT_EQ(bubbles.size(), 1u);
  EXPECT_TRUE(EndsWithNoCase(bubbles[0], u"; Talvo Backup: No power")) << ToUtf8(bubbles[0]);
  EXPECT_EQ(ReadOperationLog(project, &log), 0u);
  // A run that is refused for lack of power must still leave its failure in the operation log.
  EXPECT_NE(log.find(u"Backup failed: "), std::u16string::npos);
  frame.close();
}

}  // namespace
}  // namespace talvo::ui
