// The accept rules of the encryption options page.
#include "project/encryption_page_rules.h"

#include <gtest/gtest.h>

#include "core/prompter.h"
#include "tests/support/scripted_prompter.h"

namespace talvo {
namespace {

using Action = EncryptionDecision::Action;

// The page is a plain value computed from the flags and the password, so these rules can be tested
// without a window.
TEST(EncryptionPageRulesTest, OpeningReflectsTheFlags) {
  const EncryptionPageView on =
      OpenEncryptionPage(kProjectFlagEncrypt | kProjectFlagAes | kProjectFlagStorePassword, u"pw");
  EXPECT_TRUE(on.controls.password_checked);
  EXPECT_EQ(on.controls.password, u"pw");
  EXPECT_TRUE(on.controls.aes_selected);
  EXPECT_TRUE(on.controls.store_checked);
  EXPECT_FALSE(on.controls.known_files_checked);
  EXPECT_TRUE(on.others_enabled);
  EXPECT_FALSE(on.password_read_only);
  // With encryption off the password passed in is not shown, and the other controls stay disabled
  // until the password box is checked.
  const EncryptionPageView off = OpenEncryptionPage(kProjectFlagEncryptKnownFiles, u"pw");
  EXPECT_FALSE(off.controls.password_checked);
  EXPECT_EQ(off.controls.password, u"");
  EXPECT_TRUE(off.password_read_only);
  EXPECT_FALSE(off.others_enabled);
  EXPECT_TRUE(TogglePasswordCheck(off).others_enabled);
}

TEST(EncryptionPageRulesTest, UncheckingClearsPasswordAndBits) {
  EncryptionProject project{kProjectFlagEncrypt | kProjectFlagAes | kProjectFlagStorePassword |
                                kProjectFlagEncryptKnownFiles | 0x1,
                            u"pw", false};
  // Default controls mean an unchecked password box. The encrypt, method and store bits are
  // cleared, but the known-files bit is kept from the project although its control is unchecked
  // here, and the unrelated bit 0x1 survives as well.
  const EncryptionDecision d = AcceptEncryptionPage({}, project, {});
  ASSERT_EQ(d.action, Action::kAccept);
  EXPECT_EQ(d.flags, kProjectFlagEncryptKnownFiles | 0x1u);
  EXPECT_EQ(d.password, u"");
}

TEST(EncryptionPageRulesTest, CheckedPageSetsBitsFromTheControls) {
  EncryptionProject project{0x1, u"", false};
  // The values stand for the password check, the password, the store check, the AES choice and the
  // known-files check, in that order. The tests below use the same order.
  EncryptionPageControls c{true, std::u16string(40, u'p'), true, true, true};
  const EncryptionDecision d = AcceptEncryptionPage(c, project, {});
  ASSERT_EQ(d.action, Action::kAccept);
  EXPECT_EQ(d.flags, 0x1u | kProjectFlagEncrypt | kProjectFlagStorePassword | kProjectFlagAes |
                         kProjectFlagEncryptKnownFiles);
  EXPECT_EQ(d.password, std::u16string(30, u'p'));  // the box takes 30 characters
}

TEST(EncryptionPageRulesTest, StoredPasswordMustNotBeEmpty) {
  const EncryptionDecision d = AcceptEncryptionPage({true, u"", true, false, false}, {}, {});
  // This decision is not a question: no answer can get past it, and the user has to change the
  // controls first.
  EXPECT_EQ(d.action, Action::kStay);
  EXPECT_EQ(d.text, u"Type the password please");
  EXPECT_EQ(d.caption, u"Warning");
}

TEST(EncryptionPageRulesTest, ScheduledProjectMustStoreItsPassword) {
  EncryptionProject project{0x1000 | 0x4000, u"", false};
  const EncryptionPageControls c{true, u"pw", false, false, false};
  EncryptionDecision d = AcceptEncryptionPage(c, project, {});
  ASSERT_EQ(d.action, Action::kAsk);
  EXPECT_EQ(d.question, EncryptionQuestion::kDisableScheduling);
  EXPECT_EQ(d.text, u"Password must be stored for scheduled backup. Disable scheduling?");
  EXPECT_EQ(d.caption, u"");
  EXPECT_EQ(d.style, kMbYesNo | kMbIconQuestion);
  // A question is answered by calling again with the same controls and the answer filled in. The
  // function keeps nothing between the calls, so a caller must pass along the answers already
  // given.
  EncryptionAnswers yes;
  yes.disable_scheduling = true;
  d = AcceptEncryptionPage(c, project, yes);
  ASSERT_EQ(d.action, Action::kAccept);
  // Besides adding the encrypt bit, the yes clears both 0x1000 and 0x4000, so no part of the
  // schedule flags remains.
  EXPECT_EQ(d.flags, kProjectFlagEncrypt);
}

// An existing project asks before a change that makes its old sets unreadable; switching
// only the method does not ask.
TEST(EncryptionPageRulesTest, ExistingProjectConfirmsEncryptionChanges) {
  // One row is an existing project, the controls the user leaves behind and whether that
  // difference needs a confirmation.
  struct Case {
    const char* what;
    uint32_t flags;
    const char16_t* old_password;
    EncryptionPageControls controls;
    bool asks;
  };
  const uint32_t on = kProjectFlagEncrypt | kProjectFlagStorePassword;
  const Case cases[] = {
      {"switched on", 0, u"", {true, u"pw", true, false, false}, true},
      {"switched off", on, u"pw", {false, u"", false, false, false}, true},
      {"new password", on, u"pw", {true, u"other", true, false, false}, true},
      {"method only", on, u"pw", {true, u"pw", true, true, false}, false},
      {"stays off", 0, u"", {false, u"", false, false, false}, false},
  };
  for (const Case& c : cases) {
    // The last value marks the project as existing. The same row is tried with false at the end of
    // the loop, where it must be accepted without any answer.
    const EncryptionProject project{c.flags, c.old_password, true};
    const EncryptionDecision d = AcceptEncryptionPage(c.controls, project, {});
    if (c.asks) {
      ASSERT_EQ(d.action, Action::kAsk) << c.what;
      EXPECT_EQ(d.text, u"Encryption changed!\nOld backups (if any) will be unusable.\n\nContinue?");
      EncryptionAnswers yes;
      yes.encryption_change = true;
      EXPECT_EQ(AcceptEncryptionPage(c.controls, project, yes).action, Action::kAccept) << c.what;
    } else {
      EXPECT_EQ(d.action, Action::kAccept) << c.what;
    }
    // A new project never asks.
    EXPECT_EQ(AcceptEncryptionPage(c.controls, {c.flags, c.old_password, false}, {}).action,
              Action::kAccept)
        << c.what;
  }
}

// "No" keeps the page open and the project as it was, so a second try asks again.
TEST(EncryptionPageRulesTest, AcceptLoopThroughAPrompter) {
  // This change raises two questions: the project has bit 0x1000 while the new password is not
  // stored, and the password differs from the old one.
  EncryptionProject project{kProjectFlagEncrypt | kProjectFlagStorePassword | 0x1000, u"pw", true};
  const EncryptionPageControls c{true, u"new", false, true, false};
  testing::ScriptedPrompter no;
  // The first question gets a yes and the second a no, which shows that one refusal discards the
  // whole change, including the part already agreed to.
  no.message_answers = {kIdYes, kIdNo};
  EXPECT_FALSE(RunEncryptionPageAccept(c, &project, &no));
  EXPECT_EQ(project.password, u"pw");
  EXPECT_EQ(no.messages.size(), 2u);

  testing::ScriptedPrompter yes;  // answers Yes to everything
  EXPECT_TRUE(RunEncryptionPageAccept(c, &project, &yes));
  // Two messages again, since the yes from the refused run was not kept.
  EXPECT_EQ(yes.messages.size(), 2u);
  EXPECT_EQ(project.password, u"new");
  // The accepted flags follow the controls: the method bit is new, the store bit is gone because
  // its box is unchecked, and 0x1000 went with the scheduling.
  EXPECT_EQ(project.flags, kProjectFlagEncrypt | kProjectFlagAes);
}

}  // namespace
}  // namespace talvo
