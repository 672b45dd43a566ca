// The program's alarm in the device's notification service: one entry of the launcher
// with the exact arguments, the launcher written from the program's resource, the next
// time published for the Today item, earlier alarms of any instance replaced, a launcher
// that cannot be written taking the alarm away again, and the earliest run over all
// projects.

#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "base/text.h"
#include "core/options.h"
#include "core/registry_key.h"
#include "core/trace_log.h"
#include "device/program_location.h"
#include "platform/notify/notification_service.h"
#include "project/folder_tree.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/today_state.h"
#include "schedule/alarms.h"
#include "schedule/launcher_file.h"
#include "schedule/next_run_time.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

using talvo::testing::CalendarTime;

constexpr std::u16string_view kProgram = u"\\Program Files\\Talvo Backup\\TalvoBackup.exe";

class AlarmsTest : public talvo::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    TraceLog::set_threshold(3);
    SetRunningProgramPath(kProgram);
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents"), 0u);
  }
  void TearDown() override {
    TraceLog::set_threshold(0);
    GlobalOptions() = Options();
    DeviceTest::TearDown();
  }
  platform::NotificationService& service() { return dev_->device().notifications(); }
  std::vector<platform::NotificationEntry> Entries() {
    std::vector<platform::NotificationEntry> entries;
    EXPECT_EQ(service().List(&entries), 0u);
    return entries;
  }
  std::string Log() { return dev_->Exists(u"\\TalvoBackup.log") ? dev_->ReadFile(u"\\TalvoBackup.log") : ""; }
  FileTime TodayNext() {
    RegistryKey key(kTodayKeyPath);
    uint8_t bytes[8] = {};
    uint32_t size = sizeof bytes;
    if (!key.open(u"", false) || !key.getBinary(u"SDate", bytes, &size) || size != 8) return 0;
    return GetLe64(bytes);
  }
  uint32_t Notif() {
    RegistryKey key(kTodayKeyPath);
    uint32_t value = 0;
    if (key.open(u"", false)) key.getDword(u"Notif", &value);
    return value;
  }
  void AddProject(const std::u16string& name, const ProjectRecord& record) {
    Project p;
    p.folder = u"\\My Documents\\TalvoBackup\\" + name + u"\\";
    p.record = record;
    ASSERT_EQ(CreateFolderPath(p.folder), 0u);
    ASSERT_EQ(SaveProject(p), 0u);
  }
};

bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

TEST_F(AlarmsTest, OneAlarmOfTheLauncherWithTheExactCommandLineReplacesEveryEarlierOne) {
  const FileTime at = CalendarTime(2026, 3, 9, 8, 0);
  // An alarm of another instance (the launcher's name in another case and folder) and an
  // entry of another program.
  uint32_t foreign = 0, other = 0;
  ASSERT_EQ(service().Register(platform::TimeTrigger(at, u"\\Storage Card\\tbscheduler.EXE", u"x"), {}, &foreign), 0u);
  ASSERT_EQ(service().Register(platform::TimeTrigger(at, u"\\Windows\\calendar.exe", u"y"), {}, &other), 0u);

  ASSERT_EQ(SetAlarm(at, at), 0u);
  std::vector<platform::NotificationEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  const platform::NotificationEntry& alarm = entries[0].handle == other ? entries[1] : entries[0];
  EXPECT_EQ(alarm.trigger.application, u"\\Application Data\\Talvo Backup\\TBScheduler.exe");
  EXPECT_EQ(alarm.trigger.arguments, u"\"\\Program Files\\Talvo Backup\\TalvoBackup.exe\" 01DCAF9ABA518000");
  EXPECT_EQ(alarm.start_local, at);
  EXPECT_EQ(alarm.trigger.size, 52u);
  EXPECT_EQ(alarm.action.flags, 0u) << "nothing shown to the user";
  EXPECT_EQ(TodayNext(), at);
  EXPECT_EQ(Notif(), 1u);
  EXPECT_TRUE(Has(Log(), "NextAlarm: 9.3.26 8:00:00\n")) << Log();

  // The launcher is written from the resource, once.
  std::span<const uint8_t> resource;
  ASSERT_EQ(FindProgramResource(u"EXE", 500, &resource), 0u);
  ASSERT_FALSE(resource.empty());
  EXPECT_EQ(dev_->ReadFile(LauncherPath()), std::string(resource.begin(), resource.end()));
  EXPECT_TRUE(Has(Log(), "ExtractScheduler \\Application Data\\Talvo Backup\\TBScheduler.exe")) << Log();
  std::span<const uint8_t> none;
  EXPECT_EQ(FindProgramResource(u"EXE", 501, &none), kResourceNameNotFound);

  // A later alarm replaces it, carrying another scheduled time; the launcher file that is
  // there stays as it is.
  dev_->WriteFile(LauncherPath(), "older launcher");
  const FileTime later = at + 3600 * kFileTimeTicksPerSecond;
  ASSERT_EQ(SetAlarm(later, at), 0u);
  entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  const platform::NotificationEntry& replaced = entries[0].handle == other ? entries[1] : entries[0];
  EXPECT_EQ(replaced.start_local, later);
  EXPECT_EQ(replaced.trigger.arguments, AlarmArguments(kProgram, at));
  EXPECT_EQ(dev_->ReadFile(LauncherPath()), "older launcher");
  EXPECT_EQ(TodayNext(), later);
  EXPECT_EQ(Notif(), 2u);

  // Clearing removes only the program's alarm and publishes no next time.
  ASSERT_EQ(ClearAlarms(), 0u);
  entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].handle, other);
  EXPECT_EQ(TodayNext(), kNoTodayTime);
  EXPECT_EQ(Notif(), 3u);
  EXPECT_TRUE(Has(Log(), "ClearingAlarm\n"));
}

TEST_F(AlarmsTest, ALauncherThatCannotBeWrittenTakesTheAlarmAway) {
  // A file where the program data folder should be.
  dev_->WriteFile(u"\\Application Data\\Talvo Backup", "in the way");
  const FileTime at = CalendarTime(2026, 3, 9, 8, 0);
  EXPECT_NE(SetAlarm(at, at), 0u);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(TodayNext(), kNoTodayTime);
  EXPECT_TRUE(Has(Log(), "FATAL: CantExtractScheduler -> ")) << Log();
  EXPECT_TRUE(Has(Log(), "CantSetAlarm -> ")) << Log();
  EXPECT_FALSE(Has(Log(), "NextAlarm"));
}

TEST_F(AlarmsTest, SetAlarmInCountsFromTheDeviceClock) {
  const FileTime now = dev_->device().clock().LocalNow();
  const FileTime scheduled = CalendarTime(2026, 3, 7, 8, 0);
  ASSERT_EQ(SetAlarmIn(kAlarmDelay120s, scheduled), 0u);
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  // The service keeps the start to the millisecond.
  EXPECT_EQ(entries[0].start_local / 10000, (now + kAlarmDelay120s) / 10000);
  EXPECT_EQ(entries[0].trigger.arguments, AlarmArguments(kProgram, scheduled));
}

TEST_F(AlarmsTest, ScheduleAllTakesTheEarliestProjectAndSkipsOnesThatCannotBeLoaded) {
  // Saturday 2026-03-07 09:05 on the test clock.
  const FileTime now = dev_->device().clock().LocalNow();
  ProjectRecord daily;
  daily.flags = kProjectFlagScheduledUpdate;
  daily.schedule_days = 0x7F;
  daily.schedule_seconds = 20 * 3600;
  ProjectRecord hourly;
  hourly.flags = kProjectFlagScheduledFull;
  hourly.schedule_days = 0x7F;
  hourly.schedule_seconds = 3600;
  hourly.schedule_kind = kScheduleEvery;
  hourly.window_from = 10 * 60;
  ProjectRecord unscheduled;
  AddProject(u"Daily", daily);
  AddProject(u"Hourly", hourly);
  AddProject(u"Never", unscheduled);
  ASSERT_EQ(CreateFolderPath(u"\\My Documents\\TalvoBackup\\Broken\\"), 0u);
  const std::vector<std::u16string> folders = {
      u"\\My Documents\\TalvoBackup\\Daily\\", u"\\My Documents\\TalvoBackup\\Broken\\",
      u"\\My Documents\\TalvoBackup\\Hourly\\", u"\\My Documents\\TalvoBackup\\Never\\"};
  ASSERT_EQ(ScheduleAll(folders, now), 0u);
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].start_local, CalendarTime(2026, 3, 7, 10, 0));
  EXPECT_EQ(entries[0].trigger.arguments, AlarmArguments(kProgram, CalendarTime(2026, 3, 7, 10, 0)));
  const std::string log = Log();
  EXPECT_TRUE(Has(log, "\n->BeginSchedule\n")) << log;
  EXPECT_TRUE(Has(log, " Daily = 7.3.26 20:00:00\n")) << log;
  EXPECT_TRUE(Has(log, " Hourly = 7.3.26 10:00:00\n")) << log;
  EXPECT_TRUE(Has(log, "Broken -> ")) << log;
  EXPECT_FALSE(Has(log, " Never = "));
  EXPECT_TRUE(Has(log, "->EndSchedule\n")) << log;

  // Reschedule clears only, unless scheduling is allowed; then it schedules the list.
  GlobalOptions().AllowSchedule = 0;
  ASSERT_EQ(Reschedule(), 0u);
  EXPECT_TRUE(Entries().empty());
  GlobalOptions().AllowSchedule = 1;
  ASSERT_EQ(Reschedule(), 0u);
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].start_local, CalendarTime(2026, 3, 7, 10, 0));

  // No scheduled project at all: no alarm.
  ASSERT_EQ(ScheduleAll({u"\\My Documents\\TalvoBackup\\Never\\"}, now), 0u);
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace talvo
