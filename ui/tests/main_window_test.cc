// The main window through its buttons and menus, as a user works it: backups in the
// progress window, the double-tap rule, the two modes, the project commands, the status
// of the last backup, the dialog-open rule, card changes, the first start, memory info
// and the project log.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <thread>

#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "core/options.h"
#include "core/prompter.h"
#include "core/registry_key.h"
#include "engine/operation_log.h"
#include "platform/notify/notification_service.h"
#include "project/backup_set.h"
#include "project/project_list.h"
#include "project/set_status.h"
#include "ui/framework/help_viewer.h"
#include "ui/framework/message_box.h"
#include "ui/framework/page_window.h"
#include "ui/framework/resources.h"
#include "ui/framework/text_pages.h"
#include "ui/main/command_ids.h"
#include "ui/main/main_frame.h"
#include "ui/main/memory_info_page.h"
#include "ui/main/progress_window.h"
#include "ui/main/project_log_view.h"
#include "ui/main/welcome_page.h"
#include "ui/tests/ui_test_support.h"
#include "tests/support/error_matchers.h"

namespace talvo::ui {
namespace {

using testing::ModalScript;
using testing::ProcessEvents;

// The tests drive a real main frame inside the test process and check what a user would see, along
// with the global options, the trace log and the files on the test device. A modal window holds up
// the call that opens it, so its handler is queued in a ModalScript before the tap or command; the
// handler runs while the window is open, and the script's list of seen windows is checked
// afterwards. Time comes from the fixture's clock, so dates, alarm times and the double-tap
// interval are exact. The first-start test at the end builds its own frame, because the registry
// must be prepared before the frame exists.
StartRequest Interactive() {
  StartRequest r;
  r.scheduledTime = kNoScheduledTime;
  return r;
}

// The search restarts one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". The tests count the log line that marks the start of a backup.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class MainWindowTest : public testing::MainFrameTest {
 protected:
  // The note gives a backup something to copy. A fatal failure inside OpenMainFrame would leave
  // just that helper, so it is passed on here; the tests dereference the current project without
  // checking it again.
  void SetUp() override {
    MainFrameTest::SetUp();
    dev().WriteFile(u"\\My Documents\\Notes\\today.txt", "a note");
    ASSERT_NO_FATAL_FAILURE(OpenMainFrame());
    ASSERT_NE(Projects().current(), nullptr);
  }

  QString LastBackup() { return frame().view()->last_backup()->value(); }
  // Taps a button of the main page.
  void Tap(int control) {
    // The click is sent straight to the widget, so the visibility check is what ties it to a
    // button the user could reach. A failed assertion leaves Tap but not the calling test.
    TIconBtnCtrl* b = frame().view()->button(control);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible());
    QTest::mouseClick(b, Qt::LeftButton);
  }
  std::u16string NewestSet() {
    std::u16string set;
    // The newest set is cached per project; without clearing the cache first, a set made since the
    // last lookup could be missed. The string starts empty, so a lookup that writes nothing
    // returns an empty path.
    ClearNewestSetCache(Projects().current());
    GetNewestSet(Projects().current(), &set);
    return set;
  }
  // A set of the current project that ended with `status`.
  void AddSet(uint32_t status) {
    std::u16string path;
    // The set is created for the clock's present time, so a test that needs a newer one must move
    // the clock on between two calls.
    ASSERT_EQ(CreateBackupSet(Projects().current(), clock()->LocalNow(), u"", kSetKindUser, &path), 0u);
    ASSERT_EQ(WriteSetStatus(path, status, kSetKindUser), 0u);
    ClearNewestSetCache(Projects().current());
  }
};

TEST_F(MainWindowTest, BackupRunsInTheProgressWindowAndRefreshesLastBackup) {
  EXPECT_TRUE(frame().view()->last_backup()->image().isNull());
  ModalScript script;
  // Both start values are ones the test would reject, so the checks below also prove that the
  // handler ran.
  int mode = -1;
  bool phase_bar_shown = true;
  QString project_line;
  // The progress window closes by itself when the backup ends.
  script.Then([&](QWidget* modal) {
    // The modal widget is the PageWindow around the page, so the page itself has to be fetched
    // from it. What is needed is copied out here, because the window is gone by the time Tap
    // returns.
    auto* progress = qobject_cast<ProgressWindow*>(qobject_cast<PageWindow*>(modal)->page());
    ASSERT_NE(progress, nullptr);
    mode = progress->mode();
    phase_bar_shown = progress->phase_bar()->isVisible();
  });
  Tap(ctl::kBackup);
  ASSERT_EQ(script.seen().size(), 1u);
  EXPECT_EQ(script.seen()[0].kind, QStringLiteral("talvo::ui::ProgressWindow"));
  EXPECT_EQ(mode, kProgressNoPhaseBar);  // a manual backup shows no phase bar
  EXPECT_FALSE(phase_bar_shown);

  const std::u16string set = NewestSet();
  ASSERT_FALSE(set.empty());
  // Starts at 1 so that the expected 0 must have come from the set's status file.
  uint32_t status = 1;
  ASSERT_EQ(ReadSetStatus(set, &status), 0u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(LastBackup(), QStringLiteral("Today 3/7/26 9:05 AM"));
  EXPECT_FALSE(frame().view()->last_backup()->image().isNull());
  EXPECT_TRUE(dev().Exists(set + u"project.crc"));
}

TEST_F(MainWindowTest, DoubleTapStartsOneBackup) {
  ModalScript script;
  // Two windows are scripted for four taps: the first and the last tap start a backup, and the two
  // swallowed ones open nothing.
  script.Then([](QWidget*) {});
  script.Then([](QWidget*) {});
  Tap(ctl::kBackup);
  Tap(ctl::kBackup);  // 0 ms after the first ended: swallowed
  EXPECT_EQ(Count(TraceLogText(), "*** Backup ***"), 1u);
  EXPECT_EQ(script.seen().size(), 1u);
  Wait(400);
  Tap(ctl::kBackup);  // still within half a second
  EXPECT_EQ(Count(TraceLogText(), "*** Backup ***"), 1u);
  // 400 + 200 ms puts the last tap 600 ms after the first backup ended, past the half second. It
  // is also just 200 ms after a swallowed tap, so swallowed taps must not restart the interval.
  Wait(200);
  Tap(ctl::kBackup);
  EXPECT_EQ(Count(TraceLogText(), "*** Backup ***"), 2u);
}

TEST_F(MainWindowTest, FreeSpaceQuestionFromTheWorkerAndCancel) {
  // 40 files of 3000 bytes are 120000 bytes, more than the card's capacity of 100000 set below.
  for (int i = 0; i < 40; ++i) dev().WriteFile(u"\\My Documents\\Many\\f" + ToU16(i) + u".txt", std::string(3000, 'x'));
  // A card too small for the backup: the worker asks whether to go on.
  platform::DeviceConfig config = dev().device().config();
  // This changes a copy of the configuration; the device takes it over with UpdateConfig.
  config.Section("card", "Storage Card")->Set("capacity", "100000");
  ASSERT_EQ(dev().device().UpdateConfig(config), 0u);
  ModalScript script;
  PageWindow* progress = nullptr;
  // The progress window is just remembered and left open, so that the next handler can reach it
  // while the question lies on top.
  script.Then([&](QWidget* modal) { progress = qobject_cast<PageWindow*>(modal); });
  // The question, while the worker waits for the answer: cancel in the progress window,
  // then go on, so that the worker meets the cancel at its next item.
  script.Then([&](QWidget* modal) {
    ASSERT_NE(progress, nullptr);
    // The order matters: answering Yes first would let the worker go on copying before the cancel
    // arrives.
    progress->page()->SendCommand(kCommandCancel);
    qobject_cast<MessageBox*>(modal)->Answer(kIdYes);
  });
  Tap(ctl::kBackup);
  ASSERT_EQ(script.seen().size(), 2u);
  EXPECT_EQ(script.seen()[1].text,
            QStringLiteral("There might be not enough space on your card for a new backup.\nContinue?"));
  // Starts at 0, the value of a good backup, so a status that could not be read fails the check
  // instead of passing as a cancel.
  uint32_t status = 0;
  ReadSetStatus(NewestSet(), &status);
  EXPECT_EQ(status, err::kAborted);
  // A cancel is not reported as an error: no third box.
  EXPECT_EQ(script.seen().size(), 2u);
  // Pixmaps have no comparison of their own, so both are turned into images, which compare by
  // their pixels.
  EXPECT_EQ(frame().view()->last_backup()->image().toImage(), Res().Image(145).toImage());
}

TEST_F(MainWindowTest, DeleteProjectIsDisabledForTheDefaultProject) {
  frame().OnCommand(cmd::kAdvancedMode);
  SoftKeyBar* keys = frame().soft_keys();
  // PrepareMenu does what opening the menu does, so the enabled and checked states are looked at
  // after it.
  keys->PrepareMenu(SoftKeyBar::kLeft);
  ASSERT_NE(keys->FindAction(cmd::kDeleteProject), nullptr);
  EXPECT_FALSE(keys->FindAction(cmd::kDeleteProject)->isEnabled());
  EXPECT_FALSE(keys->FindAction(cmd::kRenameProject)->isEnabled());
  QMenu* project = FindSubmenu(keys->menu(SoftKeyBar::kRight), QStringLiteral("Project"));
  ASSERT_NE(project, nullptr);
  // The submenu brings its items up to date when it is about to show; sending the signal by hand
  // does this without popping it up.
  emit project->aboutToShow();
  EXPECT_FALSE(FindMenuAction(project, cmd::kDeleteProject)->isEnabled());

  AddProject(u"Photos");
  keys->PrepareMenu(SoftKeyBar::kLeft);
  // A project's command is kProjectBase plus its index in the list: the default project is 0 and
  // Photos, added after it, is 1. The same index ends up in the Project option once the item is
  // triggered.
  QAction* photos = keys->FindAction(cmd::kProjectBase + 1);
  ASSERT_NE(photos, nullptr);
  EXPECT_EQ(photos->text(), QStringLiteral("Photos"));
  EXPECT_TRUE(keys->FindAction(cmd::kProjectBase)->isChecked());
  photos->trigger();
  EXPECT_EQ(Projects().current()->name(), u"Photos");
  EXPECT_EQ(GlobalOptions().Project, 1u);
  EXPECT_EQ(frame().view()->project_title()->text(), QStringLiteral("Photos"));
  keys->PrepareMenu(SoftKeyBar::kLeft);
  EXPECT_TRUE(keys->FindAction(cmd::kDeleteProject)->isEnabled());
  EXPECT_TRUE(keys->FindAction(cmd::kProjectBase + 1)->isChecked());
  // The list is put in once, however often the menu opens.
  keys->PrepareMenu(SoftKeyBar::kLeft);
  int items = 0;
  // Each action whose command lies in the project range adds 1; an action without data reads as 0
  // and is left out. Two projects must give 2 although the menu was prepared several times, so
  // reopening must not append the list again.
  for (QAction* a : keys->menu(SoftKeyBar::kLeft)->actions()) items += a->data().toUInt() >= cmd::kProjectBase;
  EXPECT_EQ(items, 2);
}

TEST_F(MainWindowTest, DeleteProjectAsksAndOpensThePreviousOne) {
  AddProject(u"Photos");
  // Wait lets the double-tap interval pass, so that the next command is not taken for a repeat of
  // the one before.
  Wait();
  frame().OnCommand(cmd::kProjectBase + 1);
  ASSERT_EQ(Projects().current()->name(), u"Photos");
  ModalScript script;
  // The answers are used in order: No must leave Photos open, and Yes must remove it together with
  // its folder and open the project before it.
  script.ThenAnswer(kIdNo);
  script.ThenAnswer(kIdYes);
  Wait();
  frame().OnCommand(cmd::kDeleteProject);
  EXPECT_EQ(Projects().current()->name(), u"Photos");
  Wait();
  frame().OnCommand(cmd::kDeleteProject);
  ASSERT_EQ(script.seen().size(), 2u);
  EXPECT_EQ(script.seen()[0].text, QStringLiteral("Delete current project?"));
  EXPECT_EQ(script.seen()[0].caption, QStringLiteral("Delete"));
  EXPECT_EQ(Projects().current()->name(), u"Default");
  EXPECT_EQ(Projects().size(), 1u);
  EXPECT_FALSE(dev().Exists(u"\\Storage Card\\TalvoBackup\\Photos"));
}

TEST_F(MainWindowTest, RenameProjectMovesItsFolder) {
  AddProject(u"Photos");
  Wait();
  frame().OnCommand(cmd::kProjectBase + 1);
  ModalScript script;
  script.Then([](QWidget* modal) {
    // The handler types into the dialog's line edit and presses Return, which accepts the name as
    // a user would.
    auto* edit = qobject_cast<PageWindow*>(modal)->findChild<QLineEdit*>();
    edit->setText(QStringLiteral("Holiday"));
    QTest::keyClick(edit, Qt::Key_Return);
  });
  Wait();
  frame().OnCommand(cmd::kRenameProject);
  EXPECT_EQ(Projects().current()->name(), u"Holiday");
  // The project file must be found under the new folder name, so the rename has to reach the card
  // and not just the title.
  EXPECT_TRUE(dev().Exists(u"\\Storage Card\\TalvoBackup\\Holiday\\project.tbprj"));
  EXPECT_EQ(frame().view()->project_title()->text(), QStringLiteral("Holiday"));
}

TEST_F(MainWindowTest, BasicAndAdvancedModeSwitchMenuBarAndButtons) {
  // Collects the ids in the order the view lists its buttons; the comparisons below therefore
  // check the order as well as the choice.
  auto shown = [&] {
    std::vector<int> ids;
    for (TIconBtnCtrl* b : frame().view()->visible_buttons()) {
      EXPECT_TRUE(b->isVisible());
      ids.push_back(b->id());
    }
    return ids;
  };
  EXPECT_EQ(frame().soft_keys()->spec().id, kMenuBasic);
  EXPECT_EQ(frame().soft_keys()->KeyText(SoftKeyBar::kLeft), QStringLiteral("Backup"));
  EXPECT_EQ(shown(), (std::vector<int>{ctl::kBackup, ctl::kRestore}));
  // A widget has the focus just while its window is active, so the check is let off where the
  // window system did not activate the frame.
  EXPECT_TRUE(frame().view()->button(ctl::kBackup)->hasFocus() || !frame().isActiveWindow());

  frame().soft_keys()->FindAction(cmd::kAdvancedMode)->trigger();
  EXPECT_EQ(GlobalOptions().AdvancedMode, 1u);
  EXPECT_EQ(frame().soft_keys()->spec().id, kMenuAdvanced);
  EXPECT_EQ(frame().soft_keys()->KeyText(SoftKeyBar::kLeft), QStringLiteral("Project"));
  EXPECT_EQ(shown(), (std::vector<int>{ctl::kUpdate, 32814, 32802, ctl::kAdvancedRestore, 32815, 32804, 32807}));
  EXPECT_FALSE(frame().view()->button(ctl::kBackup)->isVisible());
  EXPECT_NE(frame().soft_keys()->FindAction(cmd::kRenameProject), nullptr);

  Wait();
  frame().soft_keys()->FindAction(cmd::kBasicMode)->trigger();
  EXPECT_EQ(GlobalOptions().AdvancedMode, 0u);
  EXPECT_EQ(frame().soft_keys()->spec().id, kMenuBasic);
  // A command that the present menu does not hold is not found at all; Rename is there in the
  // advanced menu and gone again in the basic one.
  EXPECT_EQ(frame().soft_keys()->FindAction(cmd::kRenameProject), nullptr);
  EXPECT_FALSE(frame().view()->button(ctl::kUpdate)->isVisible());
}

TEST_F(MainWindowTest, LastBackupStatusMessages) {
  // No handlers are queued for the four boxes; the script still records their texts, which are
  // compared at the end in the order of the commands.
  ModalScript script;
  frame().OnCommand(cmd::kLastBackupStatus);
  AddSet(0);
  Wait();
  frame().OnCommand(cmd::kLastBackupStatus);
  // 61 s always reaches a later minute, so the next set is newer than the one before and becomes
  // the one whose status is shown. It also takes the next command past the double-tap interval.
  clock()->Advance(61000);
  AddSet(kSetStatusRunning);
  frame().OnCommand(cmd::kLastBackupStatus);
  clock()->Advance(61000);
  AddSet(err::kDiskFull);
  frame().OnCommand(cmd::kLastBackupStatus);
  ASSERT_EQ(script.seen().size(), 4u);
  EXPECT_EQ(script.seen()[0].text, QStringLiteral("No backup was done for this project yet"));
  EXPECT_EQ(script.seen()[1].text, QStringLiteral("Valid backup set"));
  EXPECT_EQ(script.seen()[1].caption, QStringLiteral("Backup set"));
  EXPECT_EQ(script.seen()[2].text, QStringLiteral("There was a crash during backup"));
  // Just the fixed beginning is compared, which leaves the wording of the error itself open.
  EXPECT_TRUE(script.seen()[3].text.startsWith(QStringLiteral("Backup completed with this error:\n")));
}

TEST_F(MainWindowTest, LastBackupWithoutAnySet) {
  EXPECT_EQ(LastBackup(), QStringLiteral("Never"));
  // Without the owner's name the sets cannot be found by their names.
  RegistryKey owner(u"ControlPanel\\Owner", platform::RegRoot::kCurrentUser);
  // "Never" means that no set exists, while "?" means that it cannot be told. The frame shows the
  // change after Refresh, which reads the values again.
  ASSERT_TRUE(owner.open(u"", true) && owner.deleteValue(u"Owner"));
  frame().Refresh();
  EXPECT_EQ(LastBackup(), QStringLiteral("?"));
}

TEST_F(MainWindowTest, NextBackupShowsWhenTheSchedulerIsOff) {
  EXPECT_EQ(frame().view()->next_backup()->value(), QStringLiteral("Never"));
  // Nothing is scheduled in either case; the switched-off scheduler takes precedence over "Never".
  GlobalOptions().AllowSchedule = 0;
  frame().Refresh();
  EXPECT_EQ(frame().view()->next_backup()->value(), QStringLiteral("Scheduler switched off"));
}

TEST_F(MainWindowTest, ScheduledRequestWaitsWhileADialogIsOpen) {
  StartRequest scheduled;
  scheduled.isScheduled = 1;
  // Any nonzero time will do. Its 16 hex digits come back at the end of the alarm's arguments,
  // which shows that the planned time is kept and not replaced by the new start time.
  scheduled.scheduledTime = 0x01DCAE0000000000ULL;
  ModalScript script;
  script.Then([&](QWidget* modal) {
    // The request arrives while the status box is open, so it must be parked instead of starting a
    // backup. Closing the box releases it, and the parked time goes back to 0.
    frame().OnStartRequest(scheduled);
    EXPECT_EQ(frame().parked_request(), scheduled.scheduledTime);
    qobject_cast<MessageBox*>(modal)->Answer(kIdOk);
  });
  frame().OnCommand(cmd::kLastBackupStatus);
  EXPECT_EQ(frame().parked_request(), 0u);
  const std::string log = TraceLogText();
  EXPECT_NE(log.find("DlgOpened; auto-backup suspended"), std::string::npos);
  EXPECT_NE(log.find("DlgClosed; resuming auto-backup"), std::string::npos);
  // Re-armed a minute after the dialog closed, with the same scheduled time.
  std::vector<platform::NotificationEntry> alarms;
  ASSERT_EQ(dev().device().notifications().List(&alarms), 0u);
  ASSERT_EQ(alarms.size(), 1u);
  // Times are in 100-ns ticks, so 600000000 is 60 s. Dividing both sides by 10000 compares whole
  // milliseconds and ignores any finer difference.
  EXPECT_EQ(alarms[0].start_local / 10000, (clock()->LocalNow() + 600000000) / 10000);
  EXPECT_TRUE(EndsWithNoCase(alarms[0].trigger.arguments, u"\" 01DCAE0000000000")) << ToUtf8(alarms[0].trigger.arguments);
}

TEST_F(MainWindowTest, CardChangeDuringADialogWaitsForIt) {
  ModalScript script;
  script.Then([&](QWidget* modal) {
    dev().AddCard(u"SD Card");
    frame().OnCardNotification();
    ProcessEvents();
    EXPECT_TRUE(frame().card_changed());  // handled only after the dialog
    qobject_cast<MessageBox*>(modal)->Answer(kIdOk);
  });
  frame().OnCommand(cmd::kLastBackupStatus);
  EXPECT_TRUE(frame().card_changed());
  // Closing the dialog alone does not handle the change, so the flag is still set here. The
  // handler is called directly instead of waiting for the timer in real time.
  frame().HandleCardChange();  // the retry timer, a second later
  EXPECT_FALSE(frame().card_changed());
  // The card from the setup and the added one make 2, and the open project must survive the new
  // card.
  EXPECT_EQ(CardCount(), 2);
  EXPECT_EQ(Projects().current()->name(), u"Default");
}

TEST_F(MainWindowTest, MemoryInfoShowsUsedAndTotalAndHidesAGoneCard) {
  platform::DeviceConfig config = dev().device().config();
  config.SetInt("device", "memory_total", 128 * 1048576LL);
  config.SetInt("device", "memory_available", 48 * 1048576LL);
  ASSERT_THAT(dev().device().UpdateConfig(config), talvo::testing::IsOk());
  MemoryInfoPage page(&frame());
  EXPECT_EQ(page.entries()[0].label->caption(), QStringLiteral("Program Memory"));
  EXPECT_EQ(page.entries()[0].label->value(), QStringLiteral("80 MB used of 128 MB"));
  // 128 - 48 = 80 MB are in use, and 80 * 100 / 128 = 62.5 is cut to 62 for the bar.
  EXPECT_EQ(page.entries()[0].bar->GetPos(), 62);
  EXPECT_EQ(page.entries()[2].label->caption(), QStringLiteral("Storage Card"));
  // The page is not shown in this test, so isVisible would be false for all its labels; isHidden
  // tells the ones hidden on purpose from the rest.
  EXPECT_FALSE(page.entries()[2].label->isHidden());
  EXPECT_TRUE(page.entries()[3].label->isHidden());
  ASSERT_EQ(dev().device().SetCardInserted(u"Storage Card", false), 0u);
  // The page does not follow the card by itself here; Reload reads the device again and hides the
  // entry.
  page.Reload();
  EXPECT_TRUE(page.entries()[2].label->isHidden());
}

TEST_F(MainWindowTest, ProjectLogView) {
  const Project& project = *Projects().current();
  ModalScript script;
  ShowProjectLog(project, frame().prompter(), &frame());
  ASSERT_EQ(script.seen().size(), 1u);
  EXPECT_EQ(script.seen()[0].text, QStringLiteral("Project log is empty"));
  // The entry is stored as HTML, so the viewer's plain text below must have the words without the
  // tags.
  AppendLog(project, u"<b>Backup</b> of today");
  script.Then([](QWidget* modal) {
    auto* window = qobject_cast<HtmlWindow*>(qobject_cast<PageWindow*>(modal)->page());
    EXPECT_TRUE(window->browser()->toPlainText().contains(QStringLiteral("Backup of today")));
    window->SendCommand(3);  // "Clear"
  });
  ShowProjectLog(project, frame().prompter(), &frame());
  EXPECT_FALSE(dev().Exists(JoinPath(project.folder, u"log.htm")));
}

TEST_F(MainWindowTest, FtpLogWindow) {
  ModalScript script;
  frame().OnCommand(cmd::kFtpLog);
  ASSERT_EQ(script.seen().size(), 1u);
  EXPECT_EQ(script.seen()[0].text, QStringLiteral("FTP Log Empty"));
  const std::u16string log = JoinPath(Projects().current()->folder, u"ftplog");
  dev().WriteFile(log, "*1) USER\nanonymous\n230 Welcome\n");
  script.Then([](QWidget* modal) {
    auto* window = qobject_cast<HtmlWindow*>(qobject_cast<PageWindow*>(modal)->page());
    EXPECT_TRUE(window->browser()->toPlainText().contains(QStringLiteral("230 Welcome")));
    EXPECT_EQ(window->MenuBar().right.text, QStringLiteral("Clear"));
    // The command is taken from the menu bar, so the test presses whatever stands behind the right
    // key that it has just found labelled "Clear".
    window->SendCommand(window->MenuBar().right.id);
  });
  Wait();
  frame().OnCommand(cmd::kFtpLog);
  EXPECT_EQ(script.seen().size(), 2u);
  EXPECT_FALSE(dev().Exists(log));
}

TEST_F(MainWindowTest, ProgressWindowModesAndReportsFromTheWorker) {
  // No operation is started; the test itself plays the worker and calls the window's report
  // methods.
  OperationDriver driver(Projects().current());
  ProgressWindow progress(&driver, kProgressNoPhaseBar, true, &frame());
  PageWindow window(&progress, &frame());
  window.show();
  EXPECT_FALSE(progress.phase_bar()->isVisible());
  EXPECT_TRUE(progress.overall_bar()->isVisible());
  progress.OnProgressModeMessage(1);  // message 0x8064, wParam not 0: everything
  EXPECT_TRUE(progress.phase_bar()->isVisible());
  progress.OnProgressModeMessage(0);
  EXPECT_FALSE(progress.phase_bar()->isVisible());
  std::thread worker([&] {
    progress.ShowBar(kProgressOverallBar, 57);
    progress.ShowText(kProgressSetName, u"Alex Morgan 26-03-07 09-05");
    progress.ShowMode(kProgressMinimal);
  });
  // After the join all three reports have been made, but this thread has not processed events yet,
  // so the bar still stands at 0. ProcessEvents then delivers them together.
  worker.join();
  EXPECT_EQ(progress.overall_bar()->GetPos(), 0);  // carried to the window thread first
  ProcessEvents();
  EXPECT_EQ(progress.overall_bar()->GetPos(), 57);
  EXPECT_EQ(progress.text_line(kProgressSetName)->text(), QStringLiteral("Alex Morgan 26-03-07 09-05"));
  // The bar took the 57 and is then hidden by the minimal mode, so its position can still be read.
  EXPECT_FALSE(progress.overall_bar()->isVisible());
  EXPECT_FALSE(progress.text_line(kProgressProjectLabel)->isVisible());
  // Enter never closes it; closing it asks the operation to stop instead.
  QTest::keyClick(&progress, Qt::Key_Return);
  // Rejecting the window leaves it open and raises the cancel request, which the operation would
  // read through the same display. The test therefore has to hide the window itself.
  window.reject();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(progress.display()->CancelRequest(), err::kAborted);
  window.hide();
}

// Built on WindowTest because MainWindowTest opens its frame in SetUp, which would be too late to
// set FirstRun.
class FirstStartTest : public testing::WindowTest {};

TEST_F(FirstStartTest, WelcomeAndQuickTourBeforeTheProjectOpens) {
  RegistryKey key(kProgramKeyPath);
  ASSERT_TRUE(key.open(u"", true));
  ASSERT_TRUE(key.setDword(u"FirstRun", 1));
  ModalScript script;
  script.Then([](QWidget* modal) {
    qobject_cast<PageWindow*>(modal)->page()->SendCommand(WelcomePage::kQuickTour);
  });
  MainFrame frame(Interactive());
  frame.Create();
  ProcessEvents();
  ASSERT_EQ(script.seen().size(), 1u);
  EXPECT_EQ(script.seen()[0].kind, QStringLiteral("talvo::ui::WelcomePage"));
  // Starts at 1, so a value that could not be read would not pass as the cleared flag.
  uint32_t first_run = 1;
  key.getDword(u"FirstRun", &first_run);
  EXPECT_EQ(first_run, 0u);
  // The tour is not modal: Create has returned with it still open and the script has seen just the
  // welcome page. Closing it and processing events is what lets the frame open its project.
  HelpViewer* help = HelpViewer::Current();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->anchor(), QStringLiteral("QuickTour"));
  EXPECT_EQ(Projects().current(), nullptr);  // the project opens after the tour
  help->Close();
  ProcessEvents();
  ASSERT_NE(Projects().current(), nullptr);
  EXPECT_EQ(script.seen().size(), 1u);  // no second welcome
  EXPECT_EQ(frame.view()->last_backup()->value(), QStringLiteral("Never"));
}

}  // namespace
}  // namespace talvo::ui
