// The questions before a restore and the steps it asks of the other subsystems.
#include <string>
#include <vector>

#include "base/format.h"
#include "core/prompter.h"
#include "platform/device.h"
#include "project/item_kinds.h"
#include "project/selection.h"
#include "project/set_checksum.h"
#include "project/set_comment.h"
#include "restore/set_compatibility.h"
#include "restore/tests/restore_test_support.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::testing {
namespace {

using platform::RegRoot;

// Records what the restore asks of the other subsystems.
class RecordingServices final : public ApplicationControl,
                                public DeviceControl,
                                public MessageStoreSteps,
                                public SpecialSettings {
 public:
  ErrorCode StopApps(ProgressDisplay*) override {
    calls.push_back("StopApps");
    return err::kOk;
  }
  // The false result does not hold up the restore: the mail test expects ClearMailStore right
  // after this call.
  bool StopEmailApps() override {
    calls.push_back("StopEmailApps");
    return false;
  }
  void BroadcastSettingChange() override { calls.push_back("Broadcast"); }
  // Neither this nor ResetWithNotice is recorded, so a reset would not show up in `calls`; the
  // tests look at reset_needed instead.
  ErrorCode SoftReset() override { return err::kOk; }
  ErrorCode ResetWithNotice(Prompter*, bool) override { return err::kOk; }
  ErrorCode ClearMailStore(platform::Device&) override {
    calls.push_back("ClearMailStore");
    return err::kOk;
  }
  ErrorCode FinalizeDatabases(platform::Device&, const OidMapList&, OperationProgress*) override {
    calls.push_back("Finalize");
    return err::kOk;
  }
  void ClearCryptoUserKeys(platform::Device&) override { calls.push_back("ClearCryptoUserKeys"); }
  void ClearTodayAppearance(platform::Device& device) override {
    // The current user's root is restored after this: the probe value is still there.
    platform::RegValue v;
    const bool probe = device.registry().GetValue(RegRoot::kCurrentUser, u"Software\\Probe",
                                                                      u"X", &v) == err::kOk;
    // The recorded name tells on which side of the registry restore the call came. The probe value
    // is on the device but not in the set, so it disappears once the user's root has been
    // restored.
    calls.push_back(probe ? "ClearTodayAppearance before" : "ClearTodayAppearance after");
  }

  // One object serves as all four subsystems, so their calls land in a single list in the order
  // they happen. The bundle holds plain pointers to this object, which has to outlive the restore.
  RestoreServices Bundle() { return RestoreServices{this, this, this, this}; }
  std::vector<std::string> calls;
};

class RestoreStartTest : public RestoreTest {
 protected:
  void SetUp() override {
    RestoreTest::SetUp();
    // The selection covers one folder and the current user's root. That makes every set of this
    // fixture a partial one, on which the refusal of an exact copy below depends.
    ASSERT_EQ(SaveSelection(project_.folder, u"", kCategoryFiles | kKindRegCurrentUser, {u"\\Data\\"}), err::kOk);
    Write(u"\\Data\\a.txt", "a");
    ASSERT_EQ(RunBackup(false), err::kOk);
    set_ = NewestSet();
  }
  // Goes through the questions only and restores nothing. The password is passed in and may come
  // back changed when the owner types one.
  ErrorCode Start(Prompter* owner, std::u16string* password) {
    return StartRestore(dev_->device(), &project_, set_, owner, password);
  }
  std::u16string set_;
};

TEST_F(RestoreStartTest, TheDeviceTimeTheSetsIntegrityItsDeviceAndItsPasswordAreCheckedFirst) {
  std::u16string password;
  ScriptedPrompter no;
  // Scripted answers are used up in the order of the questions, so tests that aim at the second
  // question first have to answer the one about the time.
  no.message_answers = {kIdNo};
  EXPECT_EQ(Start(&no, &password), err::kCancelledBeforeStart);
  ASSERT_EQ(no.messages.size(), 1u);
  EXPECT_EQ(no.messages[0].text,
            u"Please make sure the device time is set up correctly:\n\n3/7/26 9:05:02 AM\n\nContinue with Restore?");
  EXPECT_EQ(no.messages[0].caption, u"Talvo Backup");

  ScriptedPrompter yes;
  // No answer is scripted here, and the start still goes on: an unscripted question does not
  // cancel.
  EXPECT_EQ(Start(&yes, &password), err::kOk);
  EXPECT_EQ(yes.messages.size(), 1u);  // nothing else to ask about a sound set of this device

  // A damaged checksum asks; No ends the start.
  const std::string crc = dev_->ReadFile(set_ + std::u16string(kSetChecksumFileName));
  dev_->WriteFile(set_ + std::u16string(kSetChecksumFileName), "\x01\x02\x03\x04");
  ScriptedPrompter integrity;
  // Yes is for the device time, No for the integrity of the set.
  integrity.message_answers = {kIdYes, kIdNo};
  EXPECT_EQ(Start(&integrity, &password), err::kCancelledBeforeStart);
  ASSERT_EQ(integrity.messages.size(), 2u);
  EXPECT_EQ(integrity.messages[1].text, kIntegrityQuestion);
  // With nobody to ask, a damaged checksum ends the start as if it had been refused. The time
  // question does not have that effect, as the start without an owner further down succeeds.
  EXPECT_EQ(Start(nullptr, &password), err::kCancelledBeforeStart);
  dev_->WriteFile(set_ + std::u16string(kSetChecksumFileName), crc);

  // A set of another maker's device asks; an old set that recorded nothing never does.
  SetComment comment;
  ASSERT_EQ(ReadSetComment(set_, &comment), err::kOk);
  // Kept so that the set can be put back as it was after the comment has been altered and emptied.
  const SetComment original = comment;
  comment.oem_info = u"Other Maker X1";
  ASSERT_EQ(SaveSetComment(set_, comment), err::kOk);
  ScriptedPrompter other;
  other.message_answers = {kIdYes, kIdCancel};
  EXPECT_EQ(Start(&other, &password), err::kCancelledBeforeStart);
  ASSERT_EQ(other.messages.size(), 2u);
  const platform::OsVersion v = dev_->device().os_version();
  // Both sides show the same system version, because only oem_info was changed; a different maker
  // alone is enough for the question.
  EXPECT_EQ(other.messages[1].text,
            Format(u"This backup was made for\n %s, Other Maker X1\nYour current device:\n %s, %s\n\nContinue?",
                   SystemVersionText(v.major, v.minor, v.build), SystemVersionText(v.major, v.minor, v.build),
                   dev_->device().oem_info()));
  EXPECT_EQ(other.messages[1].caption, kIncompatibilityCaption);
  comment = SetComment();
  ASSERT_EQ(SaveSetComment(set_, comment), err::kOk);
  EXPECT_EQ(Start(nullptr, &password), err::kOk);
  ASSERT_EQ(SaveSetComment(set_, original), err::kOk);

  // An encrypted set: the password must fit; the project's own is not used.
  project_.record.flags |= kProjectFlagEncrypt;
  project_.set_password(u"secret");
  // Time moves on before the second backup, so that NewestSet picks the encrypted set and not the
  // first one.
  NextMinute();
  ASSERT_EQ(RunBackup(false), err::kOk);
  set_ = NewestSet();
  // A password that is passed in is tried as it stands, and a wrong one is an error rather than a
  // cancelled start.
  password = u"wrong";
  EXPECT_EQ(Start(nullptr, &password), err::kWrongPassword);
  EXPECT_EQ(project_.password(), u"");
  ScriptedPrompter typed;
  // The pair is the owner's consent and the text typed. The accepted password is handed back
  // through the argument, so the caller can open the archives with it.
  typed.text_answers = {{true, u"secret"}};
  password.clear();
  EXPECT_EQ(Start(&typed, &password), err::kOk);
  EXPECT_EQ(password, u"secret");
}

TEST_F(RestoreStartTest, TheCommonQuestionDecidesAboutStoppingApplicationsAndCancelStartsNothing) {
  ScriptedPrompter cancel;
  cancel.message_answers = {kIdCancel};
  EXPECT_EQ(RunRestore(set_, {}, false, &cancel), err::kCancelledBeforeStart);
  ASSERT_EQ(cancel.messages.size(), 1u);
  EXPECT_EQ(cancel.messages[0].text, kFullRestoreQuestion);
  EXPECT_EQ(cancel.messages[0].caption, u"Restore");
  // Cancelling here comes before any operation is created. The old-format question in the restore
  // tests comes later and does leave an operation with a result.
  EXPECT_EQ(Restored(), nullptr);

  // An exact copy needs a set of the whole device.
  EXPECT_EQ(RunRestore(set_, {}, true, &cancel), err::kInvalidParameter);

  ScriptedPrompter partial;
  // No is an answer about stopping applications and not a refusal, so the restore runs and returns
  // kOk.
  partial.message_answers = {kIdNo};
  EXPECT_EQ(RunRestore(set_, {u"\\Data"}, false, &partial), err::kOk);
  EXPECT_EQ(partial.messages[0].text, kPartialRestoreQuestion);
  ScriptedPrompter nothing;
  // A pattern that names nothing leaves an empty list, which is reported in a message and then
  // treated like a cancelled start.
  EXPECT_EQ(RunRestore(set_, {u"\\Nowhere"}, false, &nothing), err::kCancelledBeforeStart);
  EXPECT_EQ(nothing.messages.back().text, u"No files to restore");
}

TEST_F(RestoreStartTest, TheStepsOfOtherSubsystemsComeAtTheirPlaces) {
  const auto probe = platform::RegStringData(u"device only");
  // Written after the backup in SetUp, so the set knows nothing of this value. Its disappearance
  // later marks the moment the root is restored.
  ASSERT_EQ(dev_->device().registry().PutValue(RegRoot::kCurrentUser, u"Software\\Probe", u"X", platform::kRegSz,
                                               probe.data(), probe.size()),
            err::kOk);
  RecordingServices services;
  ScriptedPrompter no;
  no.message_answers = {kIdNo};
  ASSERT_EQ(RunRestore(set_, {}, false, &no, services.Bundle()), err::kOk);
  // With the applications left running, nothing calls for a reset, and the broadcast closes the
  // run. The today appearance is cleared before the user's root comes back, the databases are
  // finalized before the broadcast.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"ClearTodayAppearance before", "Finalize", "Broadcast"}));
  EXPECT_EQ(StatusOf(u"\\hkey_current_user.reg"), err::kItemDone);
  platform::RegValue v;
  // The device's own value is gone, so the root has been replaced by the stored one and not merged
  // with it.
  EXPECT_EQ(dev_->device().registry().GetValue(RegRoot::kCurrentUser, u"Software\\Probe", u"X", &v),
            err::kFileNotFound);
  EXPECT_FALSE(Restored()->reset_needed);

  // Stopping applications: the device wants a reset afterwards, so nothing is broadcast.
  services.calls.clear();
  ScriptedPrompter yes;
  ASSERT_EQ(RunRestore(set_, {}, false, &yes, services.Bundle()), err::kOk);
  // "after" does not mean another order this time. The first restore already removed the probe
  // value, so the probe fails from the start.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"StopApps", "ClearTodayAppearance after", "Finalize"}));
  EXPECT_TRUE(Restored()->reset_needed);
  EXPECT_TRUE(Restored()->apps_stopped);
}

TEST_F(RestoreStartTest, MessagesAnsweredWithNoStillStopTheMailClientAndEmptyTheStore) {
  RecordingServices services;
  // A message picked by the user (the questions come before anything is read).
  ItemList items;
  // The item is put together by hand, since the set made in SetUp has no messages. The selected
  // flag is what marks it as picked.
  BackupItem* message = items.Add(u"\\Windows\\Messaging\\Inbox\\m1.txt", kKindMessageFile);
  ASSERT_NE(message, nullptr);
  message->selected = 1;
  ScriptedPrompter no;
  no.message_answers = {kIdNo};
  RestoreStart start;
  start.set_path = set_;
  start.services = services.Bundle();
  start.owner = &no;
  ProgressDisplay display;
  ASSERT_EQ(RunStarted(StartPartialRestore(driver_.get(), dev_->device(), start, std::move(items)), &display),
            err::kOk);
  // A single message file is enough for the wording that speaks of databases.
  EXPECT_EQ(no.messages[0].text, kPartialRestoreDatabaseQuestion);
  // Only the first two calls are fixed, mail client before mail store; the test leaves open what
  // follows them.
  ASSERT_GE(services.calls.size(), 2u);
  EXPECT_EQ(services.calls[0], "StopEmailApps");
  EXPECT_EQ(services.calls[1], "ClearMailStore");
  EXPECT_TRUE(Restored()->reset_needed);
  // The set has no such entry; the restore went on to it all the same.
  EXPECT_EQ(StatusOf(u"\\Windows\\Messaging\\Inbox\\m1.txt"), err::kFileNotFound);
}

}  // namespace
}  // namespace talvo::testing
