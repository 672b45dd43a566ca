// The windows of the backup sets, as a user works them: a project made with the wizard is
// backed up, its set opened, one file restored, verified after a change and the
// difference applied, then pinned and deleted; each checked on the device afterwards.
// Then the rules of the views one by one: deleting several sets, the exact-copy box, the
// class buttons, the sort order, the export of a report.
#include <QTest>

#include <functional>
#include <map>

#include "base/text.h"
#include "core/card_list.h"
#include "core/options.h"
#include "core/prompter.h"
#include "device/device_checks.h"
#include "platform/device.h"
#include "platform/power/power_service.h"
#include "platform/registry/registry.h"
#include "engine/operation_driver.h"
#include "project/backup_set.h"
#include "restore/verify_operation.h"
#include "restore/verify_start.h"
#include "project/project_list.h"
#include "project/set_comment.h"
#include "project/set_status.h"
#include "ui/controls/icon_button.h"
#include "ui/framework/message_box.h"
#include "ui/framework/page_window.h"
#include "ui/framework/property_sheet.h"
#include "ui/framework/save_file_page.h"
#include "ui/framework/text_pages.h"
#include "ui/main/command_ids.h"
#include "ui/main/main_frame.h"
#include "ui/main/progress_window.h"
#include "ui/sets/backup_sets_view.h"
#include "ui/sets/deleting_window.h"
#include "ui/sets/differences_view.h"
#include "ui/sets/report_window.h"
#include "ui/sets/restore_choice.h"
#include "ui/sets/run_operation.h"
#include "ui/sets/set_properties.h"
#include "ui/setup/setup_pages.h"
#include "ui/tests/ui_test_support.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::ui {
namespace {

using testing::ModalScript;
using testing::ProcessEvents;

// Drives the windows of the backup sets on a test device and checks the result there. A command
// such as cmd::kRestore waits in its modal window, so the answers must be in place before it is
// sent: ModalScript gives them in a fixed order, Responder by the kind of window. Both fixtures
// work on the device, the clock and the current project; the second one also makes sets without a
// backup and builds pages directly, with a scripted prompter for the questions. An ASSERT in a
// helper or handler ends only that function, not the test.
DialogPage* PageOf(QWidget* modal) {
  auto* window = qobject_cast<PageWindow*>(modal);
  return window == nullptr ? nullptr : window->page();
}
template <typename T>
T* Page(QWidget* modal) {
  return dynamic_cast<T*>(PageOf(modal));
}
// Looks at top-level rows only, compares column 0 exactly and takes the first match. Callers look
// a row up again after a command that changes the list instead of keeping the pointer.
QTreeWidgetItem* RowNamed(QTreeWidget* list, const QString& text) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->text(0) == text) return list->topLevelItem(i);
  }
  return nullptr;
}

class BackupSetsTest : public testing::MainFrameTest {
 protected:
  // The files and the option are set before the frame opens. The photo lies outside the notes
  // folder that the project "Work" selects, so a set of "Work" holds only a part of the device.
  void SetUp() override {
    MainFrameTest::SetUp();
    dev().WriteFile(u"\\My Documents\\Notes\\today.txt", "a note");
    dev().WriteFile(u"\\My Documents\\Notes\\plan.txt", "a plan");
    dev().WriteFile(u"\\My Documents\\Photos\\beach.jpg", "jpeg bytes");
    GlobalOptions().AdvancedMode = 1;
    OpenMainFrame();
  }
  // The command, a moment after the previous one (no double tap).
  void Command(uint32_t id) {
    Wait();
    frame().OnCommand(id);
  }
  // Reads the sets afresh on each call, so a test sees what a command has just changed. EXPECT is
  // used because ASSERT cannot return from a function with a result.
  std::vector<BackupSet> Sets() {
    std::vector<BackupSet> sets;
    EXPECT_EQ(ListBackupSets(*Projects().current(), &sets), 0u);
    return sets;
  }
  // Makes the project "Work" with the wizard, backing up the notes only.
  void CreateWorkProject() {
    ModalScript script;
    script.Then([](QWidget* modal) {
      for (TIconBtnCtrl* b : modal->findChildren<TIconBtnCtrl*>()) {
        if (b->text() == QStringLiteral("General Project")) QTest::mouseClick(b, Qt::LeftButton);
      }
    });
    // The second window is the setup sheet, which comes once the button in the chooser has been
    // clicked.
    script.Then([](QWidget* modal) {
      auto* sheet = Page<PropertySheet>(modal);
      static_cast<GeneralPage*>(sheet->page(0))->name_edit()->setText(QStringLiteral("Work"));
      sheet->SetCurrentPage(3);
      auto* files = static_cast<FilesPage*>(sheet->page(3));
      // Clearing the roots first and checking the notes folder last leaves that folder as the
      // whole selection; the other way round, the clearing would take it away again.
      for (int i = 0; i < files->tree_view()->topLevelItemCount(); ++i) {
        files->tree_view()->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
      }
      files->ItemOf(u"\\My Documents\\Notes\\")->setCheckState(0, Qt::Checked);
      sheet->SendCommand(kCommandDone);
    });
    Command(cmd::kNewProject);
    ASSERT_EQ(Projects().current()->name(), u"Work");
  }
  void Backup(uint32_t command) {
    ModalScript script;
    script.Then([](QWidget*) {});  // the progress window closes by itself
    Command(command);
    // Just the progress window is expected. Any further window, such as an error message, fails
    // the check and has its text printed.
    ASSERT_EQ(script.seen().size(), 1u) << (script.seen().size() > 1 ? script.seen()[1].text.toStdString() : "");
  }

};

// Answers what comes by its kind, in any order: message boxes by their text, pages by
// their class. A window nobody answers is closed with its cancelling answer.
class Responder {
 public:
  // Polls every 5 ms, also inside the event loop of a modal window, which is what lets it answer
  // while the test waits in a command. It must exist before the command is sent.
  Responder() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  // Matches by the start of the text. Poll does not stop at the first match, so of several fitting
  // entries the last one added wins.
  void OnMessage(const QString& starts_with, int answer) { messages_.push_back({starts_with, answer}); }
  template <typename T>
  void OnPage(std::function<void(T*)> act) {
    // Wraps the typed action so that actions for different page classes fit in one list; the
    // result tells whether the class matched. Here the first fitting entry wins, and it serves
    // each window of that class while the responder lives.
    pages_.push_back([act](DialogPage* p) {
      if (auto* t = dynamic_cast<T*>(p)) {
        act(t);
        return true;
      }
      return false;
    });
  }
  std::vector<QString> seen;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A window stays active over many polls; remembering it keeps it from being answered twice.
    if (modal == nullptr || !modal->isVisible() || handled_.contains(modal)) return;
    handled_.insert(modal);
    // A later window may get the same address.
    QObject::connect(modal, &QObject::destroyed, &timer_, [this, modal] { handled_.remove(modal); });
    if (auto* box = qobject_cast<MessageBox*>(modal)) {
      seen.push_back(box->text());
      if (qEnvironmentVariableIsSet("TALVO_TEST_TRACE")) std::fprintf(stderr, "message: %s\n", qPrintable(box->text()));
      int answer = box->answers().back();
      for (const auto& m : messages_) {
        if (box->text().startsWith(m.first)) answer = m.second;
      }
      QTimer::singleShot(0, box, [box, answer] { box->Answer(answer); });
      return;
    }
    auto* window = qobject_cast<PageWindow*>(modal);
    if (window == nullptr) return;
    seen.push_back(QString::fromLatin1(window->page()->metaObject()->className()));
    if (qEnvironmentVariableIsSet("TALVO_TEST_TRACE")) std::fprintf(stderr, "page: %s\n", qPrintable(seen.back()));
    // This window and the deleting window are listed in `seen` but otherwise left alone, since
    // cancelling them would stop the work under test.
    if (qobject_cast<ProgressWindow*>(window->page()) != nullptr) return;  // ends by itself
    if (qobject_cast<DeletingWindow*>(window->page()) != nullptr) return;
    DialogPage* page = window->page();
    // An action may open a further window and wait in it. Running it from its own shot lets Poll
    // return first, so that the timer can fire again and serve the inner window.
    QTimer::singleShot(0, window, [this, page] {
      for (const auto& act : pages_) {
        if (act(page)) return;
      }
      page->EndDialog(kResultCancel);  // nobody answers it
    });
  }

  // Also the context of the `destroyed` connections, which therefore end with the responder; a
  // window that outlives it does not reach into handled_ any more.
  QTimer timer_;
  std::vector<std::pair<QString, int>> messages_;
  std::vector<std::function<bool(DialogPage*)>> pages_;
  QSet<QWidget*> handled_;
};

// Each stage works on the state the one before left behind, so their order matters, and each has
// its own Responder so that actions for the same page class do not mix.
TEST_F(BackupSetsTest, BackUpRestoreVerifyApplyPinAndDeleteThroughTheWindows) {
  CreateWorkProject();
  Backup(cmd::kNewBackup);
  ASSERT_EQ(Sets().size(), 1u);
  const std::u16string set = Sets()[0].path;

  // Restore one file that was lost on the device, picked in the differences view.
  ASSERT_EQ(dev().device().files().DeleteFile(u"\\My Documents\\Notes\\today.txt"), 0u);
  {
    Responder r;
    r.OnMessage(QStringLiteral("Please make sure the device time"), kIdYes);
    r.OnMessage(QStringLiteral("Stop running applications?"), kIdNo);
    r.OnPage<BackupSetsPage>([](BackupSetsPage* sets) {
      EXPECT_EQ(sets->rows().size(), 1u);
      sets->SendCommand(32786);
      sets->SendCommand(kCommandDone);
    });
    r.OnPage<RestoreChoicePage>([](RestoreChoicePage* choice) {
      EXPECT_FALSE(choice->exact_copy()->isEnabled());  // the set holds only what was selected
      QTest::mouseClick(choice->select_files(), Qt::LeftButton);
    });
    r.OnPage<DifferencesView>([](DifferencesView* view) {
      EXPECT_FALSE(view->class_button(kStateOnlyOnDevice)->isEnabled());
      view->SendCommand(32835);  // Deselect All
      QTreeWidgetItem* row = RowNamed(view->list(), QStringLiteral("\\My Documents\\Notes\\today.txt"));
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->text(1), QStringLiteral("Only in backup"));
      row->setCheckState(0, Qt::Checked);
      view->SendCommand(32786);
    });
    r.OnPage<ReportWindow>([](ReportWindow* report) {
      // One row: only the checked file was restored, not the plan that the set holds too.
      EXPECT_EQ(report->list()->topLevelItemCount(), 1);
      report->SendCommand(kCommandDone);
    });
    Command(cmd::kRestore);
  }
  EXPECT_EQ(dev().ReadFile(u"\\My Documents\\Notes\\today.txt"), "a note");

  // A change on the device: verify finds it, the differences view backs it up.
  clock()->Advance(120000);
  // Thirteen bytes in place of six, so the size differs from the copy in the set as well as the
  // text.
  dev().WriteFile(u"\\My Documents\\Notes\\plan.txt", "a longer plan");
  QString verified;
  {
    Responder r;
    r.OnPage<ReportWindow>([&](ReportWindow* report) {
      QTreeWidgetItem* row = RowNamed(report->list(), QStringLiteral("\\My Documents\\Notes\\plan.txt"));
      // Stays empty when the row is missing or no report opens, which the check after the command
      // catches.
      if (row != nullptr) verified = row->text(1);
      report->SendCommand(kCommandDone);
    });
    Command(cmd::kVerifyLast);
  }
  EXPECT_FALSE(verified.isEmpty());
  EXPECT_NE(verified, QStringLiteral("OK"));
  {
    Responder r;
    r.OnPage<BackupSetsPage>([](BackupSetsPage* sets) {
      sets->SendCommand(32844);  // Diff
      sets->SendCommand(kCommandDone);
    });
    r.OnPage<DifferencesView>([](DifferencesView* view) {
      QTreeWidgetItem* row = RowNamed(view->list(), QStringLiteral("\\My Documents\\Notes\\plan.txt"));
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->checkState(0), Qt::Checked);  // what a backup of the differences takes
      view->SendCommand(32785);  // Update, in place
      row = RowNamed(view->list(), QStringLiteral("\\My Documents\\Notes\\plan.txt"));
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->text(1), QStringLiteral("Equal"));
      view->SendCommand(kCommandDone);
    });
    Command(cmd::kBackupSets);
  }
  {
    Responder r;
    r.OnPage<ReportWindow>([&](ReportWindow* report) {
      QTreeWidgetItem* row = RowNamed(report->list(), QStringLiteral("\\My Documents\\Notes\\plan.txt"));
      // Replaces the status from the first report. If no report opened, that old text would stay,
      // and it was not "OK", so the check below would still fail.
      verified = row == nullptr ? QString() : row->text(1);
      report->SendCommand(kCommandDone);
    });
    Command(cmd::kVerifyLast);
  }
  EXPECT_EQ(verified, QStringLiteral("OK"));

  // Pin the set in its properties, then delete it.
  {
    Responder r;
    r.OnPage<BackupSetsPage>([](BackupSetsPage* sets) {
      // Opens the properties as a second window and returns once the handler below has answered
      // it, so the row can be checked right after.
      sets->SendCommand(32842);
      EXPECT_EQ(BackupSetsPage::RowImage(sets->rows()[0]), 5);
      sets->SendCommand(kCommandDone);
    });
    r.OnPage<SetPropertiesPage>([](SetPropertiesPage* properties) {
      properties->note()->setText(QStringLiteral("before the trip"));
      properties->SendCommand(1074);
      properties->pin()->setChecked(true);
      properties->SendCommand(kCommandDone);
    });
    Command(cmd::kBackupSets);
  }
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_TRUE(Sets()[0].pinned);
  SetComment comment;
  // The path is asked for again, since PinSet hands back a path of its own and the one kept in
  // `set` may no longer fit.
  ASSERT_EQ(ReadSetComment(Sets()[0].path, &comment), 0u);
  EXPECT_EQ(comment.note, u"before the trip");
  EXPECT_EQ(comment.icon, 2u);
  {
    Responder r;
    r.OnMessage(QStringLiteral("Delete really?"), kIdYes);
    // Needs its own entry: the match is on the start of the text, and this question starts
    // differently from the plain one.
    r.OnMessage(QStringLiteral("Backup set is pinned. Delete really?"), kIdYes);
    r.OnPage<BackupSetsPage>([](BackupSetsPage* sets) {
      sets->SendCommand(32845);
      EXPECT_TRUE(sets->rows().empty());
      sets->SendCommand(kCommandDone);
    });
    Command(cmd::kBackupSets);
    // An entry for a question does not prove that it was asked; the list of seen windows does.
    EXPECT_NE(std::find(r.seen.begin(), r.seen.end(), QStringLiteral("Backup set is pinned. Delete really?")), r.seen.end());
  }
  EXPECT_TRUE(Sets().empty());
  EXPECT_FALSE(dev().Exists(set));
}

TEST_F(BackupSetsTest, DifferencesViewRestoresTheSelectedItemsAfterAContentComparison) {
  CreateWorkProject();
  Backup(cmd::kNewBackup);
  clock()->Advance(120000);
  dev().WriteFile(u"\\My Documents\\Notes\\today.txt", "a changed note");
  dev().WriteFile(u"\\My Documents\\Notes\\plan.txt", "a changed plan");
  // On battery with a level of 5 the restore is to be refused. Further down the level stays 5 and
  // only the line status changes, so it is mains power that lets the second try through.
  ASSERT_EQ(dev().device().power().SetPowerStatus(platform::PowerStatus{platform::kAcLineOffline, 5}, true), 0u);
  {
    Responder r;
    r.OnMessage(QStringLiteral("Stop running applications?"), kIdNo);
    r.OnPage<BackupSetsPage>([](BackupSetsPage* sets) {
      sets->SendCommand(32844);  // Diff: the restore side
      sets->SendCommand(kCommandDone);
    });
    r.OnPage<DifferencesView>([&](DifferencesView* view) {
      view->SendCommand(32860);  // Compare by Content
      view->SendCommand(32835);  // Deselect All
      QTreeWidgetItem* row = RowNamed(view->list(), QStringLiteral("\\My Documents\\Notes\\today.txt"));
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->text(1), QStringLiteral("Different"));
      row->setCheckState(0, Qt::Checked);
      view->SendCommand(32786);  // on battery: refused
      EXPECT_EQ(dev().ReadFile(u"\\My Documents\\Notes\\today.txt"), "a changed note");
      ASSERT_EQ(dev().device().power().SetPowerStatus(platform::PowerStatus{platform::kAcLineOnline, 5}, true), 0u);
      view->SendCommand(32786);
      row = RowNamed(view->list(), QStringLiteral("\\My Documents\\Notes\\today.txt"));
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->text(1), QStringLiteral("Equal"));
      EXPECT_EQ(RowNamed(view->list(), QStringLiteral("\\My Documents\\Notes\\plan.txt"))->text(1),
                QStringLiteral("Different"));
      view->SendCommand(kCommandDone);
    });
    Command(cmd::kRestore);
    // Exactly one refusal: opening the view raised none, and neither did the try on mains power.
    EXPECT_EQ(std::count(r.seen.begin(), r.seen.end(), QString::fromStdU16String(std::u16string(kLowBatteryText))), 1);
  }
  EXPECT_EQ(dev().ReadFile(u"\\My Documents\\Notes\\today.txt"), "a note");
  EXPECT_EQ(dev().ReadFile(u"\\My Documents\\Notes\\plan.txt"), "a changed plan");
}

TEST_F(BackupSetsTest, ExportAsksInTheSaveDialogOnTheCardOrWithoutOneInMyDocuments) {
  Backup(cmd::kNewBackup);
  ASSERT_EQ(dev().device().files().CreateDirectory(u"\\Storage Card\\Reports"), 0u);
  // Counts the save dialogs, as one handler serves all three: the first is cancelled, the second
  // saves in a subfolder under another name, the third takes what is proposed.
  int asked = 0;
  std::vector<std::u16string> folders;
  Responder r;
  r.OnPage<SaveFilePage>([&](SaveFilePage* save) {
    // Noted before the action below changes the folder, so the list holds what each dialog opened
    // with. The name is likewise proposed anew each time, even after "week" was used.
    folders.push_back(save->folder());
    EXPECT_EQ(save->name_edit()->text(), QStringLiteral("Report.txt"));
    switch (asked++) {
      case 0: save->SendCommand(kCommandCancel); break;
      case 1:
        EXPECT_TRUE(save->OpenEntry(QStringLiteral("Reports")));
        save->name_edit()->setText(QStringLiteral("week"));
        save->SendCommand(kCommandOk);
        break;
      default: save->SendCommand(kCommandOk); break;
    }
  });
  r.OnPage<ReportWindow>([&](ReportWindow* report) {
    report->SendCommand(32852);  // Export, cancelled
    report->SendCommand(32852);
    ASSERT_EQ(dev().device().RemoveCard(u"Storage Card"), 0u);
    // Brings the card list in line with the removal, so that the next dialog opens in My
    // Documents.
    RefreshCardList();
    report->SendCommand(32852);
    report->SendCommand(kCommandDone);
  });
  Command(cmd::kVerifyLast);
  EXPECT_EQ(folders, (std::vector<std::u16string>{u"\\Storage Card\\", u"\\Storage Card\\", u"\\My Documents\\"}));
  std::vector<QString> exported;
  for (const QString& text : r.seen) {
    if (text.startsWith(QStringLiteral("Successfully exported to "))) exported.push_back(text);
  }
  EXPECT_EQ(exported, (std::vector<QString>{QStringLiteral("Successfully exported to \\Storage Card\\Reports\\week.txt"),
                                            QStringLiteral("Successfully exported to \\My Documents\\Report.txt")}));
  EXPECT_NE(dev().ReadFile(u"\\My Documents\\Report.txt").find(" - OK\n"), std::string::npos);
}

TEST_F(BackupSetsTest, ExplainOnADifferingRegistryRootOffersItsRegistryDifferences) {
  Backup(cmd::kNewBackup);  // the whole device, its registry too
  const std::u16string owner = u"Sam Doe";
  // The size is in bytes with the closing null counted: seven characters and the null make 8 * 2 =
  // 16.
  ASSERT_EQ(dev().device().registry().PutValue(platform::RegRoot::kCurrentUser, u"ControlPanel\\Owner", u"Talvo Test",
                                               platform::kRegSz, owner.c_str(),
                                               static_cast<uint32_t>((owner.size() + 1) * 2)),
            0u);
  std::vector<QString> shown;
  Responder r;
  r.OnMessage(QStringLiteral("Show Registry differences?"), kIdYes);
  r.OnPage<HtmlWindow>([&](HtmlWindow* html) {
    shown.push_back(html->browser()->toPlainText());
    html->SendCommand(kCommandDone);
  });
  r.OnPage<ReportWindow>([&](ReportWindow* report) {
    QTreeWidgetItem* root = nullptr;
    for (int i = 0; i < report->list()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = report->list()->topLevelItem(i);
      if (row->text(0) == QStringLiteral("\\hkey_current_user.reg") && row->text(1) == QStringLiteral("!=")) root = row;
    }
    if (root == nullptr) {
      QString rows;
      for (int i = 0; i < report->list()->topLevelItemCount(); ++i) {
        rows += report->list()->topLevelItem(i)->text(0) + " " + report->list()->topLevelItem(i)->text(1) + "\n";
      }
      // Closed before FAIL, which returns from the handler at once: the responder does not serve
      // the same window twice, and an open report would keep the command waiting.
      report->SendCommand(kCommandDone);
      FAIL() << rows.toStdString();
    }
    report->list()->setCurrentItem(root);
    report->SendCommand(32855);  // Explain: asked
    report->SendCommand(32855);  // accepted before: not asked again
    report->SendCommand(kCommandDone);
  });
  Command(cmd::kVerifyLast);
  EXPECT_EQ(std::count(r.seen.begin(), r.seen.end(), QStringLiteral("Show Registry differences?")), 1);
  // Two texts for one question: the second Explain went straight to the window.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].contains(QStringLiteral("Talvo Test"))) << shown[0].toStdString();
  EXPECT_FALSE(shown[0].contains(QStringLiteral("HKEY_LOCAL_MACHINE"))) << shown[0].toStdString();
}

// Adds sets made without a backup and a prompter that answers from a list, so that most rules can
// be checked on a page built directly, with no message window to serve.
class SetsViewRulesTest : public BackupSetsTest {
 protected:
  // Sets of the current project, a minute apart, the second one pinned.
  std::vector<std::u16string> AddSets(int count, int pinned) {
    // Returned oldest first, while the page lists newest first: of three sets paths[2] is row 0. A
    // `pinned` of -1 matches no index and pins none.
    std::vector<std::u16string> paths;
    for (int i = 0; i < count; ++i) {
      std::u16string path;
      EXPECT_EQ(CreateBackupSet(Projects().current(), clock()->LocalNow(), u"", kSetKindUser, &path), 0u);
      // No backup runs, so the status is written by hand: 0, in contrast to the err::kAborted of a
      // cancelled set.
      EXPECT_EQ(WriteSetStatus(path, 0, kSetKindUser), 0u);
      if (i == pinned) {
        // The path is input and output: pinning hands back the path to use from then on, and that
        // is the one returned.
        EXPECT_EQ(PinSet(path, true, &path), 0u);
      }
      paths.push_back(path);
      // 61 seconds, so that each set falls into a later minute than the one before.
      clock()->Advance(61000);
    }
    return paths;
  }
  // Takes its answers from `message_answers` in order and records the messages, so a test sets the
  // answers before the command and counts the messages after it.
  talvo::testing::ScriptedPrompter prompter_;
};

TEST_F(SetsViewRulesTest, DeletingThreeSetsSkipsThePinnedOneWhenTheAnswerIsNo) {
  const std::vector<std::u16string> paths = AddSets(3, 1);
  BackupSetsPage page(Projects().current(), SetsMode::kBrowse, &prompter_, nullptr);
  ASSERT_EQ(page.Load(), 0u);
  ASSERT_EQ(page.rows().size(), 3u);
  EXPECT_EQ(page.rows()[0].set.path, paths[2]);  // newest first
  EXPECT_EQ(BackupSetsPage::RowImage(page.rows()[1]), 5);
  page.SendCommand(32846);  // Multiselect
  page.SelectRows({0, 1, 2});
  prompter_.message_answers = {kIdYes, kIdNo};  // "Delete really?", then the pinned one
  page.SendCommand(32845);
  // One question for all three and one more for the pinned set. The "no" spares that set alone;
  // the older one is still deleted.
  ASSERT_EQ(prompter_.messages.size(), 2u);
  EXPECT_EQ(prompter_.messages[1].text, u"Backup set is pinned. Delete really?");
  EXPECT_FALSE(dev().Exists(paths[0]));
  EXPECT_TRUE(dev().Exists(paths[1]));
  EXPECT_FALSE(dev().Exists(paths[2]));
  ASSERT_EQ(page.rows().size(), 1u);
}

TEST_F(SetsViewRulesTest, DeletingShowsItsWindowAndACancelMarksWhatIsLeftCancelled) {
  const std::vector<std::u16string> paths = AddSets(2, -1);
  // Two files, one in a subfolder, so that something is left when the cancel comes.
  dev().WriteFile(paths[1] + u"a.bin", "a");
  dev().WriteFile(paths[1] + u"smll\\b.bin", "b");
  {
    BackupSetsPage page(Projects().current(), SetsMode::kBrowse, &prompter_, nullptr);
    ASSERT_EQ(page.Load(), 0u);
    ASSERT_EQ(page.rows()[0].set.path, paths[1]);
    prompter_.message_answers = {kIdYes};
    // "Cancel" in the window before the second file goes.
    QTimer::singleShot(0, [] {
      // Runs in the event loop of the deleting window. It is queued beforehand because the command
      // below does not return until the deletion has ended.
      auto* window = qobject_cast<PageWindow*>(QApplication::activeModalWidget());
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->page()->Title(), QStringLiteral("Deleting"));
      window->page()->SendCommand(kCommandCancel);
    });
    // Nothing was selected by hand: the command takes row 0, the newest set, which Load leaves
    // selected.
    page.SendCommand(32845);
    EXPECT_EQ(prompter_.messages.size(), 1u);  // the question; a cancel is no error
    EXPECT_TRUE(dev().Exists(paths[1]));
    uint32_t status = 0;
    // The cancel is kept in the status of the set, and the page shows it as image 4.
    ASSERT_EQ(ReadSetStatus(paths[1], &status), 0u);
    EXPECT_EQ(status, err::kAborted);
    ASSERT_EQ(page.rows().size(), 2u);
    EXPECT_EQ(BackupSetsPage::RowImage(page.rows()[0]), 4);
  }
  {
    Responder r;
    r.OnMessage(QStringLiteral("Delete really?"), kIdYes);
    r.OnPage<BackupSetsPage>([](BackupSetsPage* sets) {
      sets->SendCommand(32845);
      EXPECT_EQ(sets->rows().size(), 1u);
      sets->SendCommand(kCommandDone);
    });
    Command(cmd::kBackupSets);
  }
  EXPECT_FALSE(dev().Exists(paths[1]));
  EXPECT_TRUE(dev().Exists(paths[0]));
}

TEST_F(SetsViewRulesTest, BackupSideReportUpdatesWhatDiffersAndDeletesAnItemFromTheSet) {
  CreateWorkProject();
  Backup(cmd::kNewBackup);
  const std::u16string set = Sets()[0].path;
  clock()->Advance(120000);
  dev().WriteFile(u"\\My Documents\\Notes\\plan.txt", "a longer plan");
  auto verify = [&](const std::u16string& path, OperationDriver* driver) {
    // The operation is reached through the driver, so the driver must outlive the returned pointer
    // and the report built on its items.
    const OperationOutcome run = RunInProgressWindow(
        driver, [&] { return StartVerify(driver, dev().device(), path, false, u"", nullptr); }, nullptr);
    EXPECT_TRUE(run.started);
    return driver->operation_as<VerifyOperation>();
  };
  auto label = [](ReportWindow& report, const char16_t* path) {
    QTreeWidgetItem* row = RowNamed(report.list(), QString::fromStdU16String(path));
    return row == nullptr ? QString() : row->text(1);
  };
  OperationDriver driver(Projects().current());
  VerifyOperation* op = verify(set, &driver);
  ReportWindow report(&op->items, ReportKind::kVerify, kReportMenuBackupSide, op->processed, op->elapsed, set,
                      &prompter_, nullptr);
  report.set_apply_driver(&driver);
  EXPECT_EQ(report.MenuBar().id, 211);
  EXPECT_EQ(report.MenuBar().right.items[3].text, QStringLiteral("Delete from Backup"));
  EXPECT_EQ(label(report, u"\\My Documents\\Notes\\plan.txt"), QStringLiteral("!="));

  report.SendCommand(32785);  // Update: what differs goes into the set
  EXPECT_EQ(label(report, u"\\My Documents\\Notes\\plan.txt"), QStringLiteral("OK"));
  // Both the selection and the current row are cleared, so that neither can name an item for the
  // command.
  report.list()->clearSelection();
  report.list()->setCurrentItem(nullptr);
  report.SendCommand(32856);
  EXPECT_EQ(prompter_.messages.back().text, u"Nothing selected!");
  report.list()->setCurrentItem(RowNamed(report.list(), QStringLiteral("\\My Documents\\Notes\\today.txt")));
  prompter_.message_answers = {kIdYes};
  report.SendCommand(32856);  // Delete from Backup
  EXPECT_EQ(prompter_.messages.back().text, u"\\My Documents\\Notes\\today.txt\nDelete really?");
  EXPECT_EQ(label(report, u"\\My Documents\\Notes\\today.txt"), QStringLiteral("NotInBackup"));

  // In the set as it is now: the new plan, and no note.
  ASSERT_EQ(Sets().size(), 1u);
  // A second verify with its own driver reads the set itself, so the check does not rest on the
  // labels that the report has updated.
  OperationDriver again(Projects().current());
  VerifyOperation* now = verify(Sets()[0].path, &again);
  std::map<std::u16string, ErrorCode> codes;
  for (const auto& item : now->items) codes[item->path] = item->status;
  // This code is the one exported as "OK", the next one as "NotInBackup".
  EXPECT_EQ(codes[u"\\My Documents\\Notes\\plan.txt"], 0x200003E9u);
  EXPECT_EQ(codes[u"\\My Documents\\Notes\\today.txt"], 0x20000068u);
}

TEST_F(SetsViewRulesTest, CommandsNeedASetAndAProjectWithoutSetsOpensNoView) {
  EXPECT_FALSE(BackupSetsView(Projects().current(), SetsMode::kSimpleRestore, &prompter_, nullptr));
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_TRUE(prompter_.messages[0].text.starts_with(u"No backup sets found."));
  AddSets(1, -1);
  BackupSetsPage page(Projects().current(), SetsMode::kBrowse, &prompter_, nullptr);
  ASSERT_EQ(page.Load(), 0u);
  // Load leaves a row selected, so the selection is cleared to reach the message.
  page.list()->clearSelection();
  page.SendCommand(32784);
  EXPECT_EQ(prompter_.messages.back().text, u"No set selected");
  EXPECT_EQ(page.MenuBar().id, 215);
  // The menu follows the mode given to the constructor; no Load is needed for it.
  BackupSetsPage restore(Projects().current(), SetsMode::kAdvancedRestore, &prompter_, nullptr);
  EXPECT_EQ(restore.MenuBar().id, 216);
}

TEST_F(SetsViewRulesTest, SortingByTheTappedColumnWithADirectionForEach) {
  AddSets(3, -1);
  BackupSetsPage page(Projects().current(), SetsMode::kBrowse, &prompter_, nullptr);
  ASSERT_EQ(page.Load(), 0u);
  auto order = [&] {
    std::vector<FileTime> times;
    for (const auto& r : page.rows()) times.push_back(r.set.time);
    return times;
  };
  const std::vector<FileTime> newest_first = order();
  EXPECT_GT(newest_first[0], newest_first[2]);
  page.SortBy(BackupSetsPage::kDate);  // again: reversed
  EXPECT_LT(order()[0], order()[2]);
  page.SortBy(BackupSetsPage::kName);  // ascending first
  EXPECT_LT(order()[0], order()[2]);
  // The date was left ascending by the reversal and stays so; a fall back to newest first would
  // fail here.
  page.SortBy(BackupSetsPage::kDate);  // keeps its own direction
  EXPECT_LT(order()[0], order()[2]);
}

TEST_F(SetsViewRulesTest, ExactCopyOnlyForASetOfTheWholeDevice) {
  Backup(cmd::kNewBackup);  // the default project: no selection, the whole device
  // Sets() follows the current project: here the default one, further down "Work", so the two
  // pages get different sets.
  RestoreChoicePage whole(Sets()[0].path, 1, nullptr);
  EXPECT_TRUE(whole.exact_copy()->isEnabled());
  CreateWorkProject();
  Backup(cmd::kNewBackup);
  RestoreChoicePage part(Sets()[0].path, 1, nullptr);
  EXPECT_FALSE(part.exact_copy()->isEnabled());
  // Code can check a disabled box all the same, so the choice must depend on the box being enabled
  // too.
  part.exact_copy()->setChecked(true);
  EXPECT_FALSE(part.exact_copy_chosen());
}

TEST_F(SetsViewRulesTest, ExportWritesOneLinePerRowWithItsStatusText) {
  ItemList items;
  struct Row {
    const char16_t* path;
    ErrorCode status;
    uint32_t kind;
    const char* line;
  };
  // Pairs a status with the text expected for it. The error 5 is printed with its number, as
  // "Inaccessible [5]", and 0 gives "Excluded".
  const Row rows[] = {
      {u"\\a.txt", 0x200003E9, 2, "\\a.txt - OK"},
      {u"\\b.txt", 0x200003E8, 2, "\\b.txt - =="},
      {u"\\c.txt", 0x20000065, 2, "\\c.txt - !="},
      {u"\\d.txt", 0x20000068, 2, "\\d.txt - NotInBackup"},
      {u"\\e\\", 5, 0x8000, "\\e\\ - Inaccessible [5]"},
      {u"\\f.txt", 0, 2, "\\f.txt - Excluded"},
  };
  for (const Row& r : rows) {
    BackupItem* item = items.Add(r.path, r.kind);
    item->status = r.status;
  }
  // Kept apart from the table because its full wording is not fixed here: only the code 2 in
  // brackets and the absence of a raw "Err 0x" are checked.
  BackupItem* missing = items.Add(u"\\g.txt", 2);
  missing->status = err::kFileNotFound;
  const std::u16string text2 = ExportStatusText(*missing);
  EXPECT_TRUE(text2.ends_with(u"[2]"));
  EXPECT_EQ(text2.find(u"Err 0x"), std::u16string::npos);
  ASSERT_EQ(WriteReportFile(items, u"\\Storage Card\\Report.txt"), 0u);
  std::string want;
  for (const Row& r : rows) want += std::string(r.line) + "\n";
  // The report holds ANSI text, so the expected line is converted likewise.
  want += Utf16ToAnsi(u"\\g.txt - " + text2) + "\n";
  EXPECT_EQ(dev().ReadFile(u"\\Storage Card\\Report.txt"), want);
}

}  // namespace
}  // namespace talvo::ui
