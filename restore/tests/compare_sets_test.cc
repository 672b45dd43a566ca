// Two backup sets of one project side by side: items that differ by content, by date or
// size, and items that only one of them holds; a set compared with itself.
#include "base/text.h"
#include "platform/device.h"
#include "restore/compare_sets_operation.h"
#include "restore/report_labels.h"
#include "restore/tests/verify_test_support.h"
#include "restore/verify_start.h"

namespace talvo::testing {
namespace {

class CompareSetsTest : public VerifyTest {
 protected:
  // Expects 0 even for sets that differ: differences show in the items' states, not in the return
  // code.
  CompareSetsOperation& Compare(std::u16string_view first, std::u16string_view second) {
    EXPECT_EQ(Finish(StartCompareSets(driver_.get(), first, second, u"", nullptr)), 0u);
    return Last<CompareSetsOperation>();
  }
};

TEST_F(CompareSetsTest, ItemsThatDifferByContentDateOrSizeOrPresenceAreListed) {
  const std::u16string first = BackUpSample();
  std::string a = dev_->ReadFile(u"\\Data\\a.txt");
  // Flipping one bit keeps the length, so size cannot give this change away.
  a[100] ^= 1;
  Write(u"\\Data\\a.txt", a);                          // content, same size
  Write(u"\\Data\\Docs\\b.txt", TextData(5001, 2));    // size
  Write(u"\\Data\\Docs\\c.bin", dev_->ReadFile(u"\\Data\\Docs\\c.bin"));  // a later time only
  ASSERT_EQ(dev_->device().files().DeleteFile(u"\\Data\\big.bin"), 0u);
  Write(u"\\Data\\new.txt", "new");
  ASSERT_EQ(RunBackup(false), 0u);
  const std::u16string second = NewestSet();
  // Makes sure the second backup made a set of its own; otherwise the set would be compared with
  // itself.
  ASSERT_NE(first, second);

  CompareSetsOperation& compare = Compare(first, second);
  // c.bin is not among the differences although its time changed, because its bytes are the same.
  EXPECT_EQ(Differences(compare.items),
            (std::vector<std::string>{"\\Data\\Docs\\b.txt=!=", "\\Data\\a.txt=!=", "\\Data\\big.bin=(1)",
                                      "\\Data\\new.txt=(2)"}));
  const BackupItem* b = Find(compare.items, u"\\Data\\Docs\\b.txt");
  ASSERT_NE(compare.Second(*b), nullptr);
  // The item itself carries the first set's figures, and Second() gives those of the other set.
  EXPECT_EQ(b->info.size, 5000u);
  EXPECT_EQ(compare.Second(*b)->size, 5001u);
  const BackupItem* c = Find(compare.items, u"\\Data\\Docs\\c.bin");
  EXPECT_EQ(c->status, err::kItemDone);
  // The second set takes the device's place in the state names.
  EXPECT_EQ(c->date_state, kStateNewerOnDevice);  // the second set's copy is newer
  // A null result marks an item that the second set does not hold.
  EXPECT_EQ(compare.Second(*Find(compare.items, u"\\Data\\new.txt")), nullptr);
  EXPECT_EQ(PresentItem(*Find(compare.items, u"\\Data\\a.txt"), ReportKind::kCompareSets).explanation,
            u"The sets contain different copy of the file");
  // The six items of the first set plus new.txt; big.bin counts although the second set lacks it.
  EXPECT_EQ(compare.processed, 7u);
}

TEST_F(CompareSetsTest, ASetComparedWithItselfIsEqualThroughout) {
  const std::u16string set = BackUpSample();
  CompareSetsOperation& compare = Compare(set, set);
  EXPECT_EQ(Differences(compare.items), std::vector<std::string>{});
  EXPECT_EQ(compare.items.size(), 6u);
}

TEST_F(CompareSetsTest, ADamagedCopyInEitherSetGivesItsError) {
  const std::u16string first = BackUpSample();
  // Nothing on the device changes between the two backups, so the patch below is the only source
  // of a difference.
  ASSERT_EQ(RunBackup(false), 0u);
  const std::u16string second = NewestSet();
  uint64_t data = 0, central = 0;
  EntryOffsets(second, u"FI\\Data\\Docs\\c.bin", &data, &central);
  PatchFile(ArchiveHost(second, u"FI\\Data\\Docs\\c.bin"), data + 10, "\x77");
  CompareSetsOperation& compare = Compare(first, second);
  // The damaged entry is reported with its own read error rather than as "!=", and the other items
  // still compare equal.
  EXPECT_EQ(Differences(compare.items), (std::vector<std::string>{"\\Data\\Docs\\c.bin=DataError(CRC)"}));
}

}  // namespace
}  // namespace talvo::testing
