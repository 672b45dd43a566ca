// The project setup and the schedule dialog: a new project made with the chooser and the
// sheet, its folder, selection and settings checked on the device; the refusals that keep
// the sheet open; the card watch of the General page; the schedule page's rules.
#include <QStyleOptionViewItem>
#include <QTest>

#include "base/text.h"
#include "core/card_list.h"
#include "core/options.h"
#include "core/prompter.h"
#include "device/stop_exceptions.h"
#include "project/backup_set.h"
#include "project/encryption_page_rules.h"
#include "project/item_kinds.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/project_record.h"
#include "project/selection.h"
#include "ui/controls/icon_button.h"
#include "ui/framework/message_box.h"
#include "ui/framework/page_window.h"
#include "ui/framework/property_sheet.h"
#include "ui/framework/screen_metrics.h"
#include "ui/main/command_ids.h"
#include "ui/main/main_frame.h"
#include "ui/setup/setup_pages.h"
#include "ui/tests/ui_test_support.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::ui {
namespace {

using testing::ModalScript;
using testing::ProcessEvents;

// The modal must be a PageWindow, because the result of the inner cast is dereferenced at once. If
// its page is something other than a PropertySheet, the result is null.
PropertySheet* SheetOf(QWidget* modal) { return qobject_cast<PropertySheet*>(qobject_cast<PageWindow*>(modal)->page()); }

// Clicks the first button whose text matches exactly. A missing button marks the test as failed
// but returns normally, so the calling script step carries on.
void Press(QWidget* modal, const QString& button_text) {
  for (TIconBtnCtrl* b : modal->findChildren<TIconBtnCtrl*>()) {
    if (b->text() == button_text) {
      QTest::mouseClick(b, Qt::LeftButton);
      return;
    }
  }
  ADD_FAILURE() << "no button " << button_text.toStdString();
}

// Two styles of test share this fixture. Some send a command to the main frame and act inside the
// modals through a ModalScript; others build a page directly over context_ and read the messages
// from prompter_.
class ProjectSetupTest : public testing::MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    // Two folders with a file in each, so that the wizard test can uncheck one and find the other
    // still selected.
    dev().WriteFile(u"\\My Documents\\Notes\\today.txt", "a note");
    dev().WriteFile(u"\\My Documents\\Photos\\beach.jpg", "jpeg bytes");
    GlobalOptions().AdvancedMode = 1;
    OpenMainFrame();
  }

  // A context over a fresh project object, as the new-project command makes it.
  void NewContext(const NewProjectPreset& preset = {}) {
    // Filled in before the copy is taken, so that the project and its copy start from the same
    // defaults. The pages write their settings into the copy, which is where the tests look for
    // them.
    fresh_.record = DefaultProjectRecord();
    context_.project = &fresh_;
    context_.copy = fresh_;
    context_.new_project = true;
    context_.preset = preset;
    context_.prompter = &prompter_;
  }

  Project fresh_;
  // Holds the addresses of fresh_ and prompter_, so both have to live as long as the pages built
  // over it.
  SetupContext context_;
  talvo::testing::ScriptedPrompter prompter_;
};

TEST_F(ProjectSetupTest, WizardCreatesAProjectWithTheFoldersCheckedInTheTree) {
  ModalScript script;
  // Steps are used up in the order the modals open: this one gets the chooser, the next one the
  // sheet. They must be queued before the command, which opens both modals before it returns.
  script.Then([](QWidget* modal) { Press(modal, QStringLiteral("General Project")); });
  script.Then([](QWidget* modal) {
    PropertySheet* sheet = SheetOf(modal);
    ASSERT_EQ(sheet->page_count(), 4u);
    EXPECT_EQ(sheet->tabs()->tabText(3), QStringLiteral("What to backup"));
    auto* general = static_cast<GeneralPage*>(sheet->page(0));
    EXPECT_EQ(general->name_edit()->text(), QStringLiteral("New project"));
    EXPECT_EQ(general->location()->currentText(), QStringLiteral("Storage Card"));  // the first card
    general->name_edit()->setText(QStringLiteral("Work"));
    sheet->SetCurrentPage(3);
    auto* files = static_cast<FilesPage*>(sheet->page(3));
    // A general project starts with all of internal storage; the photos are left out.
    EXPECT_EQ(files->ItemOf(u"\\My Documents\\")->checkState(0), Qt::Checked);
    QTreeWidgetItem* photos = files->ItemOf(u"\\My Documents\\Photos\\");
    ASSERT_NE(photos, nullptr);
    // The change spreads both ways. The file below becomes unchecked, and the parent becomes
    // partially checked because Notes is still selected.
    photos->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(files->ItemOf(u"\\My Documents\\Photos\\beach.jpg")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(files->ItemOf(u"\\My Documents\\")->checkState(0), Qt::PartiallyChecked);
    EXPECT_TRUE(files->counts()->text().startsWith(QStringLiteral("Device: 1/2")));
    sheet->SendCommand(kCommandDone);
  });
  frame().OnCommand(cmd::kNewProject);
  ASSERT_EQ(script.seen().size(), 2u);
  EXPECT_EQ(script.seen()[1].caption, QStringLiteral("Setup Project"));

  const std::u16string folder = u"\\Storage Card\\TalvoBackup\\Work\\";
  EXPECT_TRUE(dev().Exists(folder + u"project.tbprj"));
  ASSERT_NE(Projects().current(), nullptr);
  EXPECT_EQ(Projects().current()->name(), u"Work");
  EXPECT_EQ(frame().view()->project_title()->text(), QStringLiteral("Work"));
  Selection selection;
  // Read back from the project folder, so this checks what was saved and not what the dialog held
  // in memory.
  ASSERT_EQ(LoadSelection(folder, &selection), 0u);
  // Checked before it is used as an index, since a negative value would read outside the entries.
  const int device = selection.DeviceIndex();
  ASSERT_GE(device, 0);
  // A fully checked folder is stored as one path with a trailing backslash. Photos is simply
  // absent; it is not recorded as an exclusion.
  EXPECT_EQ(selection.entries[device].paths, std::vector<std::u16string>{u"\\My Documents\\Notes\\"});
}

TEST_F(ProjectSetupTest, PredefinedChoiceSuggestsTheNameAndSavesItsCategories) {
  ModalScript script;
  script.Then([](QWidget* modal) { Press(modal, QStringLiteral("PIM")); });
  script.Then([](QWidget* modal) {
    auto* general = static_cast<GeneralPage*>(SheetOf(modal)->page(0));
    EXPECT_EQ(general->name_edit()->text(), QStringLiteral("PIM"));
    SheetOf(modal)->SendCommand(kCommandDone);  // the tree page was never shown
  });
  frame().OnCommand(cmd::kNewProject);
  Selection selection;
  ASSERT_EQ(LoadSelection(u"\\Storage Card\\TalvoBackup\\PIM\\", &selection), 0u);
  // 0x10 is a single bit, so the comparison also proves that no other category was saved along
  // with the chosen one.
  EXPECT_EQ(SelectionMask(selection), 0x10u);
}

TEST_F(ProjectSetupTest, CancelledChooserOrSheetCreatesNothing) {
  ModalScript script;
  frame().OnCommand(cmd::kNewProject);  // the chooser is cancelled
  Wait();
  script.Then([](QWidget* modal) { Press(modal, QStringLiteral("Registry")); });
  script.Then([](QWidget* modal) { SheetOf(modal)->SendCommand(kCommandSheetCancel); });
  frame().OnCommand(cmd::kNewProject);
  // The one project left is the one that was already current when the frame opened; neither
  // attempt added to the list.
  EXPECT_EQ(Projects().size(), 1u);
  EXPECT_FALSE(dev().Exists(u"\\Storage Card\\TalvoBackup\\Registry"));
}

TEST_F(ProjectSetupTest, GeneralPageRefusals) {
  struct Case {
    const char16_t* name;
    int location;  // 0 internal storage, 1 the card
    // Replies for the prompter to give, in order. The plain refusals need none, while the internal
    // storage question needs a yes or a no.
    std::deque<int> answers;
    const char16_t* message;  // the first message shown
    bool accepted;
  };
  // Must exist before the loop, as the third case relies on its name being in use on the card.
  AddProject(u"Taken");
  // The cases share one device, so their order matters: the declined "Inside" has to come before
  // the accepted one, which leaves a folder of that name behind.
  const Case cases[] = {
      {u"", 1, {}, u"Project name empty", false},
      {u"a:b", 1, {}, u"Invalid project name", false},
      {u"Taken", 1, {}, u"Project name already used", false},
      {u"Inside", 0, {kIdNo}, kInternalStorageQuestion.data(), false},
      {u"Inside", 0, {kIdYes}, kInternalStorageQuestion.data(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    NewContext();
    // Drops the messages of the previous case, so that messages[0] belongs to this one. The object
    // is assigned in place, which keeps the pointer in context_ valid.
    prompter_ = {};
    prompter_.message_answers = c.answers;
    GeneralPage page(&context_, nullptr);
    page.name_edit()->setText(QString::fromStdU16String(c.name));
    page.location()->setCurrentIndex(c.location);
    EXPECT_EQ(page.StoreAndValidate(), c.accepted);
    // Holds for the accepted case too, because the internal storage question is shown before the
    // yes is given.
    ASSERT_FALSE(prompter_.messages.empty());
    EXPECT_EQ(prompter_.messages[0].text, c.message);
  }
  // No sheet was involved, so it is the page's own StoreAndValidate that creates the folder.
  EXPECT_TRUE(dev().Exists(u"\\My Documents\\TalvoBackup\\Inside\\"));
}

TEST_F(ProjectSetupTest, ARefusingPageKeepsTheSheetOpenAndDoneAgainSucceeds) {
  NewContext();
  PropertySheet sheet(11, nullptr);
  context_.sheet = &sheet;
  // The sheet takes ownership of its pages, so the raw pointers fetched below are good only while
  // the sheet lives.
  sheet.AddPage(std::make_unique<GeneralPage>(&context_, &sheet));
  sheet.AddPage(std::make_unique<CompressionPage>(&context_, &sheet));
  auto* general = static_cast<GeneralPage*>(sheet.page(0));
  general->name_edit()->setText(QStringLiteral("Twice"));
  auto* compression = static_cast<CompressionPage*>(sheet.page(1));
  // An index of -1 leaves the combo box with no selection, which the compression page refuses. The
  // general page before it has already been stored by then.
  compression->level()->setCurrentIndex(-1);
  EXPECT_FALSE(sheet.StoreAll());
  // The refusal also brings the offending page to the front, although the general page was
  // showing.
  EXPECT_EQ(sheet.current_page(), compression);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"Select compression level please");
  // The folder made on the first "Done" is the project's own, not a name already used.
  compression->level()->setCurrentIndex(1);
  EXPECT_TRUE(sheet.StoreAll());
  EXPECT_EQ(context_.copy.folder, u"\\Storage Card\\TalvoBackup\\Twice\\");
  EXPECT_EQ(context_.copy.record.compression, 1u);
}

// The record holds 1 for Maximum, 2 for Fastest and 3 for no compression. Unchecking forgets the
// earlier level, so the value goes from 1 to 3 and then to 2, not back to 1.
TEST_F(ProjectSetupTest, CompressionUncheckStoresThreeAndRecheckPreselectsFastest) {
  NewContext();
  context_.copy.record.compression = 1;
  CompressionPage page(&context_, nullptr);
  EXPECT_TRUE(page.compression()->isChecked());
  EXPECT_EQ(page.level()->currentText(), QStringLiteral("Maximum"));
  page.compression()->setChecked(false);
  EXPECT_FALSE(page.level()->isEnabled());
  EXPECT_TRUE(page.StoreAndValidate());
  EXPECT_EQ(context_.copy.record.compression, 3u);
  page.compression()->setChecked(true);
  EXPECT_EQ(page.level()->currentText(), QStringLiteral("Fastest"));
  EXPECT_TRUE(page.StoreAndValidate());
  EXPECT_EQ(context_.copy.record.compression, 2u);
}

TEST_F(ProjectSetupTest, ExistingProjectWarnsAboutTooManySetsAndSavesTheMaximum) {
  AddProject(u"Photos");
  // Index 0 is the project that was there from the start, so the one just added is at 1.
  ASSERT_EQ(Projects().OpenProject(1, nullptr), 0u);
  Project* project = Projects().current();
  for (int i = 0; i < 5; ++i) {
    std::u16string set;
    ASSERT_EQ(CreateBackupSet(project, clock()->LocalNow(), u"", 0, &set), 0u);
    // Moves the clock by more than a minute, so that no two sets are created within the same
    // minute.
    clock()->Advance(61000);
  }
  ModalScript script;
  script.Then([](QWidget* modal) {
    auto* general = static_cast<GeneralPage*>(SheetOf(modal)->page(0));
    EXPECT_FALSE(general->name_edit()->isEnabled());
    EXPECT_FALSE(general->location()->isEnabled());
    general->max_sets()->setText(QStringLiteral("2"));
    SheetOf(modal)->SendCommand(kCommandDone);
  });
  frame().OnCommand(cmd::kSetup);
  // The script has a step for the sheet alone, yet seen() also records the warning box that
  // follows it.
  ASSERT_EQ(script.seen().size(), 2u);
  EXPECT_EQ(script.seen()[1].text, QStringLiteral("Warning!\nThere are more backup sets than allowed maximum."));
  Project loaded;
  ASSERT_EQ(LoadProject(u"\\Storage Card\\TalvoBackup\\Photos\\", nullptr, &loaded), 0u);
  // The warning does not block the save: the maximum of 2 is stored even though five sets exist.
  EXPECT_EQ(loaded.record.max_sets, 2u);
}

TEST_F(ProjectSetupTest, RemovingTheProjectsCardCancelsTheSetup) {
  AddProject(u"Photos");
  ASSERT_EQ(Projects().OpenProject(1, nullptr), 0u);
  ModalScript script;
  script.Then([&](QWidget* modal) {
    auto* general = static_cast<GeneralPage*>(SheetOf(modal)->page(0));
    // Edited before the card goes, so that a sheet stored by mistake would show up as 7 in the
    // check at the end.
    general->max_sets()->setText(QStringLiteral("7"));
    ASSERT_EQ(dev().device().SetCardInserted(u"Storage Card", false), 0u);
    // Called directly, so that the outcome does not depend on when the page would notice the
    // change by itself.
    general->OnCardsChanged();
  });
  frame().OnCommand(cmd::kSetup);
  ASSERT_EQ(script.seen().size(), 1u);
  EXPECT_EQ(Projects().current()->record.max_sets, 0u);
}

TEST_F(ProjectSetupTest, DefaultProjectFollowsAnInsertedCard) {
  Project& current = *Projects().current();
  // Set up by hand because NewContext would mark the project as new. This one exists already, yet
  // its location can still be chosen, unlike that of the project in the warning test above.
  context_.project = &current;
  context_.copy = current;
  context_.prompter = &prompter_;
  GeneralPage page(&context_, nullptr);
  EXPECT_TRUE(page.location()->isEnabled());
  const QString before = page.location()->currentText();
  dev().AddCard(u"SD Card");
  page.OnCardsChanged();
  // Internal storage, the first card and the one just added.
  EXPECT_EQ(page.location()->count(), 3);
  EXPECT_EQ(page.location()->currentText(), before);  // kept by its name
}

TEST_F(ProjectSetupTest, ExceptionsLinkWritesTheDefaultListOnce) {
  EXPECT_EQ(DefaultStopExceptionsText().size(), 897u);
  NewContext();
  ModalScript script;
  GeneralPage page(&context_, &frame());
  QTest::mouseClick(page.exceptions(), Qt::LeftButton);
  page.SendCommand(1096);
  const std::u16string list = u"\\Program Files\\Talvo Backup\\DontStopTheseApps.txt";
  ASSERT_TRUE(dev().Exists(list));
  // The link was clicked and a command sent before this read, so an exact match also rules out a
  // text that was appended twice.
  EXPECT_EQ(dev().ReadFile(list), DefaultStopExceptionsText());
  // The notice comes the first time in a run only.
  size_t notices = 0;
  // The result of contains() is added as 0 or 1, which makes this a count of the modals that
  // carried the notice.
  for (const auto& seen : script.seen()) notices += seen.text.contains(QStringLiteral("SAVE IT AS A TXT FILE"));
  // At most one rather than exactly one: an earlier test in the same process may already have used
  // up the notice.
  EXPECT_LE(notices, 1u);
  EXPECT_NE(TraceLogText().find("ShellExecute pword.exe"), std::string::npos);
}

TEST_F(ProjectSetupTest, TheItemTreesCheckBoxesScaleWithTheScreen) {
  for (const QSize screen : {QSize(240, 320), QSize(480, 640)}) {
    SCOPED_TRACE(screen.width());
    // Comes before the page is built, so that the page and the Px() values below belong to the
    // same screen size.
    SetScreenSize(screen);
    NewContext();
    FilesPage page(&context_, nullptr);
    // Stands in for the sheet bringing the page to the front, since there is no sheet here.
    page.OnSetActive();
    QTreeWidgetItem* item = page.ItemOf(u"\\My Documents\\");
    ASSERT_NE(item, nullptr);
    QTreeWidget* view = page.tree_view();
    // Describes the row the way the view would when painting it, so that the style can be asked
    // for its rectangles without drawing anything. Both the check indicator and the display
    // feature are set, because the two rectangles are compared.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    const QRect check = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    EXPECT_EQ(check.size(), QSize(Px(12), Px(12)));
    const QRect text = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    EXPECT_GT(text.left(), check.right()) << "the name starts beside its box, not under it";
  }
  // The loop ends at 480 by 640, and the size is not tied to a page, so it would carry over to
  // whatever runs next.
  SetScreenSize(QSize(240, 320));
}

class SchedulePageTest : public ProjectSetupTest {};

TEST_F(SchedulePageTest, StoresAtOrEveryAndRefusesWhatCannotRun) {
  NewContext();
  {
    SchedulePage page(&context_, nullptr);
    EXPECT_EQ(page.mode()->currentText(), QStringLiteral("None"));
    EXPECT_FALSE(page.day(0)->isEnabled());
    EXPECT_EQ(page.to()->time(), QTime(23, 59));
    // Index 1 is the scheduled update and index 2, used in the dialog test below, the scheduled
    // full backup.
    page.mode()->setCurrentIndex(1);
    EXPECT_TRUE(page.day(0)->isEnabled());
    EXPECT_FALSE(page.interval()->isEnabled());
    page.day(0)->setChecked(true);
    page.day(6)->setChecked(true);
    page.at_time()->setTime(QTime(21, 30));
    EXPECT_TRUE(page.StoreAndValidate());
    // A reference, so the later checks see what each further store writes into the same record.
    const ProjectRecord& r = context_.copy.record;
    EXPECT_EQ(r.flags & kProjectFlagsScheduled, kProjectFlagScheduledUpdate);
    // Day n is bit n: days 0 and 6 give 1 + 64 = 0x41.
    EXPECT_EQ(r.schedule_days, 0x41u);
    // For a fixed time this is seconds since midnight: 21:30 is 1290 minutes, or 77400 seconds.
    EXPECT_EQ(r.schedule_seconds, (21u * 60 + 30) * 60);
    EXPECT_EQ(r.schedule_kind, 0u);

    page.every()->setChecked(true);
    page.interval()->setText(QStringLiteral("13"));
    EXPECT_FALSE(page.StoreAndValidate());
    EXPECT_EQ(prompter_.messages.back().text, u"Invalid interval (hours). Range is 1-12");
    page.interval()->setText(QStringLiteral("3"));
    page.from()->setTime(QTime(8, 0));
    page.to()->setTime(QTime(7, 0));  // before "from": moves it along
    EXPECT_EQ(page.from()->time(), QTime(7, 0));
    EXPECT_TRUE(page.StoreAndValidate());
    // The same field now holds the interval, 10800 seconds for three hours; schedule_kind tells
    // which meaning applies.
    EXPECT_EQ(r.schedule_seconds, 3u * 3600);
    // The window is kept in minutes, unlike the field above, so 7:00 is 420.
    EXPECT_EQ(r.window_from, 7u * 60);
    EXPECT_EQ(r.schedule_kind, kScheduleEvery);

    for (int i = 0; i < 7; ++i) page.day(i)->setChecked(false);
    // Emptied so that entry 0 is the warning of the next store and not the interval message from
    // before.
    prompter_.messages.clear();
    EXPECT_TRUE(page.StoreAndValidate());  // warned, and accepted all the same
    EXPECT_EQ(prompter_.messages.at(0).text, u"No day selected");
  }
  // The copy still carries the schedule stored above, so a new page over it finds a scheduled
  // project that is now encrypted.
  context_.copy.record.flags |= kProjectFlagEncrypt;
  SchedulePage encrypted(&context_, nullptr);
  EXPECT_FALSE(encrypted.StoreAndValidate());
  EXPECT_EQ(prompter_.messages.back().text, u"You must enable \"Store Password\" to schedule encrypted backups");
}

TEST_F(SchedulePageTest, ScheduleDialogFromTheMainWindowSavesAndSchedules) {
  ModalScript script;
  script.Then([](QWidget* modal) {
    PropertySheet* sheet = SheetOf(modal);
    EXPECT_EQ(sheet->Title(), QStringLiteral("Schedule"));
    auto* page = static_cast<SchedulePage*>(sheet->page(0));
    page->mode()->setCurrentIndex(2);
    for (int i = 0; i < 7; ++i) page->day(i)->setChecked(true);
    sheet->SendCommand(kCommandDone);
  });
  // Set before the command is sent, as the command runs the whole dialog before it returns.
  GlobalOptions().AllowSchedule = 1;
  frame().OnCommand(cmd::kSchedule);
  Project loaded;
  ASSERT_EQ(LoadProject(u"", nullptr, &loaded), 0u);
  // Masked, so that other flags in the record cannot affect the comparison.
  EXPECT_EQ(loaded.record.flags & kProjectFlagsScheduled, kProjectFlagScheduledFull);
  // Seven days set bits 0 to 6, which is 127 or 0x7F.
  EXPECT_EQ(loaded.record.schedule_days, 0x7Fu);
}

}  // namespace
}  // namespace talvo::ui
