// The rules of the scheduled run with a host that records what the windows and the device
// were asked: every due project runs in list order, a project that cannot be loaded or a
// failed backup tells the user by a bubble and the log, a low battery runs nothing, a
// cancel stops the run, the alarm is set for the next slot or the one missed, and reset
// and turn-off follow the options and the run.

#include <gtest/gtest.h>

#include <map>

#include "base/text.h"
#include "core/options.h"
#include "core/trace_log.h"
#include "engine/operation_log.h"
#include "engine/user_notice.h"
#include "platform/notify/notification_service.h"
#include "project/folder_tree.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "schedule/alarms.h"
#include "schedule/launcher_file.h"
#include "schedule/notice_bubbles.h"
#include "schedule/scheduled_run.h"
#include "schedule/startup.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

using talvo::testing::CalendarTime;

class RecordingHost final : public ScheduledRunHost {
 public:
  bool power = true;
  std::map<std::u16string, ErrorCode> results;  // by project name; 0 when missing
  std::map<std::u16string, bool> stops_apps;
  std::vector<std::string> calls;

  bool HasEnoughPower() override { return power; }
  void KeepPowerOn() override { calls.push_back("power on"); }
  ErrorCode RunBackup(Project& project, bool* apps_stopped) override {
    calls.push_back("backup " + ToUtf8(project.name()));
    *apps_stopped = stops_apps[project.name()];
    return results[project.name()];
  }
  void RegisterPinRestore() override { calls.push_back("pin restore"); }
  void RegisterTurnOffAtStartup(std::u16string_view launcher) override {
    calls.push_back("turn off at startup " + ToUtf8(launcher));
  }
  void SoftReset() override { calls.push_back("soft reset"); }
  void ResetWithNotice() override { calls.push_back("reset with notice"); }
  void TurnOffSoon() override { calls.push_back("turn off soon"); }
};

class ScheduledRunTest : public talvo::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    TraceLog::set_threshold(3);
    GlobalOptions() = Options();
    InstallNoticeBubbles();
    SetTurnOffOnExit(false);
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents"), 0u);
    Project default_project;
    default_project.is_default = true;
    default_project.folder = u"\\My Documents\\TalvoBackup\\Default\\";
    ASSERT_EQ(CreateFolderPath(default_project.folder), 0u);
    ASSERT_EQ(SaveProject(default_project), 0u);
  }
  void TearDown() override {
    SetUserNotifier(nullptr);
    TraceLog::set_threshold(0);
    GlobalOptions() = Options();
    SetTurnOffOnExit(false);
    DeviceTest::TearDown();
    Projects().GetProjectList();
  }
  void AddProject(const std::u16string& name, int at_hour, bool hourly = false) {
    Project p;
    p.folder = u"\\My Documents\\TalvoBackup\\" + name + u"\\";
    p.record.flags = kProjectFlagScheduledUpdate;
    p.record.schedule_days = 0x7F;
    p.record.schedule_seconds = hourly ? 3600 : static_cast<uint32_t>(at_hour * 3600);
    p.record.schedule_kind = hourly ? kScheduleEvery : 0;
    ASSERT_EQ(CreateFolderPath(p.folder), 0u);
    ASSERT_EQ(SaveProject(p), 0u);
  }
  StartRequest Request(FileTime scheduled, bool countdown_passed = true) {
    StartRequest r;
    r.isScheduled = 1;
    r.scheduledTime = scheduled;
    r.countdownPassed = countdown_passed ? 1 : 0;
    return r;
  }
  std::vector<std::u16string> Bubbles() {
    std::vector<platform::NotificationEntry> entries;
    EXPECT_EQ(dev_->device().notifications().List(&entries), 0u);
    std::vector<std::u16string> texts;
    for (const auto& e : entries) {
      if (e.action.flags & platform::kNotificationDialog) texts.push_back(e.action.text);
    }
    return texts;
  }
  FileTime Alarm() {
    std::vector<platform::NotificationEntry> entries;
    EXPECT_EQ(dev_->device().notifications().List(&entries), 0u);
    for (const auto& e : entries) {
      if (IsLauncherPath(e.trigger.application)) return e.start_local;
    }
    return kNoScheduledTime;
  }
  std::u16string ProjectLog(const std::u16string& name) {
    Project p;
    p.folder = u"\\My Documents\\TalvoBackup\\" + name + u"\\";
    std::u16string text;
    (void)ReadOperationLog(p, &text);
    return text;
  }
  void At(FileTime local) { dev_->clock()->SetUtc(local); }  // the test device's zone is UTC

  RecordingHost host_;
};

bool Has(const std::u16string& text, std::u16string_view part) { return text.find(part) != std::u16string::npos; }

TEST_F(ScheduledRunTest, DueProjectsRunInListOrderAndFailuresAreTold) {
  AddProject(u"Alpha", 8);
  AddProject(u"Beta", 0, true);
  AddProject(u"Gamma", 20);
  ASSERT_EQ(CreateFolderPath(u"\\My Documents\\TalvoBackup\\Broken\\"), 0u);
  host_.results[u"Beta"] = err::kAccessDenied;
  const FileTime eight = CalendarTime(2026, 3, 7, 8, 0);
  At(eight + 5 * kFileTimeTicksPerSecond);

  const ScheduledRunOutcome out = RunScheduledBackups(Request(eight), false, host_);
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"power on", "backup Alpha", "backup Beta"}));
  EXPECT_EQ(out.backups_run, 2);
  EXPECT_EQ(out.next, CalendarTime(2026, 3, 7, 9, 0)) << "Beta's next slot is the earliest";
  EXPECT_EQ(Alarm(), CalendarTime(2026, 3, 7, 9, 0));
  EXPECT_FALSE(out.need_reset);
  // The failed backup has its log entry and its bubble; the project that cannot be loaded
  // its bubble; the successful one nothing from the run.
  EXPECT_TRUE(Has(ProjectLog(u"Beta"), u"Backup failed: ")) << ToUtf8(ProjectLog(u"Beta"));
  EXPECT_TRUE(ProjectLog(u"Alpha").empty());
  const auto bubbles = Bubbles();
  ASSERT_EQ(bubbles.size(), 2u);
  EXPECT_EQ(bubbles[0], u"Talvo Backup: See log for 'Beta' project");
  EXPECT_EQ(bubbles[1], u"Talvo Backup: 3/7/26 8:00 AM; Failed to create project 'Broken'\nError: 2");
  EXPECT_FALSE(TurnOffOnExit());
}

TEST_F(ScheduledRunTest, LowBatteryRunsNothingLogsEveryDueProjectAndReArms) {
  AddProject(u"Alpha", 8);
  AddProject(u"Beta", 8);
  host_.power = false;
  const FileTime eight = CalendarTime(2026, 3, 7, 8, 0);
  At(eight);
  const ScheduledRunOutcome out = RunScheduledBackups(Request(eight), false, host_);
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"power on"}));
  EXPECT_EQ(out.result, err::kNoPower);
  EXPECT_TRUE(Has(ProjectLog(u"Alpha"), u"Backup failed: ")) << ToUtf8(ProjectLog(u"Alpha"));
  EXPECT_FALSE(ProjectLog(u"Beta").empty());
  EXPECT_TRUE(Bubbles().empty()) << "no bubble per project for a low battery";
  EXPECT_EQ(Alarm(), CalendarTime(2026, 3, 8, 8, 0));
}

TEST_F(ScheduledRunTest, ACancelStopsTheRunAndAPendingResetComesWithItsNotice) {
  AddProject(u"Alpha", 8);
  AddProject(u"Beta", 8);
  host_.results[u"Alpha"] = err::kOperationAbortedByCall;
  host_.stops_apps[u"Alpha"] = true;
  GlobalOptions().TurnOff = 1;
  const FileTime eight = CalendarTime(2026, 3, 7, 8, 0);
  At(eight);
  const ScheduledRunOutcome out = RunScheduledBackups(Request(eight), false, host_);
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"power on", "backup Alpha", "pin restore", "reset with notice"}));
  EXPECT_TRUE(out.cancelled);
  EXPECT_TRUE(out.need_reset);
  EXPECT_EQ(Alarm(), CalendarTime(2026, 3, 8, 8, 0)) << "re-armed from the projects seen so far";
  // A call is told like a failure (only the user's own cancel and a low battery are not).
  EXPECT_EQ(Bubbles(), (std::vector<std::u16string>{u"Talvo Backup: See log for 'Alpha' project"}));
}

TEST_F(ScheduledRunTest, AResetAfterStoppedApplicationsTurnsTheDeviceOffAtStartWhenAsked) {
  AddProject(u"Alpha", 8);
  host_.stops_apps[u"Alpha"] = true;
  GlobalOptions().TurnOff = 1;
  const FileTime eight = CalendarTime(2026, 3, 7, 8, 0);
  At(eight);
  RunScheduledBackups(Request(eight), false, host_);
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"power on", "backup Alpha", "pin restore",
                                                   "turn off at startup " + ToUtf8(LauncherPath()), "soft reset"}));
  EXPECT_TRUE(dev_->Exists(LauncherPath())) << "the start-up shortcut needs the launcher";
}

TEST_F(ScheduledRunTest, TurnOffFollowsTheViewAndNeverComesBeforeACatchUpRun) {
  AddProject(u"Hourly", 0, true);
  GlobalOptions().TurnOff = 1;
  const FileTime eight = CalendarTime(2026, 3, 7, 8, 0);
  // Started for the run: the turn-off comes after the program closed.
  At(eight);
  RunScheduledBackups(Request(eight), false, host_);
  EXPECT_TRUE(TurnOffOnExit());
  SetTurnOffOnExit(false);
  // In the open program: 5 s later.
  host_.calls.clear();
  RunScheduledBackups(Request(eight), true, host_);
  EXPECT_EQ(host_.calls.back(), "turn off soon");
  EXPECT_FALSE(TurnOffOnExit());
  // Started at 10:30 for the 08:00 alarm: the 10:00 slot is armed and fires at once, so
  // the device stays on.
  host_.calls.clear();
  At(CalendarTime(2026, 3, 7, 10, 30));
  const ScheduledRunOutcome late = RunScheduledBackups(Request(eight), false, host_);
  EXPECT_EQ(late.next, CalendarTime(2026, 3, 7, 10, 0));
  EXPECT_EQ(Alarm(), CalendarTime(2026, 3, 7, 10, 0));
  EXPECT_FALSE(TurnOffOnExit());
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"power on", "backup Hourly"}));
  // Without the countdown having passed no alarm is set by the run.
  ASSERT_EQ(ClearAlarms(), 0u);
  RunScheduledBackups(Request(eight, false), true, host_);
  EXPECT_EQ(Alarm(), kNoScheduledTime);
}

}  // namespace
}  // namespace talvo
