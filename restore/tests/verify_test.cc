// Verify against the device: what changed, appeared or went away since a backup is
// listed exactly, with the verdict of the report; entries the selection no longer holds,
// unimportant differences, a wrong password and a locked file; databases by content.
#include "base/text.h"
#include "platform/device.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "platform/registry/registry.h"
#include "project/item_kinds.h"
#include "project/selection.h"
#include "restore/report_labels.h"
#include "restore/report_verdict.h"
#include "restore/tests/verify_test_support.h"
#include "restore/verify_operation.h"
#include "restore/verify_start.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::testing {
namespace {

using platform::RegRoot;

// The driver owns the operation that Verify starts, so Items() reads whichever one it ran last.
// Call it after a Verify that got as far as running; when the driver's last operation is of
// another type, Last reports a test failure.
class VerifyOperationTest : public VerifyTest {
 protected:
  // Starts from the backup side (restore_side false), which is what lets a differing item get its
  // content mark. An error of the starter comes back without a run, so a test sees start errors
  // and run results through the same value. With a null owner a password that does not fit ends in
  // an error instead of a prompt.
  ErrorCode Verify(std::u16string_view set, std::u16string password = u"", Prompter* owner = nullptr) {
    return Finish(StartVerify(driver_.get(), dev_->device(), set, false, std::move(password), owner));
  }
  ItemList& Items() { return Last<VerifyOperation>().items; }
};

TEST_F(VerifyOperationTest, AnUnchangedDeviceHasNoDifference) {
  const std::u16string set = BackUpSample();
  ASSERT_EQ(Verify(set), 0u);
  EXPECT_EQ(Differences(Items()), std::vector<std::string>{});
  // Five files and the empty folder make 6. Docs holds files and is not counted as an item of its
  // own.
  EXPECT_EQ(Last<VerifyOperation>().processed, 6u);
  EXPECT_EQ(ClassifyVerifyReport(&Items()), VerifyVerdict::kNoDifference);
}

TEST_F(VerifyOperationTest, ChangedAddedAndDeletedFilesAreListedExactly) {
  const std::u16string set = BackUpSample();
  // Same size and time, other bytes: only a comparison of content sees it.
  std::string changed = dev_->ReadFile(u"\\Data\\Docs\\b.txt");
  // Flips a single bit in the middle of a 5000-byte file, so the length stays the same.
  changed[2000] ^= 0x20;
  Write(u"\\Data\\Docs\\b.txt", changed);
  // The seed of the sample's big.txt with one byte more than its 200000, so here the size differs
  // too.
  Write(u"\\Data\\big.txt", TextData(200001, 4));
  Write(u"\\Data\\new.txt", "new");
  ASSERT_EQ(dev_->device().files().DeleteFile(u"\\Data\\Docs\\c.bin"), 0u);

  ASSERT_EQ(Verify(set), 0u);
  // The list is sorted by bytes, which puts the capital D of Docs before the small b of big.txt.
  // The untouched a.txt, big.bin and Empty must not show up.
  EXPECT_EQ(Differences(Items()), (std::vector<std::string>{"\\Data\\Docs\\b.txt=!=", "\\Data\\Docs\\c.bin=NotInDevice",
                                                            "\\Data\\big.txt=!=", "\\Data\\new.txt=NotInBackup"}));
  // Verified from the backup side, the differing items are marked for a backup of them.
  EXPECT_EQ(Find(Items(), u"\\Data\\Docs\\b.txt")->content_state, kStateDifferent);
  EXPECT_EQ(ClassifyVerifyReport(&Items()), VerifyVerdict::kDifferences);
  EXPECT_EQ(VerdictMessage(VerifyVerdict::kDifferences).text, u"Differences found\n\nTap any file for the explanation.");
}

TEST_F(VerifyOperationTest, EntriesTheSelectionNoLongerHoldsAreToBeExcludedOrNotInDevice) {
  const std::u16string set = BackUpSample();
  // The selection shrinks to Docs only after the backup, so the set still holds entries for
  // everything else under \Data\. Narrowed before it, there would be nothing left to exclude.
  ASSERT_EQ(SaveSelection(project_.folder, u"", kCategoryFiles, {u"\\Data\\Docs\\"}), 0u);
  // big.bin is outside the new selection like a.txt, but it is also gone from the device. That
  // alone turns its label from ToBeExcluded into NotInDevice.
  ASSERT_EQ(dev_->device().files().DeleteFile(u"\\Data\\big.bin"), 0u);
  ASSERT_EQ(Verify(set), 0u);
  EXPECT_EQ(Differences(Items()),
            (std::vector<std::string>{"\\Data\\Empty\\=ToBeExcluded", "\\Data\\a.txt=ToBeExcluded",
                                      "\\Data\\big.bin=NotInDevice", "\\Data\\big.txt=ToBeExcluded"}));
}

TEST_F(VerifyOperationTest, DatabasesAreComparedByContentAndOneThatIsGoneIsNotInDevice) {
  using platform::Property;
  platform::ObjectStore& store = dev_->device().objects();
  // Creates a database with one record whose only property is `text`. The assertions leave just
  // the lambda when they fail, so the test itself runs on and fails at its later checks.
  const auto make = [&](std::u16string_view volume_path, std::u16string_view name, std::u16string_view text) {
    platform::MountedVolume volume(store);
    ASSERT_EQ(volume.Open(volume_path, true), 0u);
    platform::DatabaseInfo info;
    info.name = std::u16string(name);
    platform::Oid oid = 0, record = 0;
    ASSERT_EQ(store.CreateDatabase(volume.id(), info, &oid), 0u);
    std::unique_ptr<platform::OpenDatabase> db;
    ASSERT_EQ(store.Open(volume.id(), oid, u"", nullptr, true, &db), 0u);
    ASSERT_EQ(db->WriteRecord(0, {Property::String(1, text)}, &record), 0u);
  };
  // DeleteDatabase wants an identifier, so the database is first opened by name (identifier 0) to
  // learn it. The handle is released before the delete.
  const auto remove = [&](std::u16string_view volume_path, std::u16string_view name) {
    platform::MountedVolume volume(store);
    ASSERT_EQ(volume.Open(volume_path, false), 0u);
    std::unique_ptr<platform::OpenDatabase> db;
    ASSERT_EQ(store.Open(volume.id(), 0, name, nullptr, true, &db), 0u);
    const platform::Oid oid = db->oid();
    db.reset();
    ASSERT_EQ(store.DeleteDatabase(volume.id(), oid), 0u);
  };
  // Kept so that SpeedDial can be made a second time under the same clock reading.
  const FileTime made = dev_->clock()->UtcNow();
  make(store.DefaultVolumePath(), u"SpeedDial", u"Home");
  make(u"\\cemail.vol", u"pmailMsgs", u"Hello");
  make(u"\\cemail.vol", u"pmailFolders", u"Inbox");
  ASSERT_EQ(SaveSelection(project_.folder, u"", kCategoryFiles | kCategoryDatabases | kCategoryMessages,
                          {u"\\Data\\"}),
            0u);
  // The databases have to exist before this call, as it also runs the backup that stores them.
  const std::u16string set = BackUpSample();
  ASSERT_EQ(Verify(set), 0u);
  EXPECT_EQ(Differences(Items()), std::vector<std::string>{});
  // An empty difference list would also result if the message database had never been listed.
  // Finding it with the equal code proves that it was compared.
  EXPECT_EQ(Find(Items(), u"\\cemail.vol\\pmailMsgs.cedb")->status, err::kItemDone);

  // Made anew with the same records at the same time: other identifiers, the same content.
  const FileTime now = dev_->clock()->UtcNow();
  // The clock goes back only while SpeedDial is replaced. The changes to the message databases
  // below happen at the later time again.
  dev_->clock()->SetUtc(made);
  remove(store.DefaultVolumePath(), u"SpeedDial");
  make(store.DefaultVolumePath(), u"SpeedDial", u"Home");
  dev_->clock()->SetUtc(now);
  // Other content, and a database that is gone.
  remove(u"\\cemail.vol", u"pmailMsgs");
  make(u"\\cemail.vol", u"pmailMsgs", u"Hello again");
  remove(u"\\cemail.vol", u"pmailFolders");
  ASSERT_EQ(Verify(set), 0u);
  // SpeedDial is missing from the list although it was deleted and created again, so a new
  // identifier alone is no difference. pmailMsgs differs by its text, "Hello" against "Hello
  // again".
  EXPECT_EQ(Differences(Items()), (std::vector<std::string>{"\\cemail.vol\\pmailFolders.cedb=NotInDevice",
                                                            "\\cemail.vol\\pmailMsgs.cedb=!="}));
}

TEST_F(VerifyOperationTest, OnlyUnimportantDifferencesMakeTheSetNearlyIdentical) {
  // The project needs the Activesync folder beside \Data\, because the file that differs without
  // importance lies there.
  MakeProject(kProjectFolder, {u"\\Data\\", u"\\Windows\\Activesync\\"});
  ASSERT_EQ(SaveSelection(project_.folder, u"", kCategoryFiles | kKindRegCurrentUser,
                          {u"\\Data\\", u"\\Windows\\Activesync\\"}),
            0u);
  Write(u"\\Windows\\Activesync\\Scheduler.dat", "one");
  const std::u16string set = BackUpSample();
  Write(u"\\Windows\\Activesync\\Scheduler.dat", "two");
  const auto data = platform::RegStringData(u"changed");
  // Changes one value under the current user root. The root is a single item of the report, so
  // this one value makes the whole \hkey_current_user.reg differ.
  ASSERT_EQ(dev_->device().registry().PutValue(RegRoot::kCurrentUser, u"Software\\Test", u"V", platform::kRegSz,
                                               data.data(), data.size()),
            0u);
  ASSERT_EQ(Verify(set), 0u);
  // Two items differ here, yet both carry the unimportant code, so the verdict stays below
  // kDifferences.
  EXPECT_EQ(ClassifyVerifyReport(&Items()), VerifyVerdict::kNearlyIdentical);
  EXPECT_EQ(Find(Items(), u"\\Windows\\Activesync\\Scheduler.dat")->status, err::kItemDiffersUnimportant);
  EXPECT_EQ(Find(Items(), u"\\hkey_current_user.reg")->status, err::kItemDiffersUnimportant);
  // The differing registry root offers the registry differences from the backup side only.
  EXPECT_TRUE(OffersRegistryDifferences(*Find(Items(), u"\\hkey_current_user.reg"), true));
  EXPECT_FALSE(OffersRegistryDifferences(*Find(Items(), u"\\hkey_current_user.reg"), false));

  // One ordinary difference more is a difference.
  Write(u"\\Data\\a.txt", "changed");
  // The Scheduler.dat and registry differences are still there. The changed a.txt outweighs them
  // and moves the verdict from kNearlyIdentical to kDifferences.
  ASSERT_EQ(Verify(set), 0u);
  EXPECT_EQ(ClassifyVerifyReport(&Items()), VerifyVerdict::kDifferences);
}

TEST_F(VerifyOperationTest, EncryptedSetNeedsItsPassword) {
  project_.record.flags |= kProjectFlagEncrypt;
  // Flag and password must be in place before the backup, or the set would be written without
  // encryption.
  project_.set_password(u"secret");
  const std::u16string set = BackUpSample();
  // From here on the set can be opened only with what a test step passes in or types.
  // SettleSetPassword turns to the project's password just for an empty candidate, so "wrong" is
  // tried as it is.
  project_.set_password(u"");
  // Nobody to ask: the start fails with the wrong password.
  EXPECT_EQ(Verify(set, u"wrong"), err::kWrongPassword);
  // The user types the right one after a wrong one.
  ScriptedPrompter owner;
  // One scripted answer, the accepted prompt with the right text. It is used when the candidate
  // "wrong" has failed.
  owner.text_answers.push_back({true, u"secret"});
  ASSERT_EQ(Verify(set, u"wrong", &owner), 0u);
  EXPECT_EQ(Differences(Items()), std::vector<std::string>{});
}

TEST_F(VerifyOperationTest, DamagedStoredCopyAndLockedFileKeepTheirCodes) {
  const std::u16string set = BackUpSample();
  uint64_t data = 0, central = 0;
  EntryOffsets(set, u"FI\\Data\\big.bin", &data, &central);
  // Overwrites one byte 5000 bytes into the stored data of a 120000-byte file, well clear of the
  // headers, so the archive can still be listed and just this entry fails its check.
  PatchFile(ArchiveHost(set, u"FI\\Data\\big.bin"), data + 5000, "\x01");
  std::unique_ptr<platform::File> held;
  // Share mode 0 refuses any other open of a.txt while `held` lives. The handle therefore has to
  // stay in scope until Verify has returned.
  ASSERT_EQ(dev_->device().files().CreateFile(u"\\Data\\a.txt", platform::kGenericRead | platform::kGenericWrite, 0,
                                              platform::CreateDisposition::kOpenExisting, 0, &held),
            0u);
  // The run itself succeeds: a CRC error or a locked file is the result of one item and does not
  // stop the walk over the set.
  ASSERT_EQ(Verify(set), 0u);
  EXPECT_EQ(Find(Items(), u"\\Data\\big.bin")->status, err::kCrc);
  EXPECT_EQ(Find(Items(), u"\\Data\\a.txt")->status, err::kSharingViolation);
  // The item keeps the exact sharing code, while the report shows it under the broader label
  // AccessDenied.
  EXPECT_EQ(PresentItem(*Find(Items(), u"\\Data\\a.txt"), ReportKind::kVerify).label, u"AccessDenied");
}

}  // namespace
}  // namespace talvo::testing
