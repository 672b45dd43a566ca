/*
 * Tests how backup sets are named, found, created, reused and pinned, on the device that the
 * fixture provides. A set's owner and time are read from its folder name, so the tests make
 * folders with chosen names and check which of them a search returns. The fixture starts with the
 * owner "Device Owner" and an empty project folder. FindBackupSet sees folders as soon as they are
 * made, whereas GetNewestSet repeats its last answer until the memory is cleared or a set is
 * created through CreateBackupSet.
 */
#include "project/backup_set.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "project/set_status.h"
#include "project/tests/sets_fixture.h"

namespace talvo {
namespace {

using testing::SetsTest;

TEST_F(SetsTest, SetNamesAndTimes) {
  // The name holds minutes only, so the 59 seconds are dropped and not rounded up to 09-06.
  EXPECT_EQ(SetFolderName(u"Device Owner", At(2026, 3, 7, 9, 5, 59)), u"Device Owner 26-03-07 09-05");
  EXPECT_EQ(SetFolderName(u"X", At(1999, 12, 31, 23, 59)), u"X 99-12-31 23-59");
  EXPECT_EQ(SetTimeFromName(u"Device Owner 26-03-07 09-05"), At(2026, 3, 7, 9, 5));
  // A parent path in front and trailing backslashes behind, even doubled ones, do not disturb the
  // reading of the time.
  EXPECT_EQ(SetTimeFromName(u"\\P\\Device Owner 26-03-07 09-05\\\\"), At(2026, 3, 7, 9, 5));
  EXPECT_EQ(SetTimeFromName(u"26-03-07 09-05"), At(2026, 3, 7, 9, 5));
  // The two-digit year turns over at 80: 80 is read as 1980, while 79 is read as 2079.
  EXPECT_EQ(SetTimeFromName(u"X 80-01-01 00-00"), At(1980, 1, 1, 0, 0));
  EXPECT_EQ(SetTimeFromName(u"X 79-12-31 23-59"), At(2079, 12, 31, 23, 59));
  // The 99/00 order: 1999 before 2000.
  EXPECT_LT(SetTimeFromName(u"Device Owner 99-12-31 23-59"), SetTimeFromName(u"Device Owner 00-01-01 00-00"));
  // A malformed time gives 0, and so does a well-formed one that does not exist, such as 30
  // February, month 13, hour 24 or minute 60.
  for (const char16_t* bad : {u"Device Owner old", u"6-03-07 09-05", u"X 26-02-30 09-05", u"X 26-13-01 09-05",
                              u"X 26-03-07 24-00", u"X 26-03-07 09-60", u"X 26-03-0a 09-05", u""}) {
    EXPECT_EQ(SetTimeFromName(bad), 0u) << ToUtf8(bad);
  }
  EXPECT_EQ(SetTimeFromName(u"X 28-02-29 12-00"), At(2028, 2, 29, 12, 0));
  EXPECT_TRUE(IsSetFolderName(u"device owner 26-03-07 09-05", u"Device Owner"));
  EXPECT_FALSE(IsSetFolderName(u"Device Owner old", u"Device Owner"));
  // The pin mark comes before the owner, so the prefix comparison fails, and that keeps pinned
  // sets out of the search.
  EXPECT_FALSE(IsSetFolderName(u"=Device Owner 26-03-07 09-05", u"Device Owner"));
  EXPECT_TRUE(IsPinnedSetName(u"\\P\\=Device Owner 26-03-07 09-05\\"));
  EXPECT_FALSE(IsPinnedSetName(u"\\P\\Device Owner 26-03-07 09-05\\"));
}

TEST_F(SetsTest, OwnerPrefixIsMadeSafe) {
  // Leading spaces are dropped and the slash, which cannot stand in a folder name, becomes an
  // underscore. An empty owner gives "X", so a set name has a prefix even then.
  SetOwner(u"  A/B");
  EXPECT_EQ(SetOwnerPrefix(), u"A_B");
  SetOwner(u"");
  EXPECT_EQ(SetOwnerPrefix(), u"X");
}

TEST_F(SetsTest, FindsNewestAndOldestAndCounts) {
  std::u16string path;
  // Starts at 99 to show that a search without a result still writes the count.
  uint32_t count = 99;
  EXPECT_EQ(FindBackupSet(project_, true, &path, &count), err::kNoSuchFileOrDirectory);
  EXPECT_EQ(count, 0u);
  MakeFolder(u"Device Owner 00-01-01 00-00");
  MakeFolder(u"Device Owner 99-12-31 23-59");
  MakeFolder(u"Device Owner old");
  MakeFolder(u"=Device Owner 26-01-01 00-00");  // pinned: never found
  MakeFolder(u"Someone Else 26-01-01 00-00");
  dev_->WriteFile(project_.folder + u"Device Owner 26-01-01 00-00", "a file, not a set");
  // Only the first two folders count. The newest is the one of 2000, although "99" sorts after
  // "00" as text, so the comparison must use the times.
  ASSERT_EQ(FindBackupSet(project_, true, &path, &count), 0u);
  EXPECT_EQ(path, project_.folder + u"Device Owner 00-01-01 00-00\\");
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(FindBackupSet(project_, false, &path, &count), 0u);
  EXPECT_EQ(path, project_.folder + u"Device Owner 99-12-31 23-59\\");
}

TEST_F(SetsTest, EqualTimesKeepFirstForNewestAndLastForOldest) {
  // Two names with one time: the owner prefix differs only in case.
  MakeFolder(u"Device Owner 26-03-07 09-05");
  // The second space keeps the names different even where case is ignored; without it both calls
  // would name the same folder.
  MakeFolder(u"DEVICE OWNER  26-03-07 09-05");
  std::u16string newest, oldest;
  uint32_t count = 0;
  ASSERT_EQ(FindBackupSet(project_, true, &newest, &count), 0u);
  ASSERT_EQ(FindBackupSet(project_, false, &oldest, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_NE(newest, oldest);
  EXPECT_EQ(newest, project_.folder + u"DEVICE OWNER  26-03-07 09-05\\");  // listed first
  EXPECT_EQ(oldest, project_.folder + u"Device Owner 26-03-07 09-05\\");
}

TEST_F(SetsTest, MissingProjectFolderIsAnError) {
  project_.folder = u"\\My Documents\\TalvoBackup\\Gone\\";
  std::u16string path;
  uint32_t count = 0;
  // A missing project folder has its own error, so a caller can tell it from a folder that holds
  // no set of this owner.
  EXPECT_EQ(FindBackupSet(project_, true, &path, &count), err::kPathNotFound);
}

TEST_F(SetsTest, OwnerNameChangeHidesSetsUntilChangedBack) {
  SetNow(At(2026, 3, 2, 10, 0));
  std::u16string first;
  ASSERT_EQ(CreateBackupSet(&project_, At(2026, 3, 2, 10, 0), {}, kSetKindUser, &first), 0u);
  SetOwner(u"New Owner");
  std::u16string newest;
  // The set just created must not be returned under the new owner, whether from the folder or from
  // a remembered answer.
  EXPECT_EQ(GetNewestSet(&project_, &newest), err::kNoSuchFileOrDirectory);
  std::u16string second;
  ASSERT_EQ(CreateBackupSet(&project_, At(2026, 3, 3, 10, 0), {}, kSetKindUser, &second), 0u);
  EXPECT_EQ(second, project_.folder + u"New Owner 26-03-03 10-00\\");
  uint32_t count = 0;
  ASSERT_EQ(FindBackupSet(project_, true, &newest, &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(newest, second);
  SetOwner(u"Device Owner");
  ASSERT_EQ(FindBackupSet(project_, true, &newest, &count), 0u);
  // The folder now holds two sets, but each owner's search counts only the one with its own
  // prefix.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(newest, first);
}

TEST_F(SetsTest, NewestSetIsRememberedUntilCleared) {
  std::u16string path;
  EXPECT_EQ(GetNewestSet(&project_, &path), err::kNoSuchFileOrDirectory);
  MakeFolder(u"Device Owner 26-03-07 09-05");
  // The search that found nothing is remembered too.
  EXPECT_EQ(GetNewestSet(&project_, &path), err::kNoSuchFileOrDirectory);
  ClearNewestSetCache(&project_);
  ASSERT_EQ(GetNewestSet(&project_, &path), 0u);
  EXPECT_EQ(path, project_.folder + u"Device Owner 26-03-07 09-05\\");
  // A folder made directly, without CreateBackupSet, goes unnoticed: the set of 7 March is still
  // the answer although one of 8 March exists.
  MakeFolder(u"Device Owner 26-03-08 09-05");
  ASSERT_EQ(GetNewestSet(&project_, &path), 0u);
  EXPECT_EQ(path, project_.folder + u"Device Owner 26-03-07 09-05\\");
}

TEST_F(SetsTest, CreatingASetMarksABackupInProgress) {
  std::u16string path;
  ASSERT_EQ(CreateBackupSet(&project_, At(2026, 3, 7, 9, 5, 2), {}, kSetKindScheduled, &path), 0u);
  EXPECT_EQ(path, project_.folder + u"Device Owner 26-03-07 09-05\\");
  // Kind 1 and the running status in little-endian order. The length 8 must be given, because the
  // text would otherwise end at its first zero byte.
  EXPECT_EQ(dev_->ReadFile(path + u"project.error"), std::string("\1\0\0\0\xFF\xFF\xFF\xFF", 8));
  // A second backup in the same minute finds the name taken.
  std::u16string again;
  EXPECT_EQ(CreateBackupSet(&project_, At(2026, 3, 7, 9, 5, 40), {}, kSetKindUser, &again), err::kSetNameInUse);
  // The cache of the newest set does not hide the new set.
  std::u16string newest;
  ASSERT_EQ(GetNewestSet(&project_, &newest), 0u);
  EXPECT_EQ(newest, path);
}

TEST_F(SetsTest, ReusingASetRenamesItToTheNewTime) {
  const std::u16string old_set = MakeFolder(u"Device Owner 26-03-01 08-00");
  dev_->WriteFile(old_set + u"10000000.zip", "data");
  std::u16string path;
  // Passing an old set makes the call rename that folder, so its archives go along and the old
  // name disappears.
  ASSERT_EQ(CreateBackupSet(&project_, At(2026, 3, 7, 9, 5), old_set, kSetKindUser, &path), 0u);
  EXPECT_EQ(path, project_.folder + u"Device Owner 26-03-07 09-05\\");
  EXPECT_EQ(dev_->ReadFile(path + u"10000000.zip"), "data");
  EXPECT_FALSE(dev_->Exists(old_set));
  // Within the same minute the set keeps its name.
  std::u16string same;
  ASSERT_EQ(CreateBackupSet(&project_, At(2026, 3, 7, 9, 5, 30), path, kSetKindUser, &same), 0u);
  EXPECT_EQ(same, path);
  // Another set of the new name blocks the rename.
  const std::u16string other = MakeFolder(u"Device Owner 26-03-08 07-00");
  MakeFolder(u"Device Owner 26-03-09 07-00");
  // The refused rename must leave the old set under its own name, or its backups would be lost to
  // the project.
  EXPECT_EQ(CreateBackupSet(&project_, At(2026, 3, 9, 7, 0), other, kSetKindUser, &same), err::kSetNameInUse);
  EXPECT_TRUE(dev_->Exists(other));
}

TEST_F(SetsTest, PinnedSetsAreListedButNotFound) {
  const std::u16string set = MakeFolder(u"Device Owner 26-03-07 09-05");
  std::u16string pinned;
  ASSERT_EQ(PinSet(set, true, &pinned), 0u);
  EXPECT_EQ(pinned, project_.folder + u"=Device Owner 26-03-07 09-05\\");
  EXPECT_TRUE(dev_->Exists(pinned));
  std::u16string path;
  uint32_t count = 9;
  EXPECT_EQ(FindBackupSet(project_, true, &path, &count), err::kNoSuchFileOrDirectory);
  std::vector<BackupSet> sets;
  // The listing reports the pinned set that the search just passed over, with the time read from
  // behind the mark.
  ASSERT_EQ(ListBackupSets(project_, &sets), 0u);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_TRUE(sets[0].pinned);
  EXPECT_EQ(sets[0].time, At(2026, 3, 7, 9, 5));
  std::u16string again;
  ASSERT_EQ(PinSet(pinned, true, &again), 0u);  // already pinned: nothing happens
  EXPECT_EQ(again, pinned);
  std::u16string unpinned;
  ASSERT_EQ(PinSet(pinned, false, &unpinned), 0u);
  EXPECT_EQ(unpinned, set);
  ASSERT_EQ(FindBackupSet(project_, true, &path, &count), 0u);
  EXPECT_EQ(path, set);
}

TEST_F(SetsTest, UnpinningOntoAnExistingSetFails) {
  const std::u16string pinned = MakeFolder(u"=Device Owner 26-03-07 09-05");
  MakeFolder(u"Device Owner 26-03-07 09-05");
  std::u16string out;
  // Unpinning takes off the mark by renaming, so a set that already has the plain name blocks it
  // and the pinned folder stays. The code differs from the one CreateBackupSet gives for a taken
  // name.
  EXPECT_EQ(PinSet(pinned, false, &out), err::kAlreadyExists);
  EXPECT_TRUE(dev_->Exists(pinned));
}

}  // namespace
}  // namespace talvo
