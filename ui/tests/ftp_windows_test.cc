// The FTP windows without a server: the setup sheet's checks and what it saves, the sets
// view's offer to set up a server first, and its list of both sides.
#include "ftp/ftp_settings.h"
#include "ui/ftp/ftp_setup_dialog.h"
#include "ui/ftp/ftp_sets_view.h"
#include "ui/main/command_ids.h"
#include "ui/tests/ui_test_support.h"
#include "project/project.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::ui {
namespace {

class FtpWindowsTest : public testing::WindowTest {
 protected:
  talvo::testing::ScriptedPrompter prompter_;
};

TEST_F(FtpWindowsTest, SetupRefusesWithoutHostAndUserAndSavesWhatWasEntered) {
  FtpSetupSheet sheet(&prompter_, nullptr);
  EXPECT_EQ(sheet.Title(), QStringLiteral("Ftp Connection"));
  EXPECT_EQ(sheet.page_count(), 2u);
  sheet.host()->setText(QStringLiteral("ftp://backup.example.org"));
  sheet.SendCommand(kCommandDone);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"Please provide Host and User name.");
  EXPECT_FALSE(FtpSettingsDefined());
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

TEST_F(FtpWindowsTest, SetsViewWithoutAServerOffersTheSetupAndNoEnds) {
  Project project;
  prompter_.message_answers = {kIdNo};
  FtpSetsView(&project, &prompter_, nullptr);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"No FTP Server defined, setup now?");
}

TEST_F(FtpWindowsTest, SetsListShowsBothSidesAndSortsByTheTappedColumn) {
  auto row = [](const char16_t* name, FileTime time, uint32_t presence, uint64_t bytes, ErrorCode remote) {
    MirrorSetRow r;
    r.name = name;
    r.time = time;
    r.presence = presence;
    r.bytes = bytes;
    r.remote_result = remote;
    return r;
  };
  std::vector<MirrorSetRow> rows = {row(u"b", 3, kMirrorLocal, 10, 0), row(u"C", 1, kMirrorLocal | kMirrorRemote, 30, 0),
                                    row(u"a", 2, kMirrorRemote, 0, 5)};
  FtpSetsPage page(std::move(rows), {}, u"\\", &prompter_, nullptr);
  auto shown = [&page] {
    std::u16string names;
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
  page.SortBy(FtpSetsPage::kDate);  // keeps its own direction
  EXPECT_EQ(shown(), u"baC");
  EXPECT_EQ(page.list()->topLevelItem(0)->text(0), QStringLiteral("b"));
}

}  // namespace
}  // namespace talvo::ui
