// The options dialog and what follows a manual backup: options changed through the pages
// and found in the program's record, the PIN and log rules, and the decisions of the
// completion (beep, exit, turn-off) for backups of different outcomes and lengths, and
// what the device did after a backup through the main window: the sound it played, its
// turn-off, its reset and the turn-off that runs after the reset.
#include <QTest>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "archive/password_scrambler.h"
#include "core/options.h"
#include "core/prompter.h"
#include "core/registry_key.h"
#include "core/trace_log.h"
#include "ui/framework/message_box.h"
#include "ui/framework/page_window.h"
#include "ui/framework/property_sheet.h"
#include "ui/framework/text_pages.h"
#include "ui/main/backup_completion.h"
#include "ui/main/command_ids.h"
#include "ui/main/main_frame.h"
#include "ui/options/options_pages.h"
#include "ui/tests/ui_test_support.h"
#include "device/device_reset.h"
#include "device/program_location.h"
#include "platform/clock/shared_clock.h"
#include "platform/device.h"
#include "platform/power/power_service.h"
#include "platform/process/process_table.h"
#include "platform/sync/named_mutex.h"
#include "project/project_list.h"
#include "schedule/launcher_file.h"
#include "platform/sound/sound_service.h"
#include "tests/support/device_programs.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::ui {
namespace {

using testing::ModalScript;
using testing::ProcessEvents;

// Drives the options pages and the backup command, then reads the results from GlobalOptions, the
// scripted prompter, the device's sound and power services, and the trace log. Modal windows run
// inside the command that opens them, so each test queues its ModalScript steps before it sends
// the command. OptionsTest covers what happens while the program stays on the device, and the
// decision table checks DecideCompletion without a device. CompletionResetTest follows a backup
// through the device's reset, with a second thread moving the shared clock.
class OptionsTest : public testing::MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    dev().WriteFile(u"\\My Documents\\Notes\\today.txt", "a note");
    OpenMainFrame();
  }
  // The names of the sounds the device played, each played without waiting.
  std::vector<std::u16string> PlayedSounds() {
    // The device's list runs on over several backups, so a test that makes more than one has to
    // count the earlier sounds too.
    std::vector<platform::PlayedSound> played;
    EXPECT_EQ(dev().device().sounds().Played(&played), 0u);
    std::vector<std::u16string> names;
    for (const platform::PlayedSound& p : played) {
      EXPECT_FALSE(p.waited);
      names.push_back(p.name);
    }
    return names;
  }
  // A backup of the current project through the main window; the progress window closes
  // by itself.
  void BackUp() {
    ModalScript script;
    // The empty step takes the progress window without acting on it.
    script.Then([](QWidget*) {});
    // 61 seconds lie between two backups, so that a repeated command does not count as a double
    // tap.
    Wait(61000);
    frame().OnCommand(cmd::kNewBackup);
  }
  // Pages get a pointer to it and their messages collect here instead of opening windows. Tests
  // read the last entry, or clear the list before a step whose messages they count.
  talvo::testing::ScriptedPrompter prompter_;
};

TEST_F(OptionsTest, ChangedThroughTheSheetAndSavedWithTheOptions) {
  // Switched on first, so that the 0 found after the sheet shows that the unticked box was stored.
  GlobalOptions().AllowSchedule = 1;
  ModalScript script;
  script.Then([](QWidget* modal) {
    auto* sheet = qobject_cast<PropertySheet*>(qobject_cast<PageWindow*>(modal)->page());
    ASSERT_EQ(sheet->page_count(), 4u);
    EXPECT_EQ(sheet->Title(), QStringLiteral("Options"));
    // The cast is unchecked and relies on the order of the sheet: page 0 is the behavior page,
    // page 1 the scheduler page.
    auto* behavior = static_cast<BehaviorPage*>(sheet->page(0));
    behavior->report()->setCurrentIndex(1);
    behavior->beep()->setCurrentIndex(2);
    auto* scheduler = static_cast<SchedulerOptionsPage*>(sheet->page(1));
    scheduler->allow()->setChecked(false);
    scheduler->battery()->setText(QStringLiteral("150"));
    // The box and the record have opposite senses: unticking the countdown stores NoCountdown as
    // 1.
    scheduler->countdown()->setChecked(false);
    sheet->SendCommand(kCommandDone);
  });
  frame().OnCommand(cmd::kOptions);
  const Options& o = GlobalOptions();
  EXPECT_EQ(o.ReportAfterBackup, 1u);
  EXPECT_EQ(o.BeepAfterBackup, 2u);
  EXPECT_EQ(o.AllowSchedule, 0u);
  EXPECT_EQ(o.MinSchedulerPower, 99u);
  EXPECT_EQ(o.NoCountdown, 1u);
  // The main window must follow the change as well, without being opened again.
  EXPECT_EQ(frame().view()->next_backup()->value(), QStringLiteral("Scheduler switched off"));
  ASSERT_TRUE(SaveOptions(o));
  // A fresh record, so that the values compared below come from the saved options and not from
  // memory.
  Options stored;
  ASSERT_TRUE(LoadOptions(&stored));
  EXPECT_EQ(stored.MinSchedulerPower, 99u);
  EXPECT_EQ(stored.ReportAfterBackup, 1u);
}

TEST_F(OptionsTest, BatteryLimitIsClampedBothWays) {
  // The limit is kept within 0 to 99: 150 becomes 99, -5 becomes 0 and 20 stays. A value out of
  // range is corrected silently, and StoreAndValidate still returns true.
  for (const auto& [typed, stored] : std::vector<std::pair<const char*, int>>{{"150", 99}, {"-5", 0}, {"20", 20}}) {
    SchedulerOptionsPage page(nullptr);
    page.battery()->setText(QString::fromLatin1(typed));
    EXPECT_TRUE(page.StoreAndValidate());
    EXPECT_EQ(GlobalOptions().MinSchedulerPower, stored) << typed;
  }
}

TEST_F(OptionsTest, PinRules) {
  {
    PinPage page(&prompter_, nullptr);
    page.use_pin()->setChecked(true);
    // The retype field is still empty here, yet the message is about the value: the PIN itself is
    // checked before the two fields are compared.
    page.pin()->setText(QStringLiteral("12"));
    EXPECT_FALSE(page.StoreAndValidate());
    EXPECT_EQ(prompter_.messages.back().text, u"Illegal PIN value");
    page.pin()->setText(QStringLiteral("1234"));
    page.retype()->setText(QStringLiteral("1243"));
    EXPECT_FALSE(page.StoreAndValidate());
    EXPECT_EQ(prompter_.messages.back().text, u"Wrong Retype PIN value");
    page.retype()->setText(QStringLiteral("1234"));
    EXPECT_TRUE(page.StoreAndValidate());
  }
  EXPECT_EQ(GlobalOptions().UsePIN, 1u);
  // ScramblePassword works in place, so it gets a copy. The record must keep the scrambled form,
  // from which the page opened next reads the PIN.
  uint8_t field[kPasswordFieldSize];
  std::memcpy(field, GlobalOptions().PIN, sizeof field);
  ScramblePassword(field, ScrambleDirection::kUnscramble);
  EXPECT_EQ(GetPasswordField(field), u"1234");
  // Opened again and accepted untouched: no retype is asked for.
  prompter_.messages.clear();
  {
    PinPage page(&prompter_, nullptr);
    EXPECT_EQ(page.pin()->text(), QStringLiteral("1234"));
    EXPECT_TRUE(page.retype()->text().isEmpty());
    EXPECT_TRUE(page.StoreAndValidate());
    EXPECT_TRUE(prompter_.messages.empty());
    // Switching the PIN off also clears the stored one, so no old PIN stays behind in the record.
    page.use_pin()->setChecked(false);
    EXPECT_TRUE(page.StoreAndValidate());
  }
  EXPECT_EQ(GlobalOptions().UsePIN, 0u);
  EXPECT_EQ(GetPasswordField(GlobalOptions().PIN), u"");
}

TEST_F(OptionsTest, LogSetupLevelViewAndClear) {
  GlobalOptions().TraceLevel = 2;
  LogSetupPage page(&prompter_, &frame());
  EXPECT_EQ(page.level()->currentText(), QStringLiteral("Medium"));
  // Unticking disables the level list and stores level 0, whatever the list shows.
  page.enable()->setChecked(false);
  EXPECT_FALSE(page.level()->isEnabled());
  EXPECT_TRUE(page.StoreAndValidate());
  EXPECT_EQ(GlobalOptions().TraceLevel, 0u);
  page.enable()->setChecked(true);
  // The stored level is the list index plus one, because 0 means off: index 2 gives level 3.
  page.level()->setCurrentIndex(2);
  EXPECT_TRUE(page.StoreAndValidate());
  EXPECT_EQ(GlobalOptions().TraceLevel, 3u);

  // A carriage return with its line feed gives one break, not two, and a lone line feed gives one
  // as well.
  EXPECT_EQ(LogSetupPage::LogHtml("a\r\nb <i>\n"), QStringLiteral("<html><body>a<br>b <i><br></body></html>"));
  // Gives the viewer something to show and makes sure there is a log file for its Clear command to
  // delete.
  TraceLog::log(0, u"something to read\n");
  ModalScript script;
  script.Then([](QWidget* modal) {
    auto* viewer = qobject_cast<HtmlWindow*>(qobject_cast<PageWindow*>(modal)->page());
    EXPECT_TRUE(viewer->browser()->toPlainText().contains(QStringLiteral("something to read")));
    viewer->SendCommand(viewer->MenuBar().right.id);  // "Clear": at once, without a question
  });
  QTest::mouseClick(page.view(), Qt::LeftButton);
  EXPECT_FALSE(dev().Exists(TraceLog::kPath));
  // Clearing a log that is not there shows nothing after the question.
  TraceLog::set_threshold(0);
  // Emptied so that the count below covers just the click on the clear button.
  prompter_.messages.clear();
  QTest::mouseClick(page.clear(), Qt::LeftButton);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"Delete really?");
}

TEST(CompletionDecisionTest, OptionsDecideBeepExitAndTurnOff) {
  // Durations are passed in units of 100 ns, so the 25 s case hands over 250,000,000.
  constexpr uint64_t kSecond = 10000000;
  struct Case {
    const char* what;
    // As the cases use them: beep 2 is on error, exit 1 is always, turn_off 1 is always and
    // turn_off 2 is after a long backup, which 25 s is not and 31 s is.
    uint8_t beep, exit, turn_off;
    uint32_t report;
    bool item_failed;
    uint64_t seconds;
    bool reset;
    // The braces below fill it in the order beep, report, exit, turn_off_on_exit, turn_off_later,
    // turn_off_after_reset. Empty braces expect nothing to happen.
    CompletionDecision want;
  };
  // One turn-off setting can lead to three different fields: with the exit it is tied to the exit,
  // with a reset coming it waits until after that, and otherwise it runs later while the program
  // stays open.
  const Case cases[] = {
      {"exit always, no report", 0, 1, 0, 0, false, 5, false, {false, false, true, false, false, false}},
      {"exit always has no effect with the report", 0, 1, 0, 1, false, 5, false, {false, true, false, false, false, false}},
      {"turn off after a 25 s backup", 0, 0, 2, 0, false, 25, false, {}},
      {"turn off after a 31 s backup", 0, 0, 2, 0, false, 31, false, {false, false, false, false, true, false}},
      {"turn off with the exit", 0, 1, 1, 0, false, 5, false, {false, false, true, true, false, false}},
      {"turn off waits for the reset", 0, 0, 1, 0, false, 5, true, {false, false, false, false, false, true}},
      {"beep on error, all fine", 2, 0, 0, 0, false, 5, false, {}},
      {"beep on error, one failed", 2, 0, 0, 0, true, 5, false, {true, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    // The comparisons below do not name their case, so the trace adds it to a failure.
    SCOPED_TRACE(c.what);
    Options o;
    o.BeepAfterBackup = c.beep;
    o.ExitAfterBackup = c.exit;
    o.TurnOffAfterBackup = c.turn_off;
    o.ReportAfterBackup = c.report;
    const CompletionDecision d = DecideCompletion(o, c.item_failed, c.seconds * kSecond, c.reset);
    EXPECT_EQ(d.beep, c.want.beep);
    EXPECT_EQ(d.report, c.want.report);
    EXPECT_EQ(d.exit, c.want.exit);
    EXPECT_EQ(d.turn_off_on_exit, c.want.turn_off_on_exit);
    EXPECT_EQ(d.turn_off_later, c.want.turn_off_later);
    EXPECT_EQ(d.turn_off_after_reset, c.want.turn_off_after_reset);
  }
}

TEST_F(OptionsTest, BackupShowsItsSummaryAndExitsWhenAsked) {
  GlobalOptions().ReportAfterBackup = 1;
  GlobalOptions().BeepAfterBackup = 1;
  QString summary;
  {
    ModalScript script;
    script.Then([](QWidget*) {});  // the progress window
    // With the report on, the summary opens as a second modal window after the progress window,
    // and the command returns once it is closed.
    script.Then([&](QWidget* modal) {
      auto* window = qobject_cast<HtmlWindow*>(qobject_cast<PageWindow*>(modal)->page());
      ASSERT_NE(window, nullptr);
      summary = window->browser()->toPlainText();
      window->SendCommand(kCommandDone);
    });
    frame().OnCommand(cmd::kNewBackup);
  }
  EXPECT_TRUE(summary.contains(QStringLiteral("Backup summary")));
  EXPECT_EQ(PlayedSounds(), std::vector<std::u16string>{u"SystemAsterisk"});
  EXPECT_TRUE(frame().isVisible());

  // The report has to go off for this half, because the exit has no effect while a report is
  // shown.
  GlobalOptions().ReportAfterBackup = 0;
  GlobalOptions().ExitAfterBackup = 1;
  ModalScript again;
  again.Then([](QWidget*) {});
  clock()->Advance(61000);
  frame().OnCommand(cmd::kNewBackup);
  EXPECT_FALSE(frame().isVisible());  // the completion closed the program
}

TEST_F(OptionsTest, BeepOnErrorIsSilentWhenAllWentWellAndSoundsWhenAnItemWasInaccessible) {
  GlobalOptions().BeepAfterBackup = 2;
  BackUp();
  EXPECT_TRUE(PlayedSounds().empty());
  // A file whose host name is no UTF-8 is listed but cannot be opened: one item fails
  // while the backup as a whole succeeds.
  std::ofstream(dev().HostPath(u"\\My Documents\\Notes") + "/bad\xff.txt") << "unreadable";
  // The failing item makes the difference here; the option is the same as for the silent backup
  // before. The single sound in the list therefore belongs to this backup.
  BackUp();
  EXPECT_EQ(PlayedSounds(), std::vector<std::u16string>{u"SystemAsterisk"});
  GlobalOptions().BeepAfterBackup = 0;
  BackUp();
  // The unreadable file is still there and fails again, but with the option at 0 no sound joins
  // the one from the backup before.
  EXPECT_EQ(PlayedSounds().size(), 1u) << "never";
}

TEST_F(OptionsTest, TurnOffAlwaysTurnsTheDeviceOffFiveSecondsAfterTheBackup) {
  GlobalOptions().TurnOffAfterBackup = 1;
  BackUp();
  // A failed query counts as not suspended, so an error cannot pass for a device that is off.
  auto suspended = [&] {
    bool off = false;
    return dev().device().power().IsSuspended(&off) == 0u && off;
  };
  // 4900 ms is just short of the five seconds, and the next 100 ms complete them. The two checks
  // pin the delay from both sides.
  clock()->Advance(4900);
  EXPECT_FALSE(suspended());
  clock()->Advance(100);
  EXPECT_TRUE(talvo::testing::WaitUntil(suspended));
  EXPECT_TRUE(frame().isVisible()) << "the program stays";
}

// A backup that stopped applications ends with the device's reset. The device's programs
// share a clock that moves on to each sleeper's wake-up.
class CompletionResetTest : public testing::MainFrameTest {
 protected:
  static constexpr const char16_t* kProgram = u"\\Program Files\\Talvo Backup\\TalvoBackup.exe";
  // The order matters: the program path, folders and timeouts are in place and the shared clock is
  // running before the main window opens, so the window starts on the same clock as the device's
  // other programs.
  void SetUp() override {
    MainFrameTest::SetUp();
    dev().WriteFile(u"\\My Documents\\Notes\\today.txt", "a note");
    SetRunningProgramPath(kProgram);
    ASSERT_EQ(dev().device().files().CreateDirectory(u"\\Windows"), 0u);  // as on every device
    ASSERT_EQ(dev().device().files().CreateDirectory(u"\\Windows\\StartUp"), 0u);
    const uint32_t timeout = 180;
    for (const char16_t* name : {u"BattSuspendTimeout", u"ACSuspendTimeout"}) {
      ASSERT_EQ(dev().device().registry().PutValue(platform::RegRoot::kLocalMachine, platform::kPowerTimeoutsKey, name,
                                                   platform::kRegDword, &timeout, 4),
                0u);
    }
    clock_ = dev().UseSharedClock();
    ASSERT_NE(clock_, nullptr);
    clock_->Advance(61000);  // no double tap
    // Stands in for passing time: whenever a sleeper is waiting, the clock jumps exactly to its
    // wake-up. At tick 61000 with a wake-up at 66000 it advances by 5000. The bounded wait at the
    // end of the loop lets it notice stop_ even when nothing changes.
    advancer_ = std::thread([this] {
      while (!stop_) {
        uint32_t wake = 0;
        // The comparison keeps the unsigned difference from wrapping round to a huge step when the
        // wake-up has already passed.
        if (clock_->NextWake(&wake) && wake > clock_->TickCount()) clock_->Advance(wake - clock_->TickCount());
        clock_->WaitForChange(20);
      }
    });
    OpenMainFrame();
    GlobalOptions().TurnOffAfterBackup = 1;
    // This flag makes the backup stop applications, and so end with the reset that both tests
    // need.
    Projects().current()->record.flags |= kProjectFlagStopApps;
  }
  // Processes and the main window go first, while the clock still moves, so that nothing sleeping
  // on it is left stuck. The advancing thread is joined before the base class takes down the
  // device, because the thread uses its clock.
  void TearDown() override {
    (void)dev().device().processes().EndAll();
    frame_.reset();
    stop_ = true;
    if (advancer_.joinable()) advancer_.join();
    // The path is not part of the fixture and would otherwise carry over into the next test.
    SetRunningProgramPath(u"");
    MainFrameTest::TearDown();
  }
  // An empty text for a missing log lets a test poll before anything has been written.
  std::string DeviceLog() { return dev().Exists(TraceLog::kPath) ? dev().ReadFile(TraceLog::kPath) : std::string(); }

  platform::SharedClock* clock_ = nullptr;
  // Atomic because the test's thread sets it while the advancing thread reads it.
  std::atomic<bool> stop_{false};
  std::thread advancer_;
};

TEST_F(CompletionResetTest, ATurnOffThatTheResetWouldLoseRunsAfterTheReset) {
  ModalScript script;
  script.Then([](QWidget*) {});  // the progress window
  script.Then([&](QWidget* modal) {
    // The program is installed in the device now, so that the backup before did not
    // carry its bytes.
    talvo::testing::InstallProgram(dev().device(), std::string(TALVO_BIN_DIR) + "/TalvoBackup", kProgram);
    qobject_cast<MessageBox*>(modal)->Answer(kIdOk);
  });
  frame().OnCommand(cmd::kNewBackup);
  ASSERT_EQ(script.seen().size(), 2u);
  // The second window must be the reset notice; its OK, given in the script above, lets the reset
  // go ahead.
  EXPECT_EQ(script.seen()[1].text, QString::fromStdU16String(kResetNotice));
  EXPECT_TRUE(dev().Exists(LauncherPath()));
  // After the reset the device's start-up runs the shortcut: the launcher starts the
  // program with "turnoff", which deletes the shortcut and lets the device suspend itself.
  ASSERT_TRUE(talvo::testing::WaitUntil([&] { return DeviceLog().find("QUIT: Turn") != std::string::npos; }, 60000))
      << DeviceLog();
  // One copy for the checks below, since the device's programs may still be writing to the log.
  const std::string log = DeviceLog();
  // The wait above accepts any quit line that begins with "Turn", so a different outcome ends it
  // early and is reported here instead of running into the timeout.
  EXPECT_NE(log.find("QUIT: TurnedOff"), std::string::npos) << log;
  // The turn-off must come after the reset. A missing reset line fails as well, because npos is
  // the largest possible position.
  EXPECT_LT(log.find("\nRESET!\n"), log.find(" - TurnOff\n")) << log;
  // Left in the start-up folder, the shortcut would turn the device off again after its next
  // start.
  EXPECT_FALSE(dev().Exists(u"\\Windows\\StartUp\\TBTurnOf.lnk"));
  // The event for reloading the power timeouts, which SetUp stored in the registry, must be set
  // exactly once.
  EXPECT_EQ(platform::NamedEvent::SetCountOf(dev().device(), platform::kReloadTimeoutsEvent), 1u);
}

TEST_F(CompletionResetTest, WithoutATurnOffTheResetRegistersNothing) {
  // Replaces the setting made in SetUp; the flag that leads to the reset stays on.
  GlobalOptions().TurnOffAfterBackup = 0;
  ModalScript script;
  script.Then([](QWidget*) {});
  script.ThenAnswer(kIdOk);
  frame().OnCommand(cmd::kNewBackup);
  // The notice still appears, since the reset depends on the stopped applications and not on the
  // turn-off.
  ASSERT_EQ(script.seen().size(), 2u);
  EXPECT_NE(DeviceLog().find("\nRESET!\n"), std::string::npos);
  // With no turn-off to carry across the reset, neither the shortcut nor the launcher may be left
  // on the device.
  EXPECT_FALSE(dev().Exists(u"\\Windows\\StartUp\\TBTurnOf.lnk"));
  EXPECT_FALSE(dev().Exists(LauncherPath()));
}

}  // namespace
}  // namespace talvo::ui
