/*
 * Checks which backup sets are made, reused and deleted as backups follow each other. The tests
 * set the clock or pass a time, let NewBackupSet or CreateBackupSet provide a set in
 * project_.folder, and compare the names left there. A set's age is the time in its folder name,
 * so folders from MakeFolder can stand for older backups. The flags and max_sets of the project
 * record steer NewBackupSet, while DeleteOldSets takes its maximum as an argument.
 */
#include "project/set_rotation.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "project/backup_set.h"
#include "project/set_status.h"
#include "project/tests/sets_fixture.h"

namespace talvo {
namespace {

class RotationTest : public testing::SetsTest {
 protected:
  // Sorting makes the comparison independent of the listing order. For one owner it is also the
  // order of time, as names carry year, month and day from left to right; a pinned name comes
  // first, since = sorts before letters.
  std::vector<std::u16string> SetNames() {
    std::vector<BackupSet> sets;
    EXPECT_EQ(ListBackupSets(project_, &sets), 0u);
    std::vector<std::u16string> names;
    for (const BackupSet& s : sets) names.push_back(s.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  // One scheduled backup at `when`: the set it writes, with a file in it.
  NewSetChoice ScheduledBackup(FileTime when) {
    // NewBackupSet is given no time and goes by the clock, so the clock has to be set first.
    SetNow(when);
    NewSetChoice choice;
    EXPECT_EQ(NewBackupSet(&project_, 1000, u"", &choice), 0u);
    dev_->WriteFile(choice.set_path + u"10000000.zip", "x");
    return choice;
  }
};

TEST_F(RotationTest, PinnedSetSurvivesRotation) {
  // Sunday pinned, Monday, Tuesday; maximum 2; a backup on Wednesday.
  MakeFolder(u"=Device Owner 26-03-01 10-00");
  dev_->WriteFile(MakeFolder(u"Device Owner 26-03-02 10-00") + u"10000000.zip", "monday");
  MakeFolder(u"Device Owner 26-03-03 10-00");
  std::u16string wednesday;
  ASSERT_EQ(CreateBackupSet(&project_, At(2026, 3, 4, 10, 0), {}, kSetKindUser, &wednesday), 0u);
  // The pinned Sunday is neither deleted nor counted. Of the other three the newest two stay, so
  // Monday goes; counting Sunday would have cost Tuesday as well.
  ASSERT_EQ(DeleteOldSets(&project_, 2), 0u);
  EXPECT_EQ(SetNames(), (std::vector<std::u16string>{u"=Device Owner 26-03-01 10-00", u"Device Owner 26-03-03 10-00",
                                                      u"Device Owner 26-03-04 10-00"}));
}

TEST_F(RotationTest, NoMaximumKeepsEverythingAndOtherOwnersAreLeftAlone) {
  for (int day = 1; day <= 4; ++day) MakeFolder(u"Device Owner 26-03-0" + ToU16(static_cast<uint64_t>(day)) + u" 10-00");
  MakeFolder(u"Someone Else 26-01-01 10-00");
  // A maximum of 0 means no limit. With 1, below, the newest of the owner's four sets remains.
  ASSERT_EQ(DeleteOldSets(&project_, 0), 0u);
  EXPECT_EQ(SetNames().size(), 4u);
  ASSERT_EQ(DeleteOldSets(&project_, 1), 0u);
  EXPECT_EQ(SetNames(), (std::vector<std::u16string>{u"Device Owner 26-03-04 10-00"}));
  EXPECT_TRUE(dev_->Exists(project_.folder + u"Someone Else 26-01-01 10-00"));
}

TEST_F(RotationTest, RotationDeletesSetsWithReadOnlyFilesAndSubfolders) {
  const std::u16string old_set = MakeFolder(u"Device Owner 26-03-01 10-00");
  dev_->WriteFile(old_set + u"smll\\10000000.zip", "cluster");
  dev_->WriteFile(old_set + u"project.crc", "1234");
  // A read-only file cannot be deleted as it is, so the deletion has to clear the attribute as
  // well as go down into smll.
  ASSERT_EQ(dev_->device().files().SetAttributes(old_set + u"project.crc", platform::kAttrReadOnly), 0u);
  MakeFolder(u"Device Owner 26-03-02 10-00");
  ASSERT_EQ(DeleteOldSets(&project_, 1), 0u);
  EXPECT_FALSE(dev_->Exists(old_set));
}

TEST_F(RotationTest, ScheduledUpdateWithoutMaximumKeepsUpdatingTheNewest) {
  project_.record.flags = kProjectFlagScheduledUpdate;
  project_.record.max_sets = 0;
  const NewSetChoice first = ScheduledBackup(At(2026, 3, 2, 10, 0));
  EXPECT_FALSE(first.reused);
  // The newest set is taken over and its folder renamed to the new time: 26-03-02 becomes
  // 26-03-03. After three backups there is still one set.
  const NewSetChoice second = ScheduledBackup(At(2026, 3, 3, 10, 0));
  EXPECT_TRUE(second.reused);
  EXPECT_EQ(second.set_path, project_.folder + u"Device Owner 26-03-03 10-00\\");
  EXPECT_EQ(second.time, At(2026, 3, 3, 10, 0));
  ScheduledBackup(At(2026, 3, 4, 10, 0));
  EXPECT_EQ(SetNames(), (std::vector<std::u16string>{u"Device Owner 26-03-04 10-00"}));
}

TEST_F(RotationTest, ScheduledUpdateWithMaximumThreeFillsThenReusesTheOldest) {
  project_.record.flags = kProjectFlagScheduledUpdate;
  project_.record.max_sets = 3;
  EXPECT_FALSE(ScheduledBackup(At(2026, 3, 1, 10, 0)).reused);
  EXPECT_FALSE(ScheduledBackup(At(2026, 3, 2, 10, 0)).reused);
  EXPECT_FALSE(ScheduledBackup(At(2026, 3, 3, 10, 0)).reused);
  // The first three backups found room below the maximum. The fourth takes the oldest set, 1
  // March, and renames it to 4 March.
  const NewSetChoice fourth = ScheduledBackup(At(2026, 3, 4, 10, 0));
  EXPECT_TRUE(fourth.reused);
  EXPECT_EQ(SetNames(), (std::vector<std::u16string>{u"Device Owner 26-03-02 10-00", u"Device Owner 26-03-03 10-00",
                                                      u"Device Owner 26-03-04 10-00"}));
  // The reused set kept its content.
  EXPECT_EQ(dev_->ReadFile(fourth.set_path + u"10000000.zip"), "x");
}

TEST_F(RotationTest, ScheduledFullBackupAlwaysMakesANewSet) {
  project_.record.flags = kProjectFlagScheduledFull;
  project_.record.max_sets = 0;
  ScheduledBackup(At(2026, 3, 1, 10, 0));
  // The maximum is 0 here too, but with the full flag the newest set is not reused.
  EXPECT_FALSE(ScheduledBackup(At(2026, 3, 2, 10, 0)).reused);
  EXPECT_EQ(SetNames().size(), 2u);
}

TEST_F(RotationTest, ScheduledBackupInATakenMinuteMovesToTheNextOne) {
  project_.record.flags = kProjectFlagScheduledFull;
  const NewSetChoice first = ScheduledBackup(At(2026, 3, 7, 9, 5, 10));
  // Names carry no seconds, so 09-05 is taken. The set's time moves on by a whole minute and keeps
  // its seconds, 09:05:40 to 09:06:40, so name and time agree.
  const NewSetChoice second = ScheduledBackup(At(2026, 3, 7, 9, 5, 40));
  EXPECT_EQ(first.set_path, project_.folder + u"Device Owner 26-03-07 09-05\\");
  EXPECT_EQ(second.set_path, project_.folder + u"Device Owner 26-03-07 09-06\\");
  EXPECT_EQ(second.time, At(2026, 3, 7, 9, 6, 40));
  // The retries reach the current minute plus nine: 09:07 to 09:14 are left, then none.
  for (int minute = 7; minute <= 15; ++minute) {
    // Each round starts again from 09:05, so the rising minute comes from the search for a free
    // name alone. In the last round all ten names from 09-05 to 09-14 are taken.
    SetNow(At(2026, 3, 7, 9, 5, 50));
    NewSetChoice c;
    const ErrorCode e = NewBackupSet(&project_, 0, u"", &c);
    if (minute <= 14) {
      ASSERT_EQ(e, 0u) << minute;
      EXPECT_EQ(SetTimeFromName(c.set_path), At(2026, 3, 7, 9, minute));
    } else {
      EXPECT_EQ(e, err::kSetNameInUse);
    }
  }
}

TEST_F(RotationTest, DiskFullIsDecidedBeforeAnythingIsWritten) {
  dev_->AddCard(u"Small Card", 1 << 20);
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Small Card\\TalvoBackup"), 0u);
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Small Card\\TalvoBackup\\P"), 0u);
  project_.folder = u"\\Small Card\\TalvoBackup\\P\\";
  project_.record.flags = kProjectFlagScheduledFull;
  SetNow(At(2026, 3, 7, 9, 5));
  NewSetChoice choice;
  // Half the given amount has to fit: 4 MiB needs 2 MiB, more than the 1 MiB card holds. The empty
  // list shows that no folder was left behind.
  EXPECT_EQ(NewBackupSet(&project_, 4 << 20, u"", &choice), err::kDiskFull);
  EXPECT_TRUE(SetNames().empty());
  ASSERT_EQ(NewBackupSet(&project_, 1 << 20, u"", &choice), 0u);  // half of it fits
  EXPECT_EQ(SetNames().size(), 1u);
}

TEST_F(RotationTest, ProjectOnACardThatIsNotInsertedCreatesNothing) {
  dev_->AddCard(u"Storage Card");
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Storage Card\\TalvoBackup"), 0u);
  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", false), 0u);
  project_.folder = u"\\Storage Card\\TalvoBackup\\P\\";
  NewSetChoice choice;
  EXPECT_EQ(NewBackupSet(&project_, 0, u"", &choice), err::kPathNotFound);
  std::u16string path;
  EXPECT_EQ(CreateBackupSet(&project_, At(2026, 3, 7, 9, 5), {}, kSetKindUser, &path), err::kPathNotFound);
  // Creating missing parents on the way would leave a plain folder under the card's name.
  EXPECT_FALSE(dev_->Exists(u"\\Storage Card"));
  EXPECT_EQ(DeleteOldSets(&project_, 1), err::kPathNotFound);
}

}  // namespace
}  // namespace talvo
