// Removing items from a set: the cluster is rewritten without the item (or the archive
// goes when it held only the item), "project.crc" is renewed, and the set still passes
// the quick and the deep check; the removals of the file view and of a report with their
// questions; the removal of named items wherever they lie.
#include <algorithm>

#include "archive/zip_archive.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "platform/device.h"
#include "project/item_kinds.h"
#include "project/set_archives.h"
#include "project/set_checksum.h"
#include "restore/differences_operation.h"
#include "restore/integrity_operation.h"
#include "restore/set_removal.h"
#include "restore/tests/verify_test_support.h"
#include "restore/verify_operation.h"
#include "restore/verify_start.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::testing {
namespace {

// The tests make a set with BackUpSample, get item records from an operation or build them by
// hand, remove items, and then read the archives again to see what is left.
class SetRemovalTest : public VerifyTest {
 protected:
  // The set's items with their archives, as the differences check lists them.
  ItemList& DiffItems(std::u16string_view set) {
    EXPECT_EQ(Finish(StartDifferences(driver_.get(), dev_->device(), set, false, u"", nullptr)), 0u);
    // The list belongs to the operation the driver ran last. Running another one, as ExpectIntact
    // does, ends its life, so the tests call ExpectIntact after their last use of the items.
    return Last<DifferencesOperation>().items;
  }
  // The list passed in is not const, so taking the const off Find's result is allowed; the tests
  // need it to change selections and statuses.
  BackupItem* Item(ItemList& items, std::u16string_view path) { return const_cast<BackupItem*>(Find(items, path)); }

  // Collects the entry names of the set's archives. A name is a short prefix and the device path,
  // such as "FI\Data\a.txt" for a file and "FO\Data\Empty\" for a folder.
  std::vector<std::u16string> EntryNames(std::u16string_view set) {
    std::vector<std::u16string> names;
    for (const auto& [name, archive] : SetEntries(set)) names.push_back(name);
    return names;
  }
  // Asks for both checks because they look at different things: the first at the set's checksum,
  // the second at what an integrity run finds. The run ending with 0 is not enough, so AllPassed
  // is asked too.
  void ExpectIntact(std::u16string_view set) {
    EXPECT_TRUE(CheckSetChecksum(set, nullptr));
    EXPECT_EQ(Finish(StartIntegrityCheck(driver_.get(), set, u"", nullptr)), 0u);
    EXPECT_TRUE(Last<IntegrityOperation>().AllPassed());
  }
};

TEST_F(SetRemovalTest, AFileOfAClusterIsTakenOutAndTheRestStays) {
  const std::u16string set = BackUpSample();
  const std::u16string cluster = JoinPath(JoinPath(set, kClusterFolderName), u"10000000.zip");
  platform::FindData before;
  ASSERT_EQ(dev_->device().files().GetInfo(cluster, &before), 0u);
  ItemList& items = DiffItems(set);
  ASSERT_EQ(DeleteItemFromSet(*Item(items, u"\\Data\\Docs\\b.txt"), set), 0u);

  const std::vector<std::u16string> names = EntryNames(set);
  // Counting, rather than searching, also catches a neighbour that was written twice when the
  // cluster was rewritten.
  EXPECT_EQ(std::count(names.begin(), names.end(), u"FI\\Data\\Docs\\b.txt"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"FI\\Data\\a.txt"), 1);
  platform::FindData after;
  ASSERT_EQ(dev_->device().files().GetInfo(cluster, &after), 0u);
  // The rewritten cluster must keep the time of the old one, although its contents changed.
  EXPECT_EQ(after.last_write_time, before.last_write_time);
  ExpectArchivesPass(set);
}

TEST_F(SetRemovalTest, TheOnlyFileOfAnArchiveTakesTheArchiveWithIt) {
  const std::u16string set = BackUpSample();
  ItemList& items = DiffItems(set);
  const BackupItem& big = *Item(items, u"\\Data\\big.txt");
  // The case depends on big.txt having an archive to itself; if the sample changes, the test stops
  // here instead of checking something else.
  ASSERT_EQ(big.own_archive, 1u);
  const std::u16string archive = ArchivePath(big, set);
  ASSERT_EQ(DeleteItemFromSet(big, set), 0u);
  EXPECT_FALSE(dev_->Exists(archive));
  // The record in the list is untouched by the removal and still names the archive, so a second
  // call looks for a file that is gone.
  EXPECT_EQ(DeleteItemFromSet(big, set), err::kFileNotFound);
}

TEST_F(SetRemovalTest, AnArchiveThatHoldsSomethingElseIsNeverDeletedForAnItem) {
  const std::u16string set = BackUpSample();
  ItemList& items = DiffItems(set);
  // A copy, so that changing the archive number leaves the list's own record as it was.
  BackupItem stale = *Item(items, u"\\Data\\big.txt");
  const BackupItem& other = *Item(items, u"\\Data\\big.bin");
  stale.archive_id = other.archive_id;  // the record points at big.bin's archive
  // The archive exists but has no entry for big.txt. The entry name must match before anything is
  // deleted, even though the record claims an archive of its own.
  EXPECT_EQ(DeleteItemFromSet(stale, set), err::kFileNotFound);
  EXPECT_TRUE(dev_->Exists(ArchivePath(other, set)));
}

TEST_F(SetRemovalTest, ADatabaseStoredUnderItsOlderNameIsFound) {
  const std::u16string set = BackUpSample();
  const std::u16string path = JoinPath(set, u"30000000.zip");
  {
    // The block ends the archive's use before DeleteItemFromSet opens the same file.
    std::unique_ptr<ZipArchive> zip;
    ASSERT_EQ(CreateZip(path, true, &zip), 0u);
    // The second entry keeps the archive from becoming empty; otherwise the whole file would go
    // and there would be nothing left to look at.
    for (const char16_t* name : {u"DC\\x.vol\\Contacts", u"FI\\Data\\other.txt"}) {
      ZipFileInfo info;
      ZipEntryStream* stream = nullptr;
      ASSERT_EQ(zip->AddEntry(name, info, u"", 6, true, false, &stream), 0u);
      ASSERT_EQ(stream->Write("db", 2), 0u);
      ASSERT_EQ(zip->CloseEntry(stream), 0u);
    }
    ASSERT_EQ(DestroyZip(std::move(zip), false), 0u);
  }
  BackupItem database;
  database.path = u"\\x.vol\\Contacts";
  database.kind = kKindDatabase;
  // Number 3 together with own_archive 1 leads to "30000000.zip", the file written above.
  database.archive_id = 3;
  database.own_archive = 1;
  ASSERT_EQ(DeleteItemFromSet(database, set), 0u);
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(path, false, &zip), 0u);
  ASSERT_EQ(zip->entry_count(), 1u);
  // The neighbour is the one entry left, so the database was found under its "DC" name.
  EXPECT_EQ(zip->entry(0).name, u"FI\\Data\\other.txt");
}

TEST_F(SetRemovalTest, TheFileViewRemovesTheSelectedItemsAndRenewsTheChecksum) {
  const std::u16string set = BackUpSample();
  // Together with the new file this gives the list its three cases: big.bin is in the set only,
  // new.txt on the device only, and a.txt in both.
  ASSERT_EQ(dev_->device().files().DeleteFile(u"\\Data\\big.bin"), 0u);
  Write(u"\\Data\\new.txt", "new");
  ItemList& items = DiffItems(set);
  // The selection is cleared so the test doesn't depend on how the check leaves it.
  for (auto& item : items) item->selected = 0;

  // Nothing selected, then only what the set does not hold.
  ScriptedPrompter owner;
  EXPECT_EQ(DeleteSelectedFromSet(&items, set, &owner), err::kCancelledBeforeStart);
  Item(items, u"\\Data\\new.txt")->selected = 1;
  EXPECT_EQ(DeleteSelectedFromSet(&items, set, &owner), err::kCancelledBeforeStart);
  ASSERT_EQ(owner.messages.size(), 2u);
  EXPECT_EQ(owner.messages[0].text, u"Nothing selected!");
  EXPECT_EQ(owner.messages[1].text, u"Nothing to delete.\nSelected files are NOT in backup!");

  // The user says No: nothing changes.
  Item(items, u"\\Data\\a.txt")->selected = 1;
  Item(items, u"\\Data\\big.bin")->selected = 1;
  // A single answer is queued, so it serves this call; the next call gets the prompter's usual
  // answer and goes ahead.
  owner.message_answers.push_back(kIdNo);
  EXPECT_EQ(DeleteSelectedFromSet(&items, set, &owner), err::kCancelledBeforeStart);
  // The six entries are a.txt, big.txt, big.bin, b.txt, c.bin and the folder Empty.
  EXPECT_EQ(EntryNames(set).size(), 6u);

  ASSERT_EQ(DeleteSelectedFromSet(&items, set, &owner), 0u);
  EXPECT_EQ(owner.messages.back().text, u"Delete selected files from the backup set?");
  // The item only in the set leaves the list; the other is now on the device only.
  EXPECT_EQ(Find(items, u"\\Data\\big.bin"), nullptr);
  const BackupItem* a = Find(items, u"\\Data\\a.txt");
  EXPECT_EQ(a->selected, 0u);
  EXPECT_EQ(a->date_state, kStateOnlyOnDevice);
  EXPECT_EQ(a->content_state, kStateOnlyOnDevice);
  // Three items were selected, but new.txt has no entry in the set, so 6 - 2 leaves 4.
  EXPECT_EQ(EntryNames(set).size(), 4u);
  ExpectIntact(set);
}

TEST_F(SetRemovalTest, AReportItemIsRemovedAfterItsQuestion) {
  const std::u16string set = BackUpSample();
  Write(u"\\Data\\new.txt", "new");
  ASSERT_EQ(Finish(StartVerify(driver_.get(), dev_->device(), set, false, u"", nullptr)), 0u);
  ItemList& items = Last<VerifyOperation>().items;
  ScriptedPrompter owner;
  // An item that is on the device but not in the set is refused with a message.
  EXPECT_EQ(DeleteReportItemFromSet(Item(items, u"\\Data\\new.txt"), set, &owner), err::kCancelledBeforeStart);
  EXPECT_EQ(owner.messages.back().text, u"Can't delete from PDA");

  BackupItem* b = Item(items, u"\\Data\\Docs\\b.txt");
  ASSERT_EQ(DeleteReportItemFromSet(b, set, &owner), 0u);
  EXPECT_EQ(owner.messages.back().text, u"\\Data\\Docs\\b.txt\nDelete really?");
  // The item stays in the report and changes its status, unlike in the file view, where an item
  // held by the set alone leaves the list.
  EXPECT_EQ(b->status, err::kOnDeviceNotInSet);

  // A second removal of the same item fails and says why.
  b->status = err::kItemDone;
  EXPECT_EQ(DeleteReportItemFromSet(b, set, &owner), err::kFileNotFound);
  // Only the beginning is compared; the reason after the line break is left open.
  EXPECT_EQ(owner.messages.back().text.rfind(u"Delete failed:\n", 0), 0u);
  ExpectIntact(set);  // (runs another operation: the report's items are gone)
}

// The items are built from a path and a kind, with no archive number, so the removal has to find
// the entries itself.
TEST_F(SetRemovalTest, NamedItemsAreRemovedWhereverTheyLie) {
  const std::u16string set = BackUpSample();
  ItemList remove;
  remove.Add(u"\\Data\\Docs\\c.bin", kKindFile);
  remove.Add(u"\\data\\BIG.bin", kKindFile);  // names compare without regard to case
  remove.Add(u"\\Data\\absent.txt", kKindFile);
  ASSERT_EQ(RemoveItemsFromSet(set, &remove, nullptr), 0u);
  EXPECT_EQ(remove[0].work_count, 1u);
  EXPECT_EQ(remove[1].work_count, 1u);
  // work_count tells how many entries were removed for the name. A name that is not in the set
  // counts 0 and does not make the call fail.
  EXPECT_EQ(remove[2].work_count, 0u);
  // The vectors are compared in order, so the remaining entries must also keep their sequence.
  EXPECT_EQ(EntryNames(set), (std::vector<std::u16string>{u"FI\\Data\\Docs\\b.txt", u"FI\\Data\\a.txt",
                                                          u"FI\\Data\\big.txt", u"FO\\Data\\Empty\\"}));
  ExpectIntact(set);
  ExpectArchivesPass(set);
}

TEST_F(SetRemovalTest, ARemovalNeverMakesADamagedSetLookIntact) {
  const std::u16string set = BackUpSample();
  // Overwrites the first byte of the stored checksum, so the set is already damaged before the
  // removal.
  PatchFile(HostOf(JoinPath(set, u"project.crc")), 0, "\x11");
  ItemList remove;
  remove.Add(u"\\Data\\a.txt", kKindFile);
  ASSERT_EQ(RemoveItemsFromSet(set, &remove, nullptr), 0u);
  EXPECT_EQ(remove[0].work_count, 1u);
  // The removal itself succeeds, but renewing the checksum must not hide the earlier mismatch: a
  // set that failed the check before has to fail it afterwards.
  EXPECT_FALSE(CheckSetChecksum(set, nullptr));
}

}  // namespace
}  // namespace talvo::testing
