/*
 * Exercises the stored FTP connection settings and the rules of the setup dialog's fields, with no
 * window and no real server. The cases on the test device write registry values, directly or
 * through SaveFtpSettings, and read them back with LoadFtpSettings, so stored types and tolerance
 * of odd data are both checked. The field cases turn settings into fields with FillFtpSetupFields,
 * alter them and go back through CollectFtpSetupFields. The last case joins both halves: refused
 * input, a failed connection test, then a save that is loaded again.
 */
#include "ftp/ftp_settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/text.h"
#include "ftp/ftp_log_view.h"
#include "ftp/ftp_setup_fields.h"
#include "platform/protect/data_protection.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

using platform::RegRoot;

// Both helpers work on the one key kFtpSettingsKeyPath. PutString goes round SaveFtpSettings, so a
// test can plant values in forms other than those a save writes.
class FtpSettingsTest : public testing::DeviceTest {
 protected:
  platform::Registry& reg() { return dev_->device().registry(); }
  void PutString(std::u16string_view name, std::u16string_view text) {
    const auto data = platform::RegStringData(text);
    // A failed ASSERT_EQ leaves only this helper; the test that called it runs on.
    ASSERT_EQ(reg().PutValue(RegRoot::kLocalMachine, kFtpSettingsKeyPath, name, platform::kRegSz,
                             data.data(), data.size()),
              0u);
  }
  platform::RegValue Get(std::u16string_view name) {
    platform::RegValue v;
    // EXPECT_EQ rather than ASSERT_EQ, which needs a function returning void. After a failure the
    // caller gets whatever GetValue left in the value.
    EXPECT_EQ(reg().GetValue(RegRoot::kLocalMachine, kFtpSettingsKeyPath, name, &v), 0u);
    return v;
  }
};

TEST_F(FtpSettingsTest, UndefinedSettingsGiveTheDefaults) {
  EXPECT_FALSE(FtpSettingsDefined());
  FtpConnectionSettings s;
  // Loading must reset the structure even when it returns false, so a host from earlier use may
  // not survive.
  s.host = u"left over";
  EXPECT_FALSE(LoadFtpSettings(&s));
  EXPECT_EQ(s.host, u"");
  EXPECT_EQ(s.code_page, kFtpCodePageAuto);
  EXPECT_EQ(s.passive, 1u);
  EXPECT_EQ(s.anonymous, 0u);
  EXPECT_EQ(s.port, 21u);
  EXPECT_EQ(s.security, 0u);
}

TEST_F(FtpSettingsTest, SavedSettingsLoadBackWithThePasswordProtected) {
  FtpConnectionSettings s;
  s.host = u"ftp.example.org";
  s.user = u"backup";
  s.password = u"p\u00E4ss w\u00F6rd";
  s.remote_folder = u"/sets";
  s.code_page = kFtpCodePageAnsi;
  // These numbers differ from the defaults (passive 1, anonymous 0, port 21), so a field lost in
  // saving or loading would come back as its default and fail below.
  s.passive = 0;
  s.anonymous = 1;
  s.port = 2121;
  s.security = kFtpSecurityRequired | kFtpProtectData;
  ASSERT_TRUE(SaveFtpSettings(s));
  EXPECT_TRUE(FtpSettingsDefined());

  const platform::RegValue pw = Get(u"password");
  EXPECT_EQ(pw.type, platform::kRegBinary);
  EXPECT_TRUE(platform::LooksProtected(pw.data.data(), pw.data.size()));
  const std::string raw(pw.data.begin(), pw.data.end());
  // "ss w" is the ASCII stretch between the password's two umlauts, so the search does not depend
  // on how those are encoded.
  EXPECT_EQ(raw.find("ss w"), std::string::npos);
  EXPECT_EQ(Get(u"hostname").type, platform::kRegSz);
  EXPECT_EQ(Get(u"ssl").type, platform::kRegDword);

  // The key stays in the device root, readable by its owner only.
  struct stat st {};
  ASSERT_EQ(stat(dev_->device().StatePath(platform::kDataProtectionKeyFile).c_str(), &st), 0);
  // st_mode also holds the file type; the mask leaves only the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  FtpConnectionSettings back;
  ASSERT_TRUE(LoadFtpSettings(&back));
  EXPECT_EQ(back.host, s.host);
  EXPECT_EQ(back.user, s.user);
  EXPECT_EQ(back.password, s.password);
  EXPECT_EQ(back.remote_folder, s.remote_folder);
  EXPECT_EQ(back.code_page, s.code_page);
  EXPECT_EQ(back.passive, 0u);
  EXPECT_EQ(back.anonymous, 1u);
  EXPECT_EQ(back.port, 2121u);
  EXPECT_EQ(back.security, s.security);
}

TEST_F(FtpSettingsTest, PlainPasswordOfEarlierVersionsIsReadAndProtectedAtOnce) {
  PutString(u"hostname", u"host");
  PutString(u"password", u"old-plain");
  FtpConnectionSettings s;
  ASSERT_TRUE(LoadFtpSettings(&s));
  EXPECT_EQ(s.password, u"old-plain");
  // The load itself has rewritten the value: the string planted above is now binary.
  const platform::RegValue pw = Get(u"password");
  EXPECT_EQ(pw.type, platform::kRegBinary);
  // The second load takes the protected path and must give the same text as the plain one did.
  FtpConnectionSettings again;
  ASSERT_TRUE(LoadFtpSettings(&again));
  EXPECT_EQ(again.password, u"old-plain");
}

TEST_F(FtpSettingsTest, OddValuesKeepDefaultsOrAreCutToTheirFields) {
  PutString(u"hostname", std::u16string(200, u'h'));
  PutString(u"port", u"2121");  // a string where a number belongs
  const uint8_t two[2] = {1, 0};
  ASSERT_EQ(reg().PutValue(RegRoot::kLocalMachine, kFtpSettingsKeyPath, u"passive",
                           platform::kRegDword, two, sizeof(two)),
            0u);
  // A protected value damaged in the registry reads as no password.
  std::vector<uint8_t> blob;
  ASSERT_EQ(platform::ProtectData("secret", 6, &blob), 0u);
  blob.back() ^= 1;
  ASSERT_EQ(reg().PutValue(RegRoot::kLocalMachine, kFtpSettingsKeyPath, u"password",
                           platform::kRegBinary, blob.data(), blob.size()),
            0u);
  FtpConnectionSettings s;
  // Unusable values do not fail the load: each falls back or is cut by itself, and the result is
  // still true.
  ASSERT_TRUE(LoadFtpSettings(&s));
  EXPECT_EQ(s.host, std::u16string(kFtpHostMax, u'h'));
  EXPECT_EQ(s.port, 21u);
  EXPECT_EQ(s.passive, 1u);
  EXPECT_EQ(s.password, u"");
}

TEST(FtpSetupFieldsTest, FillingFollowsTheStoredSettings) {
  FtpConnectionSettings s;
  s.host = u"h";
  // Port 0 stands for an empty port field, in both directions: an empty field is collected as 0 in
  // the next test.
  s.port = 0;
  s.code_page = 65001;
  s.passive = 0;
  s.security = 2;
  FtpSetupFields f = FillFtpSetupFields(s);
  EXPECT_EQ(f.port, u"");
  EXPECT_EQ(f.code_page_index, 3u);
  EXPECT_FALSE(f.passive);
  EXPECT_EQ(f.security_index, 0u);  // shown as the first entry while passive mode is off
  EXPECT_FALSE(f.security_enabled);

  s.passive = 1;
  s.port = 990;
  s.code_page = 1252;  // no such choice: the first entry
  s.anonymous = 1;
  s.user = u"someone";
  f = FillFtpSetupFields(s);
  EXPECT_EQ(f.port, u"990");
  EXPECT_EQ(f.code_page_index, 0u);
  // The same security 2 that showed as entry 0 above shows as entry 2 once passive mode is on.
  EXPECT_EQ(f.security_index, 2u);
  EXPECT_FALSE(f.login_enabled);
  EXPECT_EQ(f.login, u"anonymous");
  EXPECT_EQ(f.password, kFtpDefaultAnonymousPassword);
  // Only the enabling changes; the stored user "someone" does not return to the field.
  SetFtpSetupAnonymous(&f, false);
  EXPECT_TRUE(f.login_enabled);
  EXPECT_EQ(f.login, u"anonymous");  // contents stay
}

TEST(FtpSetupFieldsTest, CollectingCutsStripsAndForcesSecurityOffWithoutPassiveMode) {
  FtpSetupFields f;
  // The scheme prefix is dropped whatever its letter case.
  f.host = u"FtP://files.example.org";
  f.login = std::u16string(80, u'u');
  f.password = std::u16string(80, u'p');
  f.port = u"";
  f.remote_folder = std::u16string(300, u'r');
  f.code_page_index = 2;
  f.security_index = 2;
  // The security entry chosen just before must not reach the settings: with passive mode off it is
  // collected as 0.
  SetFtpSetupPassive(&f, false);
  const FtpConnectionSettings s = CollectFtpSetupFields(f);
  EXPECT_EQ(s.host, u"files.example.org");
  EXPECT_EQ(s.user.size(), 62u);
  EXPECT_EQ(s.password.size(), 62u);
  EXPECT_EQ(s.port, 0u);
  EXPECT_EQ(s.remote_folder.size(), 258u);
  EXPECT_EQ(s.code_page, kFtpCodePageOem);
  EXPECT_EQ(s.passive, 0u);
  EXPECT_EQ(s.security, 0u);

  f.host = std::u16string(130, u'h');
  EXPECT_EQ(CollectFtpSetupFields(f).host.size(), 126u);
}

TEST(FtpSetupFieldsTest, ProtectedDataConnectionsStoredElsewhereSurviveTheDialog) {
  FtpConnectionSettings stored;
  stored.host = u"h";
  stored.user = u"u";
  stored.passive = 1;
  // kFtpProtectData is a bit beside the security level and no entry of the list shows it, so the
  // fields have to carry it from filling to collecting.
  stored.security = 2 | kFtpProtectData;
  FtpSetupFields f = FillFtpSetupFields(stored);
  EXPECT_EQ(f.security_index, 2u);
  EXPECT_EQ(CollectFtpSetupFields(f).security, 2u | kFtpProtectData) << "saved unchanged";
  f.security_index = 1;
  EXPECT_EQ(CollectFtpSetupFields(f).security, 1u | kFtpProtectData);
  f.security_index = 0;
  EXPECT_EQ(CollectFtpSetupFields(f).security, 0u) << "nothing to protect without secure FTP";
  // The reverse case: a level stored without the bit must not gain it on the way through the
  // dialog.
  stored.security = 1;
  EXPECT_EQ(CollectFtpSetupFields(FillFtpSetupFields(stored)).security, 1u);
}

TEST(FtpSetupFieldsTest, HostAndLoginAreRequiredAndTheTestShowsItsStatus) {
  testing::ScriptedPrompter prompter;
  FtpSetupFields f;
  f.host = u"h";
  EXPECT_FALSE(CheckFtpSetupFields(f, &prompter));
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text, u"Please provide Host and User name.");
  EXPECT_EQ(prompter.messages[0].caption, u"Ftp Error");
  EXPECT_EQ(prompter.messages[0].style & kMbIconMask, kMbIconStop);
  f.login = u"u";
  EXPECT_TRUE(CheckFtpSetupFields(f, &prompter));
  // Still the one message from the refused check: a check that passes shows nothing.
  EXPECT_EQ(prompter.messages.size(), 1u);

  // The flag picks between the two success texts; the error below gives the general text although
  // the flag is set.
  EXPECT_EQ(std::u16string(FtpTestStatusText(0, true)), u"SecureLoginOk");
  EXPECT_EQ(std::u16string(FtpTestStatusText(0, false)), u"PlaintextLoginOk");
  EXPECT_EQ(std::u16string(FtpTestStatusText(err::kFtpLoginRefused, true)), u"Connection error");
}

TEST_F(FtpSettingsTest, DoneSavesOnlyCheckedFieldsAndTestReportsAFailedConnection) {
  testing::ScriptedPrompter prompter;
  FtpSetupFields f = FillFtpSetupFields(FtpConnectionSettings());
  f.host = u"ftp://127.0.0.1";
  EXPECT_FALSE(FinishFtpSetup(f, &prompter));
  // Null means the test stopped at the field check, before any connection. The missing login gives
  // one message here and one from FinishFtpSetup, hence two.
  EXPECT_EQ(RunFtpSetupTest(f, &prompter, nullptr), nullptr);
  EXPECT_EQ(prompter.messages.size(), 2u);
  EXPECT_FALSE(FtpSettingsDefined());

  f.login = u"user";
  f.port = u"1";  // nothing listens there
  // Keeps the last log shown and whether it came with kDone, for the checks after the failed
  // connection.
  class View : public FtpLogView {
   public:
    bool ShowLog(std::string_view log, FtpLogCommands commands) override {
      shown = std::string(log);
      done = commands == FtpLogCommands::kDone;
      return false;
    }
    std::string shown;
    bool done = false;
  } view;
  EXPECT_EQ(std::u16string(RunFtpSetupTest(f, &prompter, &view)), u"Connection error");
  EXPECT_TRUE(view.done);
  EXPECT_NE(view.shown.find("ConnectErr:"), std::string::npos) << view.shown;
  EXPECT_FALSE(FtpSettingsDefined());  // a test saves nothing

  EXPECT_TRUE(FinishFtpSetup(f, &prompter));
  FtpConnectionSettings s;
  ASSERT_TRUE(LoadFtpSettings(&s));
  EXPECT_EQ(s.host, u"127.0.0.1");
  EXPECT_EQ(s.port, 1u);
}

}  // namespace
}  // namespace talvo
