// The FTP windows: the setup sheet's checks, what it saves and its connection test; the
// sets view's list (sorting, images, columns) and its menus; and the view's commands
// through the window against a real FTPS server, checked on the server and the device.
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include <filesystem>

#include "base/text.h"
#include "core/card_list.h"
#include "core/options.h"
#include "core/trace_log.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_settings.h"
#include "ftp/tests/mirror_fixture.h"
#include "platform/registry/registry.h"
#include "project/project.h"
#include "project/project_list.h"
#include "tests/support/scripted_prompter.h"
#include "ui/framework/custom_controls.h"
#include "ui/framework/input_panel.h"
#include "ui/framework/page_window.h"
#include "ui/framework/screen_metrics.h"
#include "ui/framework/text_pages.h"
#include "ui/ftp/ftp_setup_dialog.h"
#include "ui/ftp/ftp_sets_view.h"
#include "ui/main/command_ids.h"
#include "ui/main/ftp_log_window.h"
#include "ui/tests/ui_test_support.h"

namespace talvo::ui {
namespace {

using testing::ModalScript;
using testing::ProcessEvents;

// The folder name of a set path ("...\\name\\").
std::u16string SetName(std::u16string_view path) {
  // The trailing backslash goes first, so that rfind finds the one before the name: "\\P\\a\\"
  // becomes "\\P\\a" and gives "a". Without any other backslash, rfind returns npos, npos + 1
  // wraps to 0 and the whole rest is the name. The path must not be empty, since remove_suffix on
  // an empty view is undefined.
  path.remove_suffix(1);
  return std::u16string(path.substr(path.rfind(u'\\') + 1));
}

// The tests look up menu actions by these numbers and also send them to the page directly, so they
// have to match the ids in the page's menus.
constexpr uint32_t kUpload = 32873, kDownload = 32874, kDeleteFromCard = 32845, kDeleteFromFtp = 32875;

// Fixture for the tests that need no server. The prompter records each message instead of showing
// it, which lets a test count the messages and compare their texts.
class FtpWindowsTest : public testing::WindowTest {
 protected:
  talvo::testing::ScriptedPrompter prompter_;
};

// One sheet goes through a refused and then an accepted "Done". The host typed before the refusal
// is not entered again, so the final check also shows that a refusal keeps the entries.
TEST_F(FtpWindowsTest, SetupRefusesWithoutHostAndUserAndSavesWhatWasEntered) {
  FtpSetupSheet sheet(&prompter_, nullptr);
  EXPECT_EQ(sheet.Title(), QStringLiteral("Ftp Connection"));
  ASSERT_EQ(sheet.page_count(), 2u);
  EXPECT_EQ(sheet.page(0)->HelpAnchor(), QStringLiteral("FTP"));
  EXPECT_EQ(sheet.page(1)->HelpAnchor(), QStringLiteral("FTPadvanced"));
  sheet.host()->setText(QStringLiteral("ftp://backup.example.org"));
  sheet.SendCommand(kCommandDone);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"Please provide Host and User name.");
  EXPECT_FALSE(FtpSettingsDefined());
  // The first click turns anonymous login on, which fills in and locks the login field. The second
  // click below turns it off again, so that a user name can be entered.
  sheet.anonymous()->click();
  EXPECT_FALSE(sheet.login()->isEnabled());
  EXPECT_EQ(sheet.login()->text(), QStringLiteral("anonymous"));
  sheet.anonymous()->click();
  sheet.login()->setText(QStringLiteral("alex"));
  sheet.passive()->click();  // active mode: no secure FTP
  EXPECT_FALSE(sheet.security()->isEnabled());
  sheet.SendCommand(kCommandDone);
  FtpConnectionSettings saved;
  ASSERT_TRUE(LoadFtpSettings(&saved));
  EXPECT_EQ(saved.host, u"backup.example.org");
  EXPECT_EQ(saved.user, u"alex");
  EXPECT_EQ(saved.passive, 0u);
}

// With "No" as the scripted answer the call has to return after this one question. The other test
// of this question leaves the answer to the prompter's default and gets the setup sheet.
TEST_F(FtpWindowsTest, SetsViewWithoutAServerOffersTheSetupAndNoEnds) {
  Project project;
  prompter_.message_answers = {kIdNo};
  FtpSetsView(&project, &prompter_, nullptr);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"No FTP Server defined, setup now?");
}

// Builds a list row by hand. The local path is filled in even for a set that is only on the
// server, so `presence` alone tells where the set is; the remote path stays empty without
// kMirrorRemote.
MirrorSetRow Row(std::u16string name, FileTime time, uint32_t presence, uint64_t bytes, ErrorCode local = 0,
                 ErrorCode remote = 0) {
  MirrorSetRow row;
  row.project_folder = u"\\My Documents\\TalvoBackup\\P\\";
  row.local_set = row.project_folder + name + u"\\";
  if ((presence & kMirrorRemote) != 0) row.remote_set = u"/sets/" + name;
  // Moved only here, because both paths above are still built from the name.
  row.name = std::move(name);
  row.time = time;
  row.presence = presence;
  row.bytes = bytes;
  row.local_result = local;
  row.remote_result = remote;
  return row;
}

// Reads the cells from the top line down, that is in the order shown, which after a sort differs
// from the order of the page's rows.
std::vector<QString> Column(QTreeWidget* list, int column) {
  std::vector<QString> texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts.push_back(list->topLevelItem(i)->text(column));
  return texts;
}

// The page of a modal window that a handler of ModalScript gets.
template <typename T>
T* PageOf(QWidget* modal) {
  // Neither cast is checked. The handler must ask for the page type that really is open at its
  // place in the script; another type is undefined behaviour.
  return static_cast<T*>(static_cast<PageWindow*>(modal)->page());
}

// Has the script read the next HTML window's soft keys ("left|right") and text into
// `keys` and `text`, then press its left or right key.
void ReadHtmlWindow(ModalScript& script, bool press_right, QString* keys, QString* text) {
  // Captures by value, since the handler runs after this function has returned. The strings behind
  // `keys` and `text` belong to the caller and must outlive the window.
  script.Then([=](QWidget* modal) {
    auto* window = PageOf<HtmlWindow>(modal);
    *keys = window->MenuBar().left.text + "|" + window->MenuBar().right.text;
    *text = window->browser()->toPlainText();
    // Sent last, after the keys and text have been copied out, because the command may close the
    // window.
    window->SendCommand(press_right ? window->MenuBar().right.id : window->MenuBar().left.id);
  });
}

// The "Update" items of the tap-and-hold menu for the selected row; `menu` holds them.
QList<QAction*> PopupUpdateItems(FtpSetsPage& page, QMenu* menu) {
  page.FillPopupMenu(menu);
  QMenu* update = FindSubmenu(menu, QStringLiteral("Update"));
  EXPECT_NE(update, nullptr);
  // An ASSERT cannot be used in a function that returns a value, so a missing submenu is reported
  // above and gives an empty list, on which the callers' size checks then stop the test.
  return update != nullptr ? update->actions() : QList<QAction*>();
}

// FileTime counts steps of 100 ns: 3600 s * 10,000,000 = 36,000,000,000.
constexpr FileTime kHour = 36000000000ull;
// Counted from 1.1.1601: 154,928 days of 864,000,000,000 steps each.
constexpr FileTime kMarch7 = 133857792000000000ull;  // 7.3.25 0:00 UTC

// The rows are given out of time order, so a row's index differs from its line. Index 0 is the
// 9:00 set, 1 the 11:00 set and 2 the 10:00 set, while the first view shows 1, 2, 0.
TEST_F(FtpWindowsTest, SetsListSortsByTheTappedColumnAndShowsBothSides) {
  const FileTime t = kMarch7 + 9 * kHour;
  std::vector<MirrorSetRow> rows = {
      Row(u"alex 2025-03-07 09.00", t, kMirrorLocal, 3000),
      Row(u"Alex 2025-03-07 11.00", t + 2 * kHour, kMirrorLocal | kMirrorRemote, 1000),
      Row(u"alex 2025-03-07 10.00", t + kHour, kMirrorRemote, 0, 0, 0x200001F8),
  };
  FtpSetsPage page(std::move(rows), {}, u"", &prompter_, nullptr);
  QTreeWidget* list = page.list();
  ASSERT_EQ(list->columnCount(), 4);
  EXPECT_EQ(list->headerItem()->text(3), QStringLiteral("FTP"));
  // Newest first; "?" for a set not on the device; "OK", "ERR" or nothing for the server.
  EXPECT_EQ(Column(list, 1), (std::vector<QString>{"7.3.25 11:00", "7.3.25 10:00", "7.3.25 9:00"}));
  EXPECT_EQ(Column(list, 2)[1], QStringLiteral("?"));
  EXPECT_EQ(Column(list, 3), (std::vector<QString>{"OK", "ERR", ""}));

  struct Tap {
    int column;
    std::vector<QString> dates;
  };
  // The taps build on each other and cannot be reordered: a column keeps its direction, and a tap
  // on the column already sorted by turns it round. The sizes are 3000 (9:00), 1000 (11:00) and 0
  // (10:00), so the first tap on the size gives 10:00, 11:00, 9:00. By name, a comparison with
  // regard to case would put "Alex ... 11.00" first.
  const Tap taps[] = {
      {FtpSetsPage::kDate, {"7.3.25 9:00", "7.3.25 10:00", "7.3.25 11:00"}},   // the other way round
      {FtpSetsPage::kSize, {"7.3.25 10:00", "7.3.25 11:00", "7.3.25 9:00"}},   // smallest first
      {FtpSetsPage::kSize, {"7.3.25 9:00", "7.3.25 11:00", "7.3.25 10:00"}},
      {FtpSetsPage::kName, {"7.3.25 9:00", "7.3.25 10:00", "7.3.25 11:00"}},   // without regard to case
      {FtpSetsPage::kFtp, {"7.3.25 9:00", "7.3.25 10:00", "7.3.25 11:00"}},    // by name, its own direction
      {FtpSetsPage::kFtp, {"7.3.25 11:00", "7.3.25 10:00", "7.3.25 9:00"}},
      {FtpSetsPage::kDate, {"7.3.25 9:00", "7.3.25 10:00", "7.3.25 11:00"}},   // kept its last direction
  };
  for (const Tap& tap : taps) {
    // Emits the header's signal itself, so the test depends on neither the column widths nor a
    // visible window.
    emit list->header()->sectionClicked(tap.column);
    EXPECT_EQ(Column(list, 1), tap.dates) << "column " << tap.column;
  }
  // The selection stays with its set when the order changes.
  page.Select(1);
  emit list->header()->sectionClicked(FtpSetsPage::kSize);  // largest first, as last time
  // The selection is an index into the rows, not a line. The 11:00 set stays row 1 although it is
  // now on the middle line (3000, 1000, 0).
  EXPECT_EQ(page.selected(), std::optional<size_t>(1));
  ASSERT_NE(list->currentItem(), nullptr);
  EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("Alex 2025-03-07 11.00"));
}

TEST_F(FtpWindowsTest, RowImagesFollowTheStatusAndTheSetsIcon) {
  struct Case {
    MirrorSetRow row;
    uint32_t icon;
    int image;
  };
  // With a result of 0 the set's own icon is the image, as in "a" (3) and "f" (2). Another result
  // overrides the icon: "b" and "c" both give 4 despite icons 3 and 0, "d" and "e" both give 1.
  // The server's result decides only for a set that is not on the device, as "e" and "f" show with
  // the same remote result.
  const Case cases[] = {
      {Row(u"a", 0, kMirrorLocal, 0), 3, 3},
      {Row(u"b", 0, kMirrorLocal | kMirrorRemote, 0, 12000), 3, 4},
      {Row(u"c", 0, kMirrorLocal, 0, 0x20000070), 0, 4},
      {Row(u"d", 0, kMirrorLocal, 0, 0xFFFFFFFF), 2, 1},
      {Row(u"e", 0, kMirrorRemote, 0, 0, 0x200001F8), 0, 1},
      {Row(u"f", 0, kMirrorLocal | kMirrorRemote, 0, 0, 0x200001F8), 2, 2},  // the device's status counts
  };
  for (const Case& c : cases) EXPECT_EQ(FtpSetsPage::RowImage(c.row, c.icon), c.image) << ToUtf8(c.row.name);
}

// Runs each selection through both menus, the soft key's and the tap-and-hold one, which must
// agree on everything but "Help".
TEST_F(FtpWindowsTest, MenusEnableWhatTheSelectedSetAllows) {
  const FileTime t = kMarch7 + 9 * kHour;
  std::vector<MirrorSetRow> rows = {
      Row(u"alex 2025-03-07 12.00", t + 3 * kHour, kMirrorLocal, 10),
      Row(u"alex 2025-03-07 11.00", t + 2 * kHour, kMirrorRemote, 0),
      Row(u"alex 2025-03-07 10.05", t + kHour + 5 * 600000000ull, kMirrorLocal | kMirrorRemote, 10),
  };
  FtpSetsPage page(std::move(rows), {}, u"", &prompter_, nullptr);
  struct Expect {
    std::optional<size_t> row;
    bool upload, download, update;
    std::vector<QString> update_items;
  };
  // Row 0 is on the device only, row 1 on the server only, row 2 on both. Uploading and deleting
  // from the card need the device's copy, downloading and deleting from the server need the remote
  // one. "Update" needs a set that the server does not have yet, and offers the sets that it has
  // as targets: rows 1 and 2 for row 0, none for row 2.
  const Expect cases[] = {
      {std::nullopt, false, false, false, {}},
      {0, true, false, true, {"Update 7.3.25 11:00", "Update 7.3.25 10:05"}},
      {1, false, true, false, {}},
      {2, true, true, false, {}},
  };
  for (const Expect& c : cases) {
    // Puts every case back to no selection, so that the case without a row does not depend on what
    // was selected before.
    page.list()->clearSelection();
    if (c.row) page.Select(*c.row);
    for (bool popup : {false, true}) {
      QMenu menu;
      if (popup) {
        page.FillPopupMenu(&menu);
      } else {
        // The soft key's menu takes two steps: it is built from the menu bar's items, and only
        // then can PrepareMenu set the states for the selected row. The popup does both in one
        // call.
        BuildMenu(&menu, page.MenuBar().right.items);
        page.PrepareMenu(&menu);
      }
      const std::string where = std::string(popup ? "popup" : "soft key") + " row " +
                                (c.row ? std::to_string(*c.row) : std::string("none"));
      ASSERT_NE(FindMenuAction(&menu, kUpload), nullptr) << where;
      EXPECT_EQ(FindMenuAction(&menu, kUpload)->isEnabled(), c.upload) << where;
      EXPECT_EQ(FindMenuAction(&menu, kDeleteFromCard)->isEnabled(), c.upload) << where;
      EXPECT_EQ(FindMenuAction(&menu, kDownload)->isEnabled(), c.download) << where;
      EXPECT_EQ(FindMenuAction(&menu, kDeleteFromFtp)->isEnabled(), c.download) << where;
      EXPECT_EQ(FindMenuAction(&menu, 32801) != nullptr, !popup) << where;  // "Help" on the soft key only
      QMenu* update = FindSubmenu(&menu, QStringLiteral("Update"));
      ASSERT_NE(update, nullptr) << where;
      EXPECT_EQ(update->menuAction()->isEnabled(), c.update) << where;
      std::vector<QString> labels;
      for (QAction* a : update->actions()) labels.push_back(a->text());
      EXPECT_EQ(labels, c.update_items) << where;
      // Cases without a target have no first item to read. Where there is one, it stands for row
      // 1, the 11:00 set.
      if (!update->actions().isEmpty()) {
        EXPECT_EQ(update->actions()[0]->data().toUInt(), 30001u) << where;  // 30000 + the row
      }
    }
  }
}

// The view's commands through the window against a real FTPS server: the mirror's
// fixture (a device on the host clock, the settings stored for the server) with the
// windows' screen and controls.
class FtpSetsServerTest : public talvo::testing::MirrorTest {
 protected:
  void SetUp() override {
    MirrorTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before the device is used.
    if (IsSkipped() || HasFatalFailure()) return;
    SetScreenSize(QSize(240, 320));
    RegisterCustomControls();
    LoadOptions(&GlobalOptions());
    // Set after LoadOptions, which would otherwise overwrite them. Transfer accepts no window
    // beside the progress.
    GlobalOptions().ReportAfterBackup = 0;
    GlobalOptions().BeepAfterBackup = 0;
    InputPanel::Instance().Lower();
    dev_->WriteFile(u"\\Data\\notes.txt", "first notes");
    dev_->WriteFile(u"\\Data\\list.csv", "a,b,c\n1,2,3\n");
  }
  void TearDown() override {
    // Lets queued events run while the controls are still registered and the device still exists.
    ProcessEvents();
    UnregisterCustomControls();
    MirrorTest::TearDown();
  }

  // Runs a command of the page whose transfer shows the progress window.
  void Transfer(FtpSetsPage& page, uint32_t command) {
    // The handler has to be queued before the command opens the window. The ASSERT leaves only
    // this helper, so after a failure the test itself goes on.
    ModalScript script;
    script.Then([](QWidget*) {});  // the progress window closes by itself
    page.SendCommand(command);
    ASSERT_EQ(script.seen().size(), 1u) << "more windows than the progress";
  }
  std::u16string SelectedName(const FtpSetsPage& page) {
    // Tests compare the selection by name, because an index may stand for another set once a
    // command has changed the rows.
    return page.selected() ? page.rows()[*page.selected()].name : std::u16string();
  }
  // Gives -1 for a name that is not listed, which the tests also use to check that a row has gone.
  // Cast to size_t for Select, -1 would turn into a huge index, so the set must be known to be
  // there.
  static int RowOfName(const FtpSetsPage& page, std::u16string_view name) {
    for (size_t i = 0; i < page.rows().size(); ++i) {
      if (page.rows()[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
  // Works on its own copy, so the caller's map stays whole. Erasing a name that is not there does
  // nothing, so a file can be left out of a comparison even if only one side has it.
  static std::map<std::string, std::string> Without(std::map<std::string, std::string> files,
                                                    std::initializer_list<const char*> names) {
    for (const char* n : names) files.erase(n);
    return files;
  }
  std::string Cell(const FtpSetsPage& page, std::u16string_view name, int column) {
    const int row = RowOfName(page, name);
    // The lines are sorted and the rows are not, so the line is found by the row index stored in
    // its first column. "(no row)" keeps a missing set apart from an empty cell.
    for (int line = 0; row >= 0 && line < page.list()->topLevelItemCount(); ++line) {
      QTreeWidgetItem* item = page.list()->topLevelItem(line);
      if (item->data(0, Qt::UserRole).toULongLong() == static_cast<qulonglong>(row)) {
        return item->text(column).toStdString();
      }
    }
    return "(no row)";
  }

  talvo::testing::ScriptedPrompter prompter_;
};

// Takes two sets through all commands on one page. Each step starts from the state that the last
// one left, and the prompter's messages add up over the whole test.
TEST_F(FtpSetsServerTest, UploadUpdateIntoDownloadAndDeleteThroughTheWindow) {
  ASSERT_EQ(Backup(false), 0u);
  // Has to be read before the second backup, after which NewestSet returns the other one.
  const std::u16string older = NewestSet();
  // Makes the contents of the two sets differ, so that the comparisons below can tell which of
  // them the server holds.
  dev_->WriteFile(u"\\Data\\notes.txt", "second notes, longer than the first");
  ASSERT_EQ(Backup(false), 0u);
  const std::u16string newer = NewestSet();
  const std::u16string a = SetName(older), b = SetName(newer);

  FtpSetsPage page(Rows(), {&project_}, project_.folder, &prompter_, nullptr);
  ASSERT_EQ(page.rows().size(), 2u);
  EXPECT_EQ(page.list()->topLevelItem(0)->text(0).toStdU16String(), b);  // newest first

  // Upload the older set.
  page.Select(static_cast<size_t>(RowOfName(page, a)));
  Transfer(page, kUpload);
  // The text after << is evaluated only when the check fails, so messages[0] is never read from an
  // empty list.
  EXPECT_TRUE(prompter_.messages.empty()) << ToUtf8(prompter_.messages[0].text);
  std::map<std::string, std::string> on_server = HostFiles(RemoteSetDir(a));
  EXPECT_EQ(on_server.count("manifest.info"), 1u);
  // Apart from "manifest.info", which the server has in addition, both sides must hold the same
  // files.
  EXPECT_EQ(Without(on_server, {"manifest.info"}), SetFiles(older));
  EXPECT_EQ(Cell(page, a, 3), "OK");
  EXPECT_EQ(SelectedName(page), a);

  // Update the newer set into it: the server folder takes the newer set's name.
  page.Select(static_cast<size_t>(RowOfName(page, b)));
  {
    QMenu menu;
    const QList<QAction*> items = PopupUpdateItems(page, &menu);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text().toStdString(), "Update " + Cell(page, a, 1));
    EXPECT_EQ(items[0]->data().toUInt(), 30000u + static_cast<uint32_t>(RowOfName(page, a)));
    // Transfer cannot be used here, since the menu item starts the command, so its one handler for
    // the progress window is repeated.
    ModalScript script;
    script.Then([](QWidget*) {});
    items[0]->trigger();
    EXPECT_EQ(script.seen().size(), 1u);
  }
  EXPECT_TRUE(prompter_.messages.empty()) << ToUtf8(prompter_.messages[0].text);
  EXPECT_FALSE(std::filesystem::exists(RemoteSetDir(a)));
  // An update sends the archives and "project.crc"; the other set files stay as they were.
  EXPECT_EQ(Without(HostFiles(RemoteSetDir(b)), {"manifest.info", "project.comment"}),
            Without(SetFiles(newer), {"project.comment"}));
  EXPECT_EQ(Cell(page, b, 3), "OK");
  // The server no longer has the older set under its name, but the row stays because the device
  // still has it.
  EXPECT_EQ(Cell(page, a, 3), "");
  EXPECT_EQ(SelectedName(page), b);

  // Delete it from the card, and download it again.
  const std::map<std::string, std::string> before = SetFiles(newer);
  page.SendCommand(kDeleteFromCard);
  // No answer was scripted: the prompter's default confirms the deletion.
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"Delete Backup Set from card?");
  EXPECT_FALSE(std::filesystem::exists(dev_->HostPath(newer)));
  EXPECT_EQ(Cell(page, b, 2), "?");
  EXPECT_EQ(SelectedName(page), b);
  Transfer(page, kDownload);
  EXPECT_EQ(prompter_.messages.size(), 1u);
  // The update left the older set's "project.comment" on the server, so the downloaded one need
  // not match the newer set's.
  EXPECT_EQ(Without(SetFiles(newer), {"project.error", "project.comment"}),
            Without(before, {"project.error", "project.comment"}));
  EXPECT_NE(Cell(page, b, 2), "?");
  EXPECT_EQ(SelectedName(page), b);

  // The session log of the last command is kept and shown with "Ok" and "Clear".
  ASSERT_TRUE(std::filesystem::exists(dev_->HostPath(project_.folder + u"ftplog")));
  {
    FtpLogWindow view(nullptr);
    ModalScript script;
    QString keys, text;
    // Presses the right key, "Clear", which is why the log file must be gone at the end of this
    // block.
    ReadHtmlWindow(script, true, &keys, &text);
    EXPECT_TRUE(FtpReadLog(project_.folder, &view));
    EXPECT_EQ(keys, QStringLiteral("Ok|Clear"));
    // RETR is the FTP command that fetches a file, so this is the download's log and not that of
    // the upload before it.
    EXPECT_TRUE(text.contains(QStringLiteral("RETR"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromLatin1(talvo::testing::ProftpdServer::kPassword)));
    EXPECT_FALSE(std::filesystem::exists(dev_->HostPath(project_.folder + u"ftplog")));
  }

  // Delete it from the server: the older set is left, on the device only.
  page.SendCommand(kDeleteFromFtp);
  ASSERT_EQ(prompter_.messages.size(), 2u);
  EXPECT_EQ(prompter_.messages[1].text, u"Delete Backup Set from FTP?");
  EXPECT_FALSE(std::filesystem::exists(RemoteSetDir(b)));
  EXPECT_EQ(Cell(page, b, 3), "");
  // The row stays selected because the download brought the set back to the device. Only the next
  // deletion takes it from both sides.
  EXPECT_EQ(SelectedName(page), b);
  page.SendCommand(kDeleteFromCard);
  EXPECT_EQ(RowOfName(page, b), -1);  // on neither side: the row goes
  EXPECT_FALSE(page.selected().has_value());
  ASSERT_EQ(page.rows().size(), 1u);
  EXPECT_EQ(page.list()->topLevelItem(0)->text(0).toStdU16String(), a);
}

TEST_F(FtpSetsServerTest, AnUnfinishedUploadShowsErrAndRefusesAnUpdateIntoIt) {
  ASSERT_EQ(Backup(false), 0u);
  const std::u16string set = NewestSet();
  const std::u16string name = SetName(set);
  // A set the server holds from an upload that never finished, a minute older.
  std::u16string broken = name;
  // Changes only the last digit, so the name keeps its form and owner but is never equal to the
  // real one: "...30" becomes "...31", "...37" becomes "...30".
  broken[broken.size() - 1] = broken.back() == u'0' ? u'1' : u'0';
  // The "~" before the name marks the folder as unfinished; the page lists the set without it, as
  // "ERR".
  std::filesystem::create_directories(RemoteProjectDir() + "/~" + ToUtf8(broken));

  FtpSetsPage page(Rows(), {&project_}, project_.folder, &prompter_, nullptr);
  ASSERT_EQ(page.rows().size(), 2u);
  EXPECT_EQ(Cell(page, broken, 3), "ERR");
  EXPECT_EQ(Cell(page, broken, 2), "?");
  page.Select(static_cast<size_t>(RowOfName(page, name)));
  QMenu menu;
  const QList<QAction*> items = PopupUpdateItems(page, &menu);
  // The unfinished set is still offered as a target. The refusal comes only when the item is
  // triggered, and must leave the server as it was: the "~" folder stays and no new one appears.
  ASSERT_EQ(items.size(), 1);
  items[0]->trigger();
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"Cannot sync an invalid backupset");
  EXPECT_TRUE(std::filesystem::exists(RemoteProjectDir() + "/~" + ToUtf8(broken)));
  EXPECT_FALSE(std::filesystem::exists(RemoteSetDir(name)));
}

TEST_F(FtpSetsServerTest, WithoutSettingsTheViewSetsUpTheServerAndThenListsBothSides) {
  // The sheet does not offer protected data connections: a server that lets them be clear.
  server_.reset();
  std::string error;
  server_ = talvo::testing::ProftpdServer::Start(talvo::testing::ProftpdServer::DataTls::kOptional, &error);
  ASSERT_NE(server_, nullptr) << error;
  ASSERT_EQ(Backup(false), 0u);
  const std::u16string name = SetName(NewestSet());
  std::filesystem::create_directories(RemoteSetDir(u"Someone Else 24-01-02 10-30"));  // another owner's set
  platform::Registry& reg = dev_->device().registry();
  // The fixture has stored settings for its server; without this key the view finds none and asks
  // for the setup.
  ASSERT_EQ(reg.DeleteKey(platform::RegKey::Root(platform::RegRoot::kLocalMachine), kFtpSettingsKeyPath), 0u);

  ModalScript script;
  // The handlers run in the order in which the windows open, so this one gets the setup sheet and
  // the next one the sets view.
  script.Then([&](QWidget* modal) {
    auto* sheet = PageOf<FtpSetupSheet>(modal);
    sheet->host()->setText(QStringLiteral("FTP://127.0.0.1"));
    sheet->port()->setText(QString::number(server_->port()));
    sheet->login()->setText(QString::fromLatin1(talvo::testing::ProftpdServer::kUser));
    sheet->password()->setText(QString::fromLatin1(talvo::testing::ProftpdServer::kPassword));
    sheet->SetCurrentPage(1);
    sheet->security()->setCurrentIndex(kFtpSecurityRequired);
    sheet->SendCommand(kCommandDone);
  });
  std::vector<std::u16string> listed;
  std::vector<QString> ftp;
  script.Then([&](QWidget* modal) {
    auto* page = PageOf<FtpSetsPage>(modal);
    // Copied out here, because the page is gone by the time FtpSetsView returns and the checks
    // run.
    for (const MirrorSetRow& row : page->rows()) listed.push_back(row.name);
    ftp = Column(page->list(), 3);
    page->SendCommand(kCommandDone);
  });
  FtpSetsView(&project_, &prompter_, nullptr);
  // Accepts more than one message, so that the loop below can report the text of each unexpected
  // one rather than just a wrong count.
  ASSERT_GE(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"No FTP Server defined, setup now?");
  for (size_t i = 1; i < prompter_.messages.size(); ++i) ADD_FAILURE() << ToUtf8(prompter_.messages[i].text);
  ASSERT_EQ(script.seen().size(), 2u);
  EXPECT_EQ(script.seen()[0].caption, QStringLiteral("Ftp Connection"));
  EXPECT_EQ(script.seen()[1].caption, QStringLiteral("FTP Backup Sets"));
  EXPECT_EQ(listed, std::vector<std::u16string>{name});  // the other owner's folder is not a set of ours
  EXPECT_EQ(ftp, std::vector<QString>{QString()});
  FtpConnectionSettings saved;
  ASSERT_TRUE(LoadFtpSettings(&saved));
  EXPECT_EQ(saved.host, u"127.0.0.1");
  EXPECT_EQ(saved.port, server_->port());
}

TEST_F(FtpSetsServerTest, AFailedLoginShowsTheSessionLogAndTheViewDoesNotOpen) {
  FtpConnectionSettings settings;
  ASSERT_TRUE(LoadFtpSettings(&settings));
  // Only the password changes. Host and port stay right, so the connection is made and it is the
  // login that fails.
  settings.password = u"not the password";
  ASSERT_TRUE(SaveFtpSettings(settings));
  ModalScript script;
  QString keys;
  script.Then([&](QWidget* modal) {
    auto* window = PageOf<HtmlWindow>(modal);
    keys = window->MenuBar().left.text;
    window->SendCommand(window->MenuBar().left.id);
  });
  FtpSetsView(&project_, &prompter_, nullptr);
  ASSERT_EQ(script.seen().size(), 1u);  // the log, and no view after it
  EXPECT_EQ(script.seen()[0].caption, QStringLiteral("FTP Log"));
  EXPECT_EQ(keys, QStringLiteral("Done"));
  EXPECT_TRUE(prompter_.messages.empty()) << ToUtf8(prompter_.messages[0].text);  // shown once, by the log
}

TEST_F(FtpSetsServerTest, SetupTestButtonLogsInAndShowsTheLogWhenItFails) {
  FtpSetupSheet sheet(&prompter_, nullptr);
  EXPECT_EQ(sheet.host()->text(), QStringLiteral("127.0.0.1"));
  {
    // A script without handlers: a successful test must open no window, only change the status
    // text.
    ModalScript script;
    QTest::mouseClick(sheet.test(), Qt::LeftButton);
    EXPECT_TRUE(script.seen().empty());
  }
  EXPECT_EQ(sheet.test_status()->text(), QStringLiteral("SecureLoginOk"));

  sheet.password()->setText(QStringLiteral("wrong password"));
  ModalScript script;
  QString keys, text;
  ReadHtmlWindow(script, false, &keys, &text);
  QTest::mouseClick(sheet.test(), Qt::LeftButton);
  ASSERT_EQ(script.seen().size(), 1u);
  // The right key is empty: unlike the stored log, this one offers no "Clear". It is not written
  // to the project's folder either, as checked below.
  EXPECT_EQ(keys, QStringLiteral("Done|"));
  // The log shows the password as asterisks, so it can be displayed without giving away what was
  // typed.
  EXPECT_TRUE(text.contains(QStringLiteral("****"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("wrong password")));
  EXPECT_EQ(sheet.test_status()->text(), QStringLiteral("Connection error"));
  EXPECT_FALSE(std::filesystem::exists(dev_->HostPath(project_.folder + u"ftplog")));
  // The test saved nothing.
  FtpConnectionSettings stored;
  ASSERT_TRUE(LoadFtpSettings(&stored));
  EXPECT_EQ(stored.password, U16(talvo::testing::ProftpdServer::kPassword));
}

TEST_F(FtpWindowsTest, SetsListShowsBothSidesAndSortsByTheTappedColumn) {
  // The times 3, 1, 2 put "b" first, then "a", then "C". The sizes 10, 30, 0 give "abC" from the
  // smallest up.
  std::vector<MirrorSetRow> rows = {Row(u"b", 3, kMirrorLocal, 10), Row(u"C", 1, kMirrorLocal | kMirrorRemote, 30),
                                    Row(u"a", 2, kMirrorRemote, 0, 0, 5)};
  FtpSetsPage page(std::move(rows), {}, u"\\", &prompter_, nullptr);
  auto shown = [&page] {
    std::u16string names;
    // ShownOrder gives the row index for each line, so the names join up in the order shown.
    for (size_t i : page.ShownOrder()) names += page.rows()[i].name;
    return names;
  };
  EXPECT_EQ(shown(), u"baC");  // newest first
  auto text = [&page](int line, int column) { return page.list()->topLevelItem(line)->text(column); };
  EXPECT_EQ(text(1, 2), QStringLiteral("?"));  // not on the medium
  EXPECT_EQ(text(1, 3), QStringLiteral("ERR"));
  EXPECT_EQ(text(2, 3), QStringLiteral("OK"));
  EXPECT_EQ(text(0, 3), QString());
  page.SortBy(FtpSetsPage::kSize);
  EXPECT_EQ(shown(), u"abC");
  page.SortBy(FtpSetsPage::kSize);
  EXPECT_EQ(shown(), u"Cba");
  page.SortBy(FtpSetsPage::kFtp);  // by name, without regard to case
  EXPECT_EQ(shown(), u"abC");
  // The date was not chosen before, so it still runs newest first; choosing it again from another
  // column does not turn it round.
  page.SortBy(FtpSetsPage::kDate);  // keeps its own direction
  EXPECT_EQ(shown(), u"baC");
  EXPECT_EQ(page.list()->topLevelItem(0)->text(0), QStringLiteral("b"));
}

}  // namespace
}  // namespace talvo::ui
