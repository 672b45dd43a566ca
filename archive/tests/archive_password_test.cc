// Passwords against archives and backup sets: the first-entry test, the set's marker
// file and the prompt that guards operations on an encrypted set.
#include "archive/archive_password.h"

#include "archive/set_password_prompt.h"
#include "archive/tests/archive_test_support.h"
#include "base/byte_order.h"
#include "base/text.h"
#include "platform/device.h"
#include "tests/support/run_tool.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::testing {
namespace {

// Adds the folder \set to the archive fixture, as the place where the tests put a set's marker.
class ArchivePasswordTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    ASSERT_EQ(platform::CurrentDevice()->files().CreateDirectory(u"\\set"), 0u);
  }
};

TEST_F(ArchivePasswordTest, FirstEntryDecidesWhetherAPasswordFits) {
  // The third field is the password and the last one turns on AES, so the three archives cover no
  // password, a password without AES, and AES.
  WriteArchive(u"\\plain.zip", {{u"a", "data"}});
  WriteArchive(u"\\zc.zip", {{u"a", "data", u"right"}});
  WriteArchive(u"\\aes.zip", {{u"a", "data", u"right", 6, true}});
  struct Case {
    const char16_t* path;
    const char16_t* password;
    bool fits;
  };
  // A password fits only when the archive needs it: the empty one fits the plain archive alone,
  // and a non-empty one does not fit there.
  const Case cases[] = {{u"\\plain.zip", u"", true},     {u"\\plain.zip", u"any", false},
                        {u"\\zc.zip", u"right", true},   {u"\\zc.zip", u"wrong", false},
                        {u"\\zc.zip", u"", false},       {u"\\aes.zip", u"right", true},
                        {u"\\aes.zip", u"wrong", false}, {u"\\aes.zip", u"", false}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a call that does not set it fails the
    // test.
    bool fits = !c.fits;
    EXPECT_EQ(CheckArchivePassword(c.path, c.password, &fits), 0u);
    EXPECT_EQ(fits, c.fits) << ToUtf8(c.path) << " " << ToUtf8(c.password);
  }
  bool fits = true;
  // The signature is right, but 14 bytes are fewer than the 30 of a local header.
  dev_->WriteFile(u"\\short.zip", "PK\x03\x04 too short");
  EXPECT_EQ(CheckArchivePassword(u"\\short.zip", u"x", &fits), err::kZipCorrupted);
  EXPECT_FALSE(fits);
  EXPECT_EQ(CheckArchivePassword(u"\\none.zip", u"x", &fits), err::kFileNotFound);
  // A damaged AES field is a format error.
  std::string aes = Bytes(u"\\aes.zip");
  // Offset 31 is the low byte of the id 0x9901, which becomes 0x9977 and no longer marks an AES
  // field.
  aes[30 + 1] = 0x77;  // the field's id, after the name "a"
  dev_->WriteFile(u"\\bad-aes.zip", aes);
  EXPECT_EQ(CheckArchivePassword(u"\\bad-aes.zip", u"right", &fits), err::kZipCorrupted);
}

// The marker is an AES one-entry archive with an empty body, whatever the project's
// method: method 99, flags 5, CRC 0, sizes 20 and 0, real method 0.
TEST_F(ArchivePasswordTest, SetMarkerIsAnEmptyAesEntry) {
  EXPECT_EQ(WriteSetMarker(u"\\set", u""), 0u);
  EXPECT_FALSE(dev_->Exists(u"\\set\\project.tbenc"));
  ASSERT_EQ(WriteSetMarker(u"\\set", u"secret"), 0u);
  const std::string f = Bytes(u"\\set\\project.tbenc");
  const auto* p = reinterpret_cast<const uint8_t*>(f.data());
  EXPECT_EQ(GetLe32(p), 0x04034B50u);
  EXPECT_EQ(GetLe16(p + 6), 0x0005);
  EXPECT_EQ(GetLe16(p + 8), 99);
  EXPECT_EQ(GetLe32(p + 14), 0u);
  // The body is empty, so these 20 bytes are all encryption overhead: an 8-byte salt, a 2-byte
  // verifier and a 10-byte code.
  EXPECT_EQ(GetLe32(p + 18), 20u);
  EXPECT_EQ(GetLe32(p + 22), 0u);
  EXPECT_EQ(f.substr(30, 13), "project.tbenc");
  // Numbers are low byte first: id 0x9901, length 7, version 1, then the letters AE, strength 1
  // and method 0. The size 11 is passed because the bytes contain zeros, and the literal is split
  // so that the A is not read as another hex digit.
  EXPECT_EQ(f.substr(43, 11), std::string("\x01\x99\x07\x00\x01\x00" "AE\x01\x00\x00", 11));
  // Salt, verifier, code; then the central record (46 + 13 + 11) and the end record.
  EXPECT_EQ(f.size(), 54u + 20u + 70u + 22u);
  // 54 bytes of header, name and field plus 20 of body put the central record at 74.
  EXPECT_EQ(GetLe32(p + 74), 0x02014B50u);

  // An outside check that runs only where a 7z tool is found; elsewhere it is skipped.
  const std::string sevenzip = FindTool({"7zz", "7z"});
  if (!sevenzip.empty()) {
    std::string out;
    EXPECT_EQ(RunTool({sevenzip, "t", "-psecret", dev_->HostPath(u"\\set\\project.tbenc")}, &out), 0)
        << out;
  }
}

TEST_F(ArchivePasswordTest, SetAcceptsItsPasswordOrAnyWithoutMarker) {
  // No marker exists yet, so any password passes, the empty one too, with or without a separator
  // after the folder.
  EXPECT_TRUE(CheckSetPassword(u"\\set", u"whatever"));
  EXPECT_TRUE(CheckSetPassword(u"\\set\\", u""));
  ASSERT_EQ(WriteSetMarker(u"\\set\\", u"secret"), 0u);
  EXPECT_TRUE(CheckSetPassword(u"\\set", u"secret"));
  EXPECT_FALSE(CheckSetPassword(u"\\set", u"wrong"));
  EXPECT_FALSE(CheckSetPassword(u"\\set", u""));
  // A later backup rewrites the marker with its password.
  ASSERT_EQ(WriteSetMarker(u"\\set", u"newer"), 0u);
  EXPECT_TRUE(CheckSetPassword(u"\\set", u"newer"));
  EXPECT_FALSE(CheckSetPassword(u"\\set", u"secret"));
  // A marker that cannot be read accepts nothing.
  dev_->WriteFile(u"\\set\\project.tbenc", "garbage");
  EXPECT_FALSE(CheckSetPassword(u"\\set", u"newer"));
}

TEST_F(ArchivePasswordTest, PromptAsksUntilAFittingPasswordOrCancel) {
  ASSERT_EQ(WriteSetMarker(u"\\set", u"secret"), 0u);

  std::u16string password = u"secret";
  ScriptedPrompter quiet;
  EXPECT_TRUE(AskSetPassword(&password, u"\\set", &quiet));
  EXPECT_TRUE(quiet.text_prompts.empty());

  password = u"stale";
  ScriptedPrompter user;
  // Empty, wrong, then right: three prompts but only two messages, since the accepted answer shows
  // none.
  user.text_answers = {{true, u""}, {true, u"wrong"}, {true, u"secret"}};
  EXPECT_TRUE(AskSetPassword(&password, u"\\set", &user));
  EXPECT_EQ(password, u"secret");
  EXPECT_EQ(user.text_prompts, (std::vector<std::u16string>{u"Enter password", u"Enter password",
                                                            u"Enter password"}));
  ASSERT_EQ(user.messages.size(), 2u);
  EXPECT_EQ(user.messages[0].text, u"Type the password please");
  EXPECT_EQ(user.messages[0].caption, u"Warning");
  EXPECT_EQ(user.messages[0].style & kMbIconMask, kMbIconExclamation);
  EXPECT_EQ(user.messages[1].text, u"Invalid password");
  EXPECT_EQ(user.messages[1].caption, u"");
  EXPECT_EQ(user.messages[1].style & kMbIconMask, kMbIconStop);

  password = u"stale";
  ScriptedPrompter cancels;  // no answers: cancel
  EXPECT_FALSE(AskSetPassword(&password, u"\\set", &cancels));
  EXPECT_EQ(password, u"");

  password = u"stale";
  // With no user to ask, the stale password must still be cleared.
  EXPECT_FALSE(AskSetPassword(&password, u"\\set", nullptr));
  EXPECT_EQ(password, u"");
}

}  // namespace
}  // namespace talvo::testing
