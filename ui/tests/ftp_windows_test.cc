// The FTP windows without a server: the setup sheet's checks and what it saves, and the
// sets view's offer to set up a server first.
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
  // It records the messages shown and supplies prepared answers, so no message box has to be
  // operated.
  talvo::testing::ScriptedPrompter prompter_;
};

TEST_F(FtpWindowsTest, SetupRefusesWithoutHostAndUserAndSavesWhatWasEntered) {
  FtpSetupSheet sheet(&prompter_, nullptr);
  EXPECT_EQ(sheet.Title(), QStringLiteral("Ftp Connection"));
  EXPECT_EQ(sheet.page_count(), 2u);
  // The host is entered with its scheme, which is removed on saving: the check at the end expects
  // the bare name.
  sheet.host()->setText(QStringLiteral("ftp://backup.example.org"));
  // The user name is still missing, so the sheet refuses with one message and stores nothing.
  sheet.SendCommand(kCommandDone);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"Please provide Host and User name.");
  EXPECT_FALSE(FtpSettingsDefined());
  sheet.anonymous()->click();
  EXPECT_FALSE(sheet.login()->isEnabled());
  EXPECT_EQ(sheet.login()->text(), QStringLiteral("anonymous"));
  // The second click switches anonymous login off again, so that a user name can be entered.
  sheet.anonymous()->click();
  sheet.login()->setText(QStringLiteral("alex"));
  sheet.passive()->click();  // active mode: no secure FTP
  EXPECT_FALSE(sheet.security()->isEnabled());
  sheet.SendCommand(kCommandDone);
  FtpConnectionSettings saved;
  // The settings are read back from storage, not from the sheet's controls.
  ASSERT_TRUE(LoadFtpSettings(&saved));
  EXPECT_EQ(saved.host, u"backup.example.org");
  EXPECT_EQ(saved.user, u"alex");
  EXPECT_EQ(saved.passive, 0u);
}

TEST_F(FtpWindowsTest, SetsViewWithoutAServerOffersTheSetupAndNoEnds) {
  Project project;
  // The view asks while it is being constructed, so the answer must be prepared first.
  prompter_.message_answers = {kIdNo};
  FtpSetsView(&project, &prompter_, nullptr);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"No FTP Server defined, setup now?");
}

}  // namespace
}  // namespace talvo::ui
