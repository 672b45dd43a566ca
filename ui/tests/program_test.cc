// The real TalvoBackup started on a test device: the modes of its command line, the
// 24-hour limit of a scheduled start to the 100-ns tick, the wait after boot without a
// card, a start while another instance runs, the first start in advanced mode, and the
// language module's fallbacks. The device's processes share a clock that stands still
// at a chosen time and tick count; every run ends by itself (a scheduled start closes the
// program once its run is done) or is closed by a message.
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/format.h"
#include "base/text.h"
#include "core/registry_key.h"
#include "platform/clock/clock.h"
#include "platform/clock/shared_clock.h"
#include "platform/notify/notification_service.h"
#include "platform/process/process_table.h"
#include "platform/sync/named_mutex.h"
#include "engine/operation_log.h"
#include "project/backup_set.h"
#include "platform/registry/registry.h"
#include "schedule/alarms.h"
#include "device/program_location.h"
#include "project/folder_tree.h"
#include "project/project_file.h"
#include "tests/support/device_programs.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"
#include "tests/support/error_matchers.h"

namespace talvo {
namespace {

using talvo::testing::TestDevice;

constexpr FileTime kNow = talvo::testing::kTestStartUtc;  // the device's zone is UTC: local = UTC
constexpr FileTime kDay = 864000000000ULL;

std::string Hex16(FileTime t) { return ToUtf8(Format(u"%016I64X", t)); }

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev_ = std::make_unique<TestDevice>(false);
    platform::DeviceConfig config = dev_->device().config();
    config.SetString("device", "clock", "shared");
    ASSERT_EQ(dev_->device().UpdateConfig(config), 0u);
    ASSERT_EQ(platform::SharedClock::Open(dev_->root() + "/run/clock", kNow, 3600000, &clock_), 0u);
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents"), 0u);
    SetOption(u"TraceLevel", 3);
  }
  void TearDown() override {
    clock_.reset();
    dev_.reset();
  }

  void SetOption(std::u16string_view name, uint32_t value) {
    RegistryKey key(u"Software\\Talvo\\Backup\\Options");
    ASSERT_TRUE(key.open(u"", true) && key.setDword(name, value));
  }
  // Saves the project "Daily", due every day at 09:06 with `flags`, next to the default
  // project.
  void SaveDailyProject(uint16_t flags, Project* daily) {
    daily->folder = u"\\My Documents\\TalvoBackup\\Daily\\";
    daily->record.flags = flags;
    daily->record.schedule_days = 0x7F;
    daily->record.schedule_seconds = (9 * 60 + 6) * 60;
    ASSERT_EQ(CreateFolderPath(daily->folder), 0u);
    ASSERT_EQ(SaveProject(*daily), 0u);
    Project default_project;
    default_project.is_default = true;
    default_project.folder = u"\\My Documents\\TalvoBackup\\Default\\";
    ASSERT_EQ(CreateFolderPath(default_project.folder), 0u);
    ASSERT_EQ(SaveProject(default_project), 0u);
  }
  // Runs the program with `command_line`, the device's clock at `utc` and `tick`; the
  // trace log.
  std::string Run(const std::string& command_line, FileTime utc = kNow, uint32_t tick = 3600000) {
    clock_->SetUtc(utc);
    clock_->SetTickCount(tick);
    std::vector<std::string> argv = {"timeout", "120", "env", "QT_QPA_PLATFORM=offscreen",
                                     std::string(TALVO_BIN_DIR) + "/TalvoBackup", "--device", dev_->root()};
    if (!command_line.empty()) argv.push_back(command_line);
    std::string output;
    // The program may sleep on the device's clock (polling a mutex, waiting for an
    // answer): the clock is moved on to the next wake-up while it runs, never otherwise.
    std::atomic<bool> done{false};
    int rc = -1;
    std::thread program([&] {
      rc = talvo::testing::RunTool(argv, &output);
      done = true;
    });
    while (!done) {
      uint32_t wake = 0;
      if (clock_->NextWake(&wake)) {
        const uint32_t now = clock_->TickCount();
        if (wake > now) clock_->Advance(wake - now);
      }
      clock_->WaitForChange(20);
    }
    program.join();
    EXPECT_EQ(rc, 0) << command_line << "\n" << output;
    return dev_->Exists(u"\\TalvoBackup.log") ? dev_->ReadFile(u"\\TalvoBackup.log") : std::string();
  }
  uint32_t Dword(std::u16string_view key_path, std::u16string_view name) {
    RegistryKey key(key_path);
    uint32_t value = 0xFFFFFFFF;
    if (key.open(u"", false)) key.getDword(name, &value);
    return value;
  }
  std::u16string Text(std::u16string_view key_path, std::u16string_view name) {
    RegistryKey key(key_path);
    std::u16string value;
    if (key.open(u"", false)) key.getString(name, &value, 64);
    return value;
  }
  void AddProject(const std::u16string& name) {
    Project p;
    p.folder = u"\\My Documents\\TalvoBackup\\" + name + u"\\";
    ASSERT_EQ(CreateFolderPath(p.folder), 0u);
    ASSERT_EQ(SaveProject(p), 0u);
  }

  std::unique_ptr<TestDevice> dev_;
  std::unique_ptr<platform::SharedClock> clock_;
};

bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

TEST_F(ProgramTest, KeywordsInAnyCase) {
  const struct {
    const char* line;
    std::vector<std::string> expected;
    std::vector<std::string> absent;
  } cases[] = {
      // A start that only reschedules quits at once, without the end line.
      {"ReSchedule", {" - Reschedule\n", "Rescheduling\n"}, {"INSTALLED", "Create main frame", "TBackup end"}},
      {"INSTALL", {" - Reschedule\n", "\nINSTALLED\n", "Rescheduling\n"}, {"TBackup end"}},
      // No keyword: a scheduled time without a digit, 0, far too old.
      {"reschedule now",
       {" - ScheduledBackup\n", "Scheduled for: 1.1.01 0:00:00\n", "Schedule TOO OLD\n", "Rescheduling\n"},
       {"MutexLocked"}},
      {"TurnOff", {" - TurnOff\n"}, {"TBackup end", "Rescheduling"}},
      {"turnoff please", {" - ScheduledBackup\n", "Schedule TOO OLD\n"}, {}},
      {"restorePIN 1234", {" - RestorePIN\n", "TBackup end"}, {"Rescheduling", "Create main frame"}},
  };
  for (const auto& c : cases) {
    (void)dev_->device().files().DeleteFile(u"\\TalvoBackup.log");  // there may be none yet
    const std::string log = Run(c.line);
    for (const std::string& e : c.expected) EXPECT_TRUE(Has(log, e)) << c.line << ": " << e << "\n" << log;
    for (const std::string& a : c.absent) EXPECT_FALSE(Has(log, a)) << c.line << ": " << a << "\n" << log;
  }
}

TEST_F(ProgramTest, ScheduledStartRunsUpTo24HoursLateToTheTick) {
  SetOption(u"NoCountdown", 1);
  std::string log = Run(Hex16(kNow - kDay));
  EXPECT_TRUE(Has(log, "MutexLocked\n")) << log;
  EXPECT_TRUE(Has(log, "Starting scheduler loop\n")) << log;
  EXPECT_TRUE(Has(log, "AutoBackup...")) << log;
  EXPECT_TRUE(Has(log, "MutexUnlocked\n")) << log;
  EXPECT_FALSE(Has(log, "TOO OLD")) << log;
  (void)dev_->device().files().DeleteFile(u"\\TalvoBackup.log");  // there may be none yet
  log = Run(Hex16(kNow - kDay - 1));
  EXPECT_TRUE(Has(log, "Schedule TOO OLD\nRescheduling\n")) << log;
  EXPECT_FALSE(Has(log, "Create main frame")) << log;
}

TEST_F(ProgramTest, EarlyAfterBootWithoutACardWaits30Seconds) {
  const FileTime time = kNow - 60 * 10000000ULL;
  const std::string planned = Hex16(time);
  std::string log = Run(planned, kNow, 30000);
  EXPECT_TRUE(Has(log, "Too early after boot; wait 30 secs\n")) << log;
  // Postponed by 30 s with the same planned time.
  std::vector<platform::NotificationEntry> alarms;
  ASSERT_EQ(dev_->device().notifications().List(&alarms), 0u);
  ASSERT_EQ(alarms.size(), 1u) << log;
  EXPECT_EQ(alarms[0].start_local, kNow + 300000000);
  EXPECT_TRUE(EndsWithNoCase(alarms[0].trigger.arguments, u"\" " + FromUtf8(planned))) << ToUtf8(alarms[0].trigger.arguments);
  EXPECT_TRUE(Has(log, "TBackup end")) << log;
  EXPECT_FALSE(Has(log, "InitLangModule")) << log;
  // A minute after boot it runs without a card.
  (void)dev_->device().files().DeleteFile(u"\\TalvoBackup.log");  // there may be none yet
  log = Run(planned, kNow, 61000);
  EXPECT_FALSE(Has(log, "Too early")) << log;
  EXPECT_TRUE(Has(log, "Starting scheduler loop")) << log;
  // And with a card 30 s after boot too.
  dev_->AddCard(u"Storage Card");
  (void)dev_->device().files().DeleteFile(u"\\TalvoBackup.log");  // there may be none yet
  log = Run(planned, kNow, 30000);
  EXPECT_FALSE(Has(log, "Too early")) << log;
  EXPECT_TRUE(Has(log, "Starting scheduler loop")) << log;
}

// The program running interactively, started through the device's shell.
class RunningProgram {
 public:
  explicit RunningProgram(platform::Device& device) : device_(device) {
    talvo::testing::InstallProgram(device, std::string(TALVO_BIN_DIR) + "/TalvoBackup", kImage);
    uint32_t pid = 0;
    EXPECT_EQ(device.processes().Start(kImage, u"", &pid), 0u);
    EXPECT_EQ(device.processes().Open(pid, &process_), 0u);
    EXPECT_TRUE(talvo::testing::WaitUntil([&] { return (hwnd_ = device.processes().FindWindow(u"TALVO_BACKUP_CLASS")) != 0; }));
  }
  ~RunningProgram() {
    if (process_ != nullptr && process_->ExitCode() == platform::kStillActive) (void)process_->Terminate(1);
  }
  uint32_t hwnd() const { return hwnd_; }
  // Closes the window as the device's task manager would; true once the program ended.
  bool Close() {
    EXPECT_EQ(device_.processes().PostMessage(hwnd_, platform::kWmClose, 0, 0), 0u);
    return talvo::testing::WaitUntil([&] { return process_->ExitCode() != platform::kStillActive; });
  }

  static constexpr char16_t kImage[] = u"\\Program Files\\Talvo Backup\\TalvoBackup.exe";

 private:
  platform::Device& device_;
  std::unique_ptr<platform::ProcessHandle> process_;
  uint32_t hwnd_ = 0;
};

TEST_F(ProgramTest, ScheduledStartIsHandedToTheRunningInstance) {
  SetOption(u"NoCountdown", 1);
  RunningProgram running(dev_->device());
  ASSERT_NE(running.hwnd(), 0u);
  ASSERT_TRUE(talvo::testing::WaitUntil([&] { return Has(dev_->ReadFile(u"\\TalvoBackup.log"), "GetProjectList"); }));
  // A second interactive start brings the first to the front and quits.
  std::string log = Run("");
  EXPECT_TRUE(Has(log, "QUIT: AppAlreadyRunning\n")) << log;
  // A scheduled start is run by the open program; the new process ends.
  log = Run(Hex16(kNow - 60 * 10000000ULL));
  // The open program runs it while the new one waits for the answer, then ends.
  const size_t handed = log.find("Switching to running TBackup\n");
  const size_t ran = log.find("Refreshing running app\n", log.find("AutoBackup..."));
  const size_t quit = log.rfind("QUIT: AppAlreadyRunning\nMutexUnlocked\n");
  ASSERT_NE(handed, std::string::npos) << log;
  ASSERT_NE(ran, std::string::npos) << log;
  ASSERT_NE(quit, std::string::npos) << log;
  EXPECT_LT(handed, ran);
  EXPECT_LT(ran, quit);
  EXPECT_TRUE(running.Close());
  log = dev_->ReadFile(u"\\TalvoBackup.log");
  EXPECT_TRUE(Has(log, "Brought to the front\n")) << log;
  EXPECT_TRUE(Has(log, "Save settings\n")) << log;
  EXPECT_EQ(dev_->device().processes().FindWindow(u"TALVO_BACKUP_CLASS"), 0u);
}

TEST_F(ProgramTest, ScheduledStartWhileAnotherScheduledRunHoldsTheMutexIsDropped) {
  std::unique_ptr<platform::NamedMutex> held;
  bool existed = false;
  ASSERT_EQ(platform::NamedMutex::Create(dev_->device(), u"TalvoNet\\TalvoBackup\\ScheduledBackup", true, &held,
                                         &existed),
            0u);
  const std::string log = Run(Hex16(kNow));
  EXPECT_TRUE(Has(log, "QUIT: Scheduled TBackup running\n")) << log;
  EXPECT_FALSE(Has(log, "NextAlarm")) << log;
  EXPECT_FALSE(Has(log, "Create main frame")) << log;
}

TEST_F(ProgramTest, FirstStartWithTwoProjectsComesUpInAdvancedMode) {
  ASSERT_EQ(dev_->device().registry().DeleteKey(platform::RegKey::Root(platform::RegRoot::kLocalMachine),
                                                u"Software\\Talvo\\Backup\\Options"),
            0u);
  // One project (the default one): basic mode.
  Run(Hex16(kNow));
  EXPECT_EQ(Dword(u"Software\\Talvo\\Backup\\Options", u"AdvancedMode"), 0u);
  ASSERT_EQ(dev_->device().registry().DeleteKey(platform::RegKey::Root(platform::RegRoot::kLocalMachine),
                                                u"Software\\Talvo\\Backup\\Options"),
            0u);
  AddProject(u"Photos");
  Run(Hex16(kNow));
  EXPECT_EQ(Dword(u"Software\\Talvo\\Backup\\Options", u"AdvancedMode"), 1u);
  // Once the options exist, the number of projects no longer decides.
  RegistryKey options(u"Software\\Talvo\\Backup\\Options");
  ASSERT_TRUE(options.open(u"", true) && options.setDword(u"AdvancedMode", 0));
  Run(Hex16(kNow));
  EXPECT_EQ(Dword(u"Software\\Talvo\\Backup\\Options", u"AdvancedMode"), 0u);
}

TEST_F(ProgramTest, LanguageModuleFallsBackToEnglishThenToTheBuiltInResources) {
  RegistryKey apps(u"Software\\Apps\\Talvo Backup");
  ASSERT_TRUE(apps.open(u"", true) && apps.setString(u"InstallDir", u"\\Program Files\\Talvo Backup"));
  RegistryKey program(u"Software\\Talvo\\Backup");
  ASSERT_TRUE(program.open(u"", true) && program.setDword(u"LangID", 0x0407));
  auto install = [&](const std::string& name) {
    std::ifstream in(std::string(TALVO_BIN_DIR) + "/Lang/" + name, std::ios::binary);
    dev_->WriteFile(u"\\Program Files\\Talvo Backup\\Lang\\" + FromUtf8(name),
                    std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  };
  install("Backup.0407.mui");
  install("Backup.0409.mui");
  const std::u16string key = u"Software\\Talvo\\Backup";
  const struct {
    const char* step;
    const char* module_line;  // empty: the built-in resources, no module line
    const char16_t* language;
  } steps[] = {
      {"German", "LANGUAGE RES \\Program Files\\Talvo Backup\\Lang\\Backup.0407.mui\n", u"Deutsch"},
      {"damaged German", "LANGUAGE RES \\Program Files\\Talvo Backup\\Lang\\Backup.0409.mui\n", u"English"},
      {"no German", "LANGUAGE RES \\Program Files\\Talvo Backup\\Lang\\Backup.0409.mui\n", u"English"},
      {"no module", "", u"English"},
  };
  for (const auto& s : steps) {
    const std::string step = s.step;
    if (step == "damaged German") dev_->WriteFile(u"\\Program Files\\Talvo Backup\\Lang\\Backup.0407.mui", "qres garbage");
    if (step == "no German") {
      ASSERT_THAT(dev_->device().files().DeleteFile(u"\\Program Files\\Talvo Backup\\Lang\\Backup.0407.mui"), testing::IsOk());
    }
    if (step == "no module") {
      ASSERT_THAT(dev_->device().files().DeleteFile(u"\\Program Files\\Talvo Backup\\Lang\\Backup.0409.mui"), testing::IsOk());
    }
    (void)dev_->device().files().DeleteFile(u"\\TalvoBackup.log");  // there may be none yet
    const std::string log = Run(Hex16(kNow));
    if (*s.module_line != '\0') {
      EXPECT_TRUE(Has(log, s.module_line)) << step << "\n" << log;
    } else {
      EXPECT_FALSE(Has(log, "LANGUAGE RES")) << step << "\n" << log;
    }
    EXPECT_EQ(step == "damaged German", Has(log, "Damaged language module")) << step;
    EXPECT_EQ(Text(key, u"Language"), s.language) << step;
    EXPECT_EQ(Dword(key, u"Version"), 210u) << step;
  }
}

TEST_F(ProgramTest, AScheduledStartCountsDownBacksUpAndSetsTheNextAlarm) {
  // A project due every day at 09:06; the program is started for that time, as the
  // launcher starts it. The countdown's ten seconds pass on the shared clock.
  SetOption(u"AllowSchedule", 1);
  dev_->WriteFile(u"\\My Documents\\Notes\\today.txt", "a note");
  Project p;
  ASSERT_NO_FATAL_FAILURE(SaveDailyProject(kProjectFlagScheduledFull, &p));
  const FileTime slot = kNow + 58 * 10000000ULL;  // 09:06:00
  const std::string log = Run(Hex16(slot), slot);
  EXPECT_TRUE(Has(log, "AutoBackup...")) << log;
  EXPECT_TRUE(Has(log, "Daily ScheduledNow\n")) << log;
  EXPECT_TRUE(Has(log, "ClosingApp\n")) << log;
  std::vector<BackupSet> sets;
  ListBackupSets(p, &sets);
  EXPECT_EQ(sets.size(), 1u);
  std::u16string entries;
  EXPECT_EQ(ReadOperationLog(p, &entries), 0u) << "log.htm has the run's entry";
  // The next alarm: tomorrow at 09:06, published for the Today item.
  std::vector<platform::NotificationEntry> alarms;
  ASSERT_EQ(dev_->device().notifications().List(&alarms), 0u);
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].start_local, slot + kDay);
  EXPECT_TRUE(EndsWithNoCase(alarms[0].trigger.arguments, u"\" " + FromUtf8(Hex16(slot + kDay))));
  RegistryKey today(u"Software\\Talvo\\Backup\\Today");
  uint8_t sdate[8] = {};
  uint32_t size = sizeof sdate;
  ASSERT_TRUE(today.open(u"", false) && today.getBinary(u"SDate", sdate, &size));
  uint64_t next = 0;
  for (int i = 7; i >= 0; --i) next = next << 8 | sdate[i];
  EXPECT_EQ(next, slot + kDay);
  std::u16string last_path;
  EXPECT_TRUE(today.getString(u"LPath", &last_path, 260));
  EXPECT_EQ(last_path, sets.empty() ? u"" : sets[0].path);
}

TEST_F(ProgramTest, AScheduledStartDuringACallIsPostponedTwoMinutes) {
  const uint32_t calls = 1;
  ASSERT_EQ(dev_->device().registry().PutValue(platform::RegRoot::kLocalMachine, u"System\\State\\Phone",
                                               u"Active Call Count", platform::kRegDword, &calls, 4),
            0u);
  const std::string log = Run(Hex16(kNow));
  EXPECT_TRUE(Has(log, "QUIT: DeviceBusy\n")) << log;
  std::vector<platform::NotificationEntry> alarms;
  ASSERT_EQ(dev_->device().notifications().List(&alarms), 0u);
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].start_local, kNow + 1200000000ULL);
  EXPECT_TRUE(EndsWithNoCase(alarms[0].trigger.arguments, u"\" " + FromUtf8(Hex16(kNow))));
}

TEST_F(ProgramTest, TheAlarmRunsTheLauncherWhichRunsTheScheduledBackup) {
  // The program installed in the device, a project due at 09:06, its alarm set: notifyd
  // starts the launcher at 09:06 on the shared clock, the launcher the program, which
  // counts down, backs up, logs, sets the next alarm and the Today state, and ends.
  talvo::testing::InstallProgram(dev_->device(), std::string(TALVO_BIN_DIR) + "/TalvoBackup",
                                 u"\\Program Files\\Talvo Backup\\TalvoBackup.exe");
  SetOption(u"AllowSchedule", 1);
  dev_->WriteFile(u"\\My Documents\\Notes\\today.txt", "a note");
  Project p;
  ASSERT_NO_FATAL_FAILURE(SaveDailyProject(kProjectFlagScheduledUpdate, &p));
  const FileTime slot = kNow + 58 * 10000000ULL;  // 09:06:00
  SetRunningProgramPath(u"\\Program Files\\Talvo Backup\\TalvoBackup.exe");
  ASSERT_EQ(SetAlarm(slot, slot), 0u);
  SetRunningProgramPath(u"");
  uint32_t notifyd = 0;
  ASSERT_EQ(dev_->device().processes().StartHost(std::string(TALVO_BIN_DIR) + "/talvo-device",
                                                 {"--device", dev_->root(), "notifyd"}, u"notifyd.exe", &notifyd),
            0u);
  auto log = [&] { return dev_->Exists(u"\\TalvoBackup.log") ? dev_->ReadFile(u"\\TalvoBackup.log") : std::string(); };
  // Device time moves to each sleeper's wake-up in turn; real time only waits for the
  // programs to start.
  const bool ended = talvo::testing::WaitUntil(
      [&] {
        uint32_t wake = 0;
        if (clock_->NextWake(&wake)) {
          const uint32_t now = clock_->TickCount();
          if (wake > now) clock_->Advance(wake - now);
        }
        clock_->WaitForChange(20);
        return Has(log(), "ClosingApp\n") && Has(log(), "TBackup end");
      },
      90000);
  std::unique_ptr<platform::ProcessHandle> handle;
  if (dev_->device().processes().Open(notifyd, &handle) == 0u) (void)handle->Terminate(1);
  ASSERT_TRUE(ended) << log();
  EXPECT_TRUE(Has(log(), "Daily ScheduledNow\n")) << log();
  std::vector<BackupSet> sets;
  ListBackupSets(p, &sets);
  EXPECT_EQ(sets.size(), 1u);
  std::u16string entries;
  EXPECT_EQ(ReadOperationLog(p, &entries), 0u);
  std::vector<platform::NotificationEntry> alarms;
  ASSERT_EQ(dev_->device().notifications().List(&alarms), 0u);
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].start_local, slot + kDay);
  std::vector<platform::FiredNotification> fired;
  ASSERT_EQ(dev_->device().notifications().FiredLog(&fired), 0u);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].application, u"\\Application Data\\Talvo Backup\\TBScheduler.exe");
  EXPECT_EQ(fired[0].result, 0u);
}

}  // namespace
}  // namespace talvo
