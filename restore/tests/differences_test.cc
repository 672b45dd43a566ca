// The differences check by date and size, the selection each side makes of it, and the
// content recompare of what was compared by date.
#include "base/text.h"
#include "platform/device.h"
#include "restore/differences_operation.h"
#include "restore/tests/verify_test_support.h"
#include "restore/verify_start.h"
#include "tests/support/error_matchers.h"

namespace talvo::testing {
namespace {

// An even second, so the archive's two-second step stores it without rounding.
const FileTime kStored = CalendarTime(2026, 3, 1, 10, 0, 0);
constexpr FileTime kSecond = kFileTimeTicksPerSecond;

class DifferencesTest : public VerifyTest {
 protected:
  void Stamp(std::u16string_view path, FileTime time) {
    ASSERT_EQ(dev_->device().files().SetTimes(path, nullptr, nullptr, &time), 0u);
  }
  void Rewrite(std::u16string_view path, std::string_view bytes, FileTime time) {
    // The order matters: writing gives the file a new time, which the stamp then replaces.
    Write(path, bytes);
    Stamp(path, time);
  }

  // A backup whose files all carry kStored, then one change of each kind.
  std::u16string ChangedSince() {
    for (const char16_t* path : {u"\\Data\\a.txt", u"\\Data\\Docs\\b.txt", u"\\Data\\Docs\\c.bin",
                                 u"\\Data\\big.txt", u"\\Data\\big.bin"}) {
      // The second argument is the path's eighth character: '.' for a.txt, 'o' for both files
      // under Docs and 'i' for both big files. All five files are 3000 bytes long, so a later size
      // of 3001 stands out.
      Write(path, TextData(3000, path[7]));
      Stamp(path, kStored);
    }
    EXPECT_THAT(dev_->device().files().CreateDirectory(u"\\Data\\Empty"), testing::IsOk());
    EXPECT_EQ(RunBackup(false), 0u);
    const std::u16string set = NewestSet();
    // Other bytes of the same size, a second later: the archive's two-second step hides it.
    std::string a = dev_->ReadFile(u"\\Data\\a.txt");
    a[10] ^= 1;
    Rewrite(u"\\Data\\a.txt", a, kStored + kSecond);
    Rewrite(u"\\Data\\Docs\\b.txt", TextData(3001, 9), kStored);  // same time, other size
    // A minute is well beyond the two-second step, so this file counts as newer.
    Rewrite(u"\\Data\\big.txt", TextData(3000, 8), kStored + 60 * kSecond);
    // Only the time moves back and the bytes stay, which lets the recompare find this file equal
    // in content.
    Stamp(u"\\Data\\Docs\\c.bin", kStored - 60 * kSecond);
    Write(u"\\Data\\new.txt", "new");
    EXPECT_EQ(dev_->device().files().DeleteFile(u"\\Data\\big.bin"), 0u);
    return set;
  }

  // Leaves the check as the driver's last operation, which StartRecompare then builds on. The
  // returned list belongs to that operation.
  ItemList& Run(std::u16string_view set, bool restore_side) {
    EXPECT_EQ(Finish(StartDifferences(driver_.get(), dev_->device(), set, restore_side, u"", nullptr)), 0u);
    return Last<DifferencesOperation>().items;
  }

  // "path date content" of every item, sorted.
  static std::vector<std::string> States(const ItemList& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
      out.push_back(ToUtf8(item->path) + " " + std::to_string(item->date_state) + " " +
                    std::to_string(item->content_state));
    }
    // Sorting goes by byte value, so capitals come first and "Docs" stands before "a.txt" in the
    // expected lists.
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> Selected(const ItemList& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
      if (item->selected) out.push_back(ToUtf8(item->path));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(DifferencesTest, DatesAndSizesGiveEachItemItsState) {
  const std::u16string set = ChangedSince();
  const ItemList& items = Run(set, false);
  // The first number is the date state, the second the content state: 1 is only on the device, 2
  // different, 4 newer on the device, 8 older, 16 only in the set and 32 equal.
  EXPECT_EQ(States(items), (std::vector<std::string>{
                               "\\Data\\Docs\\b.txt 2 2",
                               "\\Data\\Docs\\c.bin 8 2",
                               "\\Data\\Empty\\ 32 32",
                               "\\Data\\a.txt 32 2",
                               "\\Data\\big.bin 16 16",
                               "\\Data\\big.txt 4 2",
                               "\\Data\\new.txt 1 1",
                           }));
  // The backup side takes what is on the device only, newer, older or different.
  EXPECT_EQ(Selected(items), (std::vector<std::string>{"\\Data\\Docs\\b.txt", "\\Data\\Docs\\c.bin",
                                                       "\\Data\\big.txt", "\\Data\\new.txt"}));
}

TEST_F(DifferencesTest, TheRestoreSideSelectsWhatTheSetHoldsDifferently) {
  const std::u16string set = ChangedSince();
  // The mirror of the backup side: big.bin, which only the set holds, comes in and new.txt drops
  // out. Newer and older files are picked alike on both sides, and a.txt on neither, as its date
  // counts as equal.
  EXPECT_EQ(Selected(Run(set, true)), (std::vector<std::string>{"\\Data\\Docs\\b.txt", "\\Data\\Docs\\c.bin",
                                                                "\\Data\\big.bin", "\\Data\\big.txt"}));
}

TEST_F(DifferencesTest, TheRecompareFindsWhatTheDateHid) {
  const std::u16string set = ChangedSince();
  // The recompare needs a finished differences check to work on, so this run comes first even
  // though its result is not used.
  Run(set, false);
  ASSERT_EQ(Finish(StartRecompare(driver_.get(), dev_->device(), nullptr)), 0u);
  const ItemList& items = Last<RecompareOperation>().items;
  // Compared with the list by date and size, only c.bin changes: its content state goes from 2 to
  // 32 while its date state stays 8.
  EXPECT_EQ(States(items), (std::vector<std::string>{
                               "\\Data\\Docs\\b.txt 2 2",
                               "\\Data\\Docs\\c.bin 8 32",  // older, but the same bytes
                               "\\Data\\Empty\\ 32 32",
                               "\\Data\\a.txt 32 2",        // equal by date, not by content
                               "\\Data\\big.bin 16 16",
                               "\\Data\\big.txt 4 2",
                               "\\Data\\new.txt 1 1",
                           }));
}

TEST_F(DifferencesTest, ARecompareWithoutADifferencesCheckIsRefused) {
  // No check has run in this fresh fixture, so the start itself returns the error and there is
  // nothing to finish.
  EXPECT_EQ(StartRecompare(driver_.get(), dev_->device(), nullptr), err::kInvalidParameter);
}

TEST(DateStateTest, TheDeviceTimeIsTakenToTheArchivesTwoSecondStep) {
  const FileTime stored = CalendarTime(2026, 3, 1, 10, 0, 0);
  // 10:00:01 on the device is taken down to 10:00:00 and so equals the stored time.
  EXPECT_EQ(DateState(stored + kSecond, 5, stored, 5), kStateEqual);
  // With equal times the sizes decide: 5 against 6 makes the item different.
  EXPECT_EQ(DateState(stored + kSecond, 5, stored, 6), kStateDifferent);
  EXPECT_EQ(DateState(stored + 2 * kSecond, 5, stored, 5), kStateNewerOnDevice);
  // 09:59:59 goes down to 09:59:58, not up to 10:00:00, so it is older.
  EXPECT_EQ(DateState(stored - kSecond, 5, stored, 5), kStateOlderOnDevice);
}

}  // namespace
}  // namespace talvo::testing
