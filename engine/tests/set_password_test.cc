// The password of a set that a backup writes into: a set never holds entries under two
// passwords, an encrypting project never writes entries in the clear, and a password is
// refused, never cut, when it is longer than the limit.
#include <memory>
#include <string>

#include "archive/archive_password.h"
#include "archive/password_length.h"
#include "archive/zip_archive.h"
#include "archive/zip_format.h"
#include "base/format.h"
#include "base/text.h"
#include "engine/backup_start.h"
#include "engine/progress_display.h"
#include "engine/tests/engine_test_support.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/selection.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::testing {
namespace {

constexpr char16_t kChanged[] = u"\\Data\\a03.txt";

class SetPasswordTest : public EngineTest {
 protected:
  // Small files in three clusters and a file of its own archive, all encrypted when the
  // project encrypts (no program files, nothing empty).
  void WriteData() {
    for (int i = 0; i < 60; ++i) Write(Format(u"\\Data\\a%02d.txt", i), NoiseData(3000, i));
    Write(u"\\Data\\large.bin", NoiseData(90000, 100));
  }
  void Encrypt(std::u16string_view password, uint16_t more_flags = 0) {
    project_.record.flags |= kProjectFlagEncrypt | kProjectFlagStorePassword | more_flags;
    ASSERT_TRUE(project_.set_password(password));
  }
  void Decrypt() {
    project_.record.flags &= static_cast<uint16_t>(~(kProjectFlagEncrypt | kProjectFlagStorePassword));
    project_.set_password(u"");
  }

  // The set's marker accepts `password`, and every entry of the set is encrypted and reads
  // back under it as the device's bytes.
  void ExpectWholeUnder(std::u16string_view set, std::u16string_view password) {
    EXPECT_TRUE(SetHasMarker(set));
    EXPECT_TRUE(CheckSetPassword(set, password));
    const auto entries = SetEntries(set);
    EXPECT_EQ(entries.size(), 61u);
    for (const auto& [name, archive_path] : entries) {
      std::unique_ptr<ZipArchive> zip;
      ASSERT_EQ(CreateZip(archive_path, false, &zip), 0u);
      for (size_t i = 0; i < zip->entry_count(); ++i) {
        if (zip->entry(i).name == name) {
          EXPECT_TRUE(zip->entry(i).encrypted()) << ToUtf8(name);
        }
      }
      ZipEntryStream* stream = nullptr;
      ASSERT_EQ(zip->OpenEntry(name, password, &stream), 0u) << ToUtf8(name);
      std::string bytes(100000, '\0');
      uint32_t got = 0;
      EXPECT_EQ(stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &got), 0u);
      bytes.resize(got);
      EXPECT_EQ(zip->CloseEntry(stream), 0u) << ToUtf8(name);
      std::u16string path;
      ParseEntryName(name, &path);
      EXPECT_TRUE(bytes == dev_->ReadFile(path)) << ToUtf8(name);
    }
  }
};

TEST_F(SetPasswordTest, AScheduledRunAfterThePasswordChangedLeavesTheSetUnderItsOwnPassword) {
  Encrypt(u"first password", kProjectFlagScheduledUpdate);
  WriteData();
  ASSERT_EQ(RunAutoBackup(), 0u);
  const std::u16string set = NewestSet();
  ExpectWholeUnder(set, u"first password");

  // The stored password changes; the next scheduled run would reuse the set.
  ASSERT_TRUE(project_.set_password(u"second password"));
  const auto before = HostTree(set);
  NextMinute();
  Write(kChanged, NoiseData(3000, 999));
  EXPECT_EQ(RunAutoBackup(), err::kWrongPassword);
  EXPECT_EQ(NewestSet(), set);  // not even renamed
  EXPECT_EQ(HostTree(set), before);

  // The user, asked for the set's password, gives it: the update goes on under it.
  ScriptedPrompter user;
  user.text_answers = {{true, u"second password"}, {true, u"first password"}};
  NextMinute();
  ASSERT_EQ(RunBackup(true, u"", &user), 0u);
  EXPECT_EQ(user.text_prompts.size(), 2u);
  EXPECT_EQ(Item(kChanged)->status, err::kItemDone);
  ExpectWholeUnder(NewestSet(), u"first password");
}

TEST_F(SetPasswordTest, AnUpdateOfAnEncryptedSetKeepsItsPasswordWhenTheProjectStoppedEncrypting) {
  Encrypt(u"set password");
  WriteData();
  ASSERT_EQ(RunBackup(false), 0u);
  const std::u16string set = NewestSet();
  Decrypt();
  project_.record.flags |= kProjectFlagScheduledUpdate;
  NextMinute();
  Write(kChanged, NoiseData(3000, 999));
  const auto before = HostTree(set);

  // Neither a scheduled run nor a start without a user may write clear entries into it.
  EXPECT_EQ(RunAutoBackup(), err::kWrongPassword);
  EXPECT_EQ(RunBackup(true), err::kWrongPassword);
  EXPECT_EQ(HostTree(set), before);

  ScriptedPrompter user;
  user.text_answers = {{true, u"set password"}};
  ASSERT_EQ(RunBackup(true, u"", &user), 0u);
  EXPECT_EQ(Item(kChanged)->status, err::kItemDone);
  ExpectWholeUnder(NewestSet(), u"set password");
}

// A set without a marker accepts any password, the empty one too: the project's
// encryption alone says that a password is needed.
TEST_F(SetPasswordTest, AnEncryptingProjectAsksForANewPasswordWhereNoSetCanCheckIt) {
  struct Case {
    const char* what;
    bool update;
    bool empty_set;
  } cases[] = {{"update of a set made before encryption", true, false},
               {"new set after a set made before encryption", false, false},
               {"new set after an empty set", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string folder = Format(u"\\My Documents\\TalvoBackup\\P%d\\", static_cast<int>(&c - cases));
    MakeProject(folder, {u"\\Data\\"});
    WriteData();
    if (c.empty_set) {
      ASSERT_EQ(SaveSelection(folder, u"", kCategoryPim, {}), 0u);  // and there is no PIM volume
      EXPECT_EQ(RunBackup(false), err::kNoFilesToBackup);
      ASSERT_EQ(SaveSelection(folder, u"", kCategoryFiles, {u"\\Data\\"}), 0u);
    } else {
      ASSERT_EQ(RunBackup(false), 0u);
    }
    project_.record.flags |= kProjectFlagEncrypt;  // the password is not stored
    NextMinute();

    // Nobody to ask: nothing is written.
    const auto before = HostTree(project_.folder);
    EXPECT_EQ(RunBackup(c.update), err::kWrongPassword);
    EXPECT_EQ(HostTree(project_.folder), before);

    // The user is asked for a new password; an empty or too long one is refused, not cut.
    ScriptedPrompter user;
    const std::u16string too_long(kMaxPasswordLength + 10, u'x');
    user.text_answers = {{true, u""}, {true, too_long}, {true, u"typed password"}};
    ASSERT_EQ(RunBackup(c.update, u"", &user), 0u);
    EXPECT_EQ(user.new_password_prompts, 3);
    ASSERT_EQ(user.messages.size(), 2u);
    EXPECT_EQ(user.messages[0].text, u"Type the password please");
    EXPECT_EQ(user.messages[1].text, kPasswordTooLongText);
    // What was stored in the clear before is stored again under the password.
    ExpectWholeUnder(NewestSet(), u"typed password");
    EXPECT_EQ(SetNames().size(), c.update ? 1u : 2u);
    NextMinute();
  }
}

TEST_F(SetPasswordTest, APasswordLongerThanTheLimitIsRefusedNeverCut) {
  const std::u16string longest(kMaxPasswordLength, u'\u00e9');
  const std::u16string too_long = longest + u"x";
  EXPECT_TRUE(project_.set_password(longest));
  EXPECT_FALSE(project_.set_password(too_long));
  EXPECT_EQ(project_.password(), longest);

  // The prompt of an existing set refuses it and asks again.
  Encrypt(longest);
  WriteData();
  ASSERT_EQ(RunBackup(false), 0u);
  ExpectWholeUnder(NewestSet(), longest);
  project_.set_password(u"");
  ScriptedPrompter user;
  user.text_answers = {{true, too_long}, {true, longest}};
  NextMinute();
  ASSERT_EQ(RunBackup(true, u"", &user), 0u);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.messages[0].text, kPasswordTooLongText);

  // A stored password over the limit (a record written by hand) ends both starts plainly.
  for (size_t i = 0; i < 31; ++i) project_.record.password[i] = u'p';
  project_.record.flags |= kProjectFlagScheduledFull;
  NextMinute();
  EXPECT_EQ(RunBackup(false), kPasswordTooLong);
  EXPECT_EQ(RunAutoBackup(), kPasswordTooLong);
  EXPECT_EQ(SetNames().size(), 1u);
}

TEST_F(SetPasswordTest, ThePasswordTheCallerGivesEncryptsTheSetAndMustOpenTheSetItUpdates) {
  Encrypt(u"");
  WriteData();
  ProgressDisplay display;
  // Nobody to ask: the caller's password is the one the entries get.
  ASSERT_EQ(RunStarted(StartBackup(driver_.get(), false, u"", u"given password", nullptr), &display), 0u);
  const std::u16string set = NewestSet();
  ExpectWholeUnder(set, u"given password");

  Write(kChanged, "changed");
  const auto before = HostTree(set);
  EXPECT_EQ(StartBackup(driver_.get(), true, set, u"another password", nullptr), err::kWrongPassword);
  EXPECT_EQ(HostTree(set), before);
}

}  // namespace
}  // namespace talvo::testing
