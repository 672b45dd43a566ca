// tbackup schedule and next: the schedule written into the project, the checks of the
// setup page, and the alarm set again over all projects after a change.

#include "tools/tbackup/schedule_commands.h"

#include <cstring>

#include <gtest/gtest.h>

#include "core/card_list.h"
#include "core/options.h"
#include "core/registry_key.h"
#include "platform/notify/notification_service.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "tests/support/test_device.h"
#include "tools/tbackup/project_commands.h"
#include "tools/tbackup/tests/command_runner.h"

namespace talvo::cli {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The expected run times are fixed values, so they rest on the clock of the test device: it stands
// on a Saturday, past 08:00 and not past 11:00. Moving that clock would change the results in
// these tests.
class ScheduleCommandsTest : public testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Projects on internal storage are kept below this folder, as the path of project Mail shows,
    // so it is made before any project is.
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents"), 0u);
    RefreshCardList();
    GlobalOptions() = Options{};
    // This has to follow the reset of the options, which would overwrite it. With the value 0 a
    // schedule is still saved but no alarm is set, as the last test shows.
    GlobalOptions().AllowSchedule = 1;
    Projects().GetProjectList();
  }
  // The options are shared by the whole process, and one test switches the scheduler off, so they
  // are reset here along with the two lists read from the device.
  void TearDown() override {
    GlobalOptions() = Options{};
    DeviceTest::TearDown();
    RefreshCardList();
    Projects().GetProjectList();
  }
  // The project is loaded from the device again, so the tests see what a command saved and not
  // what it held in memory. EXPECT is used because ASSERT cannot return from a function that
  // yields a value.
  ProjectRecord Stored(const std::u16string& folder) {
    Project p;
    EXPECT_EQ(LoadProject(folder, nullptr, &p), 0u);
    return p.record;
  }
  // This returns whatever notifications the device holds, so a size of 1 also proves that an
  // outdated alarm was removed.
  std::vector<platform::NotificationEntry> Alarms() {
    std::vector<platform::NotificationEntry> entries;
    EXPECT_EQ(dev_->device().notifications().List(&entries), 0u);
    return entries;
  }
};

TEST_F(ScheduleCommandsTest, ASavedScheduleSetsTheAlarmForTheEarliestProject) {
  // The day names are typed in mixed case and come back in lower case. From a Saturday the first
  // of Monday, Wednesday and Friday is Monday, hence the run at 20:30 that day.
  CommandResult r = RunCommand(ScheduleCommand(), {"--update", "--days", "mo,WE,fr", "--at", "20:30"}, true);
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_EQ(r.out,
            "{\"project\":\"Default\",\"mode\":\"update\",\"days\":[\"mo\",\"we\",\"fr\"],\"kind\":\"at\","
            "\"at\":\"20:30\",\"next_run\":\"2026-03-09T20:30:00+00:00\",\"alarm\":\"2026-03-09T20:30:00+00:00\"}\n");
  ProjectRecord stored = Stored(u"");
  // Masking with both flags and comparing with one checks two things at once: update is set and
  // full is not.
  EXPECT_EQ(stored.flags & (kProjectFlagScheduledUpdate | kProjectFlagScheduledFull), kProjectFlagScheduledUpdate);
  // One bit stands for a day, starting with Monday at bit 0: 0x15 is 1 + 4 + 16, which is Monday,
  // Wednesday and Friday.
  EXPECT_EQ(stored.schedule_days, 0x15);
  // For a fixed time this field holds seconds since midnight, here 72000 + 1800 = 73800.
  EXPECT_EQ(stored.schedule_seconds, 20u * 3600 + 30 * 60);
  EXPECT_EQ(stored.schedule_kind, 0);
  ASSERT_EQ(Alarms().size(), 1u);

  // A second project, due sooner: the one alarm moves to it.
  ASSERT_EQ(RunCommand(ProjectCommand(), {"new", "Mail", "--location", "internal", "--yes"}).rc, kExitOk);
  // Counting every 3 hours from 08:00 gives 08:00, 11:00, 14:00 and so on. The 08:00 run has
  // passed on the device clock, so the next is 11:00 today, ahead of the default project's Monday.
  r = RunCommand(ScheduleCommand(), {"--project", "Mail", "--full", "--days", "all", "--every", "3", "--from", "08:00",
                                     "--to", "24:00"});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "Every     3 hours from 08:00 to 24:00\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Next run  2026-03-07T11:00:00+00:00\n")) << r.out;
  stored = Stored(u"\\My Documents\\TalvoBackup\\Mail\\");
  EXPECT_EQ(stored.flags & (kProjectFlagScheduledUpdate | kProjectFlagScheduledFull), kProjectFlagScheduledFull);
  EXPECT_EQ(stored.schedule_kind, kScheduleEvery);
  // The same field that held a time of day above holds the interval for this kind, 10800 seconds,
  // so schedule_kind must be read before it.
  EXPECT_EQ(stored.schedule_seconds, 3u * 3600);
  // The window is kept in minutes since midnight, unlike schedule_seconds: 8 * 60 = 480.
  EXPECT_EQ(stored.window_from, 480);
  EXPECT_EQ(stored.window_to, 0) << "24:00 is stored as 0";
  const auto alarms = Alarms();
  // There is one alarm for the device, not one for each project; the list is still of size 1 with
  // two schedules saved.
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].start_local, testing::CalendarTime(2026, 3, 7, 11, 0));

  r = RunCommand(NextCommand(), {});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  EXPECT_TRUE(Has(r.out, "Next backup  2026-03-07T11:00:00+00:00 (Mail)\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Alarm        2026-03-07T11:00:00+00:00\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Default                update 2026-03-09T20:30:00+00:00\n")) << r.out;

  // --none stops a schedule: the alarm goes back to the other project.
  ASSERT_EQ(RunCommand(ScheduleCommand(), {"--project", "Mail", "--none"}).rc, kExitOk);
  ASSERT_EQ(Alarms().size(), 1u);
  EXPECT_EQ(Alarms()[0].start_local, testing::CalendarTime(2026, 3, 9, 20, 30));
  r = RunCommand(NextCommand(), {}, true);
  EXPECT_TRUE(Has(r.out, "\"next_run\":\"2026-03-09T20:30:00+00:00\",\"due\":[\"Default\"]")) << r.out;
}

TEST_F(ScheduleCommandsTest, WhatTheSetupPageRefusesIsRefusedAndNothingChanges) {
  // A valid schedule is saved first, so that a refused command has something it could spoil.
  ASSERT_EQ(RunCommand(ScheduleCommand(), {"--full", "--days", "all", "--at", "07:00"}).rc, kExitOk);
  const ProjectRecord before = Stored(u"");
  // The intervals 0 and 13 lie just outside the allowed 1 to 12. The time 24:00 is refused for
  // --at although --to accepts it as the end of a window.
  const struct {
    std::vector<std::string> args;
    int rc;
    const char* message;
  } cases[] = {
      {{"--every", "0"}, kExitUsage, "Invalid interval (hours). Range is 1-12"},
      {{"--every", "13"}, kExitUsage, "Invalid interval (hours). Range is 1-12"},
      {{"--every", "x"}, kExitUsage, "Invalid interval (hours). Range is 1-12"},
      {{"--at", "24:00"}, kExitUsage, "--at 24:00: a time of day HH:MM is needed"},
      {{"--at", "7:5"}, kExitUsage, "--at 7:5: a time of day HH:MM is needed"},
      {{"--days", "mo,xx"}, kExitUsage, "--days mo,xx: a list such as"},
      {{"--at", "07:00", "--every", "2"}, kExitUsage, "--at and --every exclude each other"},
      {{"--update", "--full"}, kExitUsage, "--update, --full and --none exclude each other"},
      {{"--at", "07:00", "--from", "06:00"}, kExitUsage, "--from and --to belong to --every"},
  };
  for (const auto& c : cases) {
    const CommandResult r = RunCommand(ScheduleCommand(), c.args);
    EXPECT_EQ(r.rc, c.rc) << c.args[0];
    EXPECT_TRUE(Has(r.err, c.message)) << c.args[0] << ": " << r.err;
  }
  const ProjectRecord after = Stored(u"");
  // Comparing the bytes covers the whole record, including fields that no row mentions.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

  // An encrypted project whose password is not stored cannot run without a user.
  Project project;
  // The record is edited directly to reach the state needed: encrypted, password not stored, no
  // schedule. The two schedule flags are cleared because --full was saved above, so that the later
  // check shows whether the refused --update set anything.
  ASSERT_EQ(LoadProject(u"", nullptr, &project), 0u);
  project.record.flags |= kProjectFlagEncrypt;
  project.record.flags &= static_cast<uint16_t>(~kProjectFlagStorePassword);
  project.record.flags &= static_cast<uint16_t>(~(kProjectFlagScheduledFull | kProjectFlagScheduledUpdate));
  ASSERT_EQ(SaveProject(project), 0u);
  CommandResult r = RunCommand(ScheduleCommand(), {"--update"});
  EXPECT_EQ(r.rc, kExitFailure);
  EXPECT_TRUE(Has(r.err, "You must enable \"Store Password\" to schedule encrypted backups")) << r.err;
  EXPECT_EQ(Stored(u"").flags & kProjectFlagScheduledUpdate, 0);
  // Mode None needs no password.
  EXPECT_EQ(RunCommand(ScheduleCommand(), {"--none"}).rc, kExitOk);
}

TEST_F(ScheduleCommandsTest, NoDaysOrTheSchedulerSwitchedOffSetNoAlarm) {
  // Choosing no day is allowed: the command succeeds and saves the schedule, and only warns on the
  // error output that it never comes due.
  CommandResult r = RunCommand(ScheduleCommand(), {"--update", "--days", "none", "--at", "07:00"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  EXPECT_TRUE(Has(r.err, "No day selected; it is never due")) << r.err;
  EXPECT_TRUE(Has(r.out, "Next run  none\n")) << r.out;
  EXPECT_TRUE(Alarms().empty());

  GlobalOptions().AllowSchedule = 0;
  // Only the days are given, so the mode and the 07:00 from the first command stay in force.
  // Saturday's 07:00 has already passed, which makes Sunday the next run. It is reported although
  // no alarm is set for it.
  r = RunCommand(ScheduleCommand(), {"--days", "weekend"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  EXPECT_TRUE(Has(r.err, "the scheduler is switched off")) << r.err;
  EXPECT_TRUE(Has(r.out, "Next run  2026-03-08T07:00:00+00:00\n")) << r.out;
  EXPECT_TRUE(Alarms().empty());
  r = RunCommand(NextCommand(), {});
  EXPECT_TRUE(Has(r.out, "Alarm        none (the scheduler is switched off)\n")) << r.out;
}

}  // namespace
}  // namespace talvo::cli
