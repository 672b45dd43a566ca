// A first backup and the updates after it, on a real device: what lands in which
// archive, that every archive is read back by unzip and 7-Zip with the device's bytes,
// that the set's checksum and status files are right, and what an update keeps.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "archive/memory_stream.h"
#include "base/format.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/registry_key.h"
#include "engine/backup_summary.h"
#include "engine/tests/engine_test_support.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/registry_items.h"
#include "project/selection.h"
#include "project/set_archives.h"
#include "project/set_checksum.h"
#include "project/set_status.h"
#include "sysdata/capture_stream.h"
#include "sysdata/registry_capture.h"
#include "tests/support/run_tool.h"

namespace talvo::testing {
namespace {

// Runs backups on a test device and checks what they leave, both in the item list of the last run
// and in the archives on disk. A test writes files or registry values, calls RunBackup(false) for
// a new set or RunBackup(true) to update the existing one, then compares items, entries and the
// set's checksum. Set names are only as fine as the minute, so NextMinute has to come between two
// runs that should both succeed. An update renames its set, so the path must be fetched again with
// NewestSet before the set is read.
class BackupTest : public EngineTest {
 protected:
  // 100 files of 2000 bytes that do not deflate (four clusters), a file of exactly 45000 bytes, one of
  // 45001, a noise file and a photo (stored, not deflated), an empty folder.
  void WriteSample() {
    // The index doubles as the seed, so each note has bytes of its own and an entry extracted
    // under the wrong name would not match.
    for (int i = 0; i < 100; ++i) Write(Format(u"\\Data\\Docs\\note%02d.txt", i), NoiseData(2000, i));
    Write(u"\\Data\\edge45000.txt", TextData(45000, 100));
    Write(u"\\Data\\edge45001.txt", TextData(45001, 101));
    Write(u"\\Data\\noise.bin", NoiseData(300000, 102));
    Write(u"\\Data\\Photos\\beach.jpg", NoiseData(120000, 103));
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Data\\Empty"), 0u);
  }

  // Every entry of the set has the device's bytes (files) or exists (folders).
  void ExpectEntriesMatchDevice(std::u16string_view set, const std::string& password = "") {
    // The walk starts from the entries, not from the device, so it cannot notice a file that was
    // never stored; tests that need this also check the number of entries or items.
    for (const auto& [name, archive] : SetEntries(set)) {
      std::u16string path;
      const uint32_t kind = ParseEntryName(name, &path);
      if (KindCategory(kind) == kKindFile) {
        EXPECT_EQ(Extract(archive, name, password), dev_->ReadFile(path)) << ToUtf8(name);
      } else if (KindCategory(kind) == kKindFolder) {
        // A folder's path ends in a backslash, which is cut off before the lookup. Kinds other
        // than file and folder pass through here unchecked.
        EXPECT_TRUE(dev_->Exists(path.substr(0, path.size() - 1))) << ToUtf8(name);
      }
    }
  }

  // Path of the set a test is working on. It goes stale with each successful update, because the
  // folder is renamed.
  std::u16string set_;
};

// Also pins the numbering that the update tests rely on: clusters and large archives are counted
// separately, each from 1 without gaps.
TEST_F(BackupTest, FirstBackupPacksSmallFilesIntoClustersAndGivesLargeOnesTheirOwn) {
  WriteSample();
  ASSERT_EQ(RunBackup(false), 0u);
  set_ = NewestSet();
  ASSERT_FALSE(set_.empty());

  const std::vector<std::u16string> clusters = Clusters(set_);
  ASSERT_GE(clusters.size(), 3u);
  std::set<std::u16string> expected_clusters;
  // The expected names are built from the number of clusters found, so the test accepts any count
  // from three up but no gap: with four clusters, exactly the names for 1 to 4.
  for (uint32_t n = 1; n <= clusters.size(); ++n) expected_clusters.insert(ArchiveName(n));
  EXPECT_EQ(std::set<std::u16string>(clusters.begin(), clusters.end()), expected_clusters);
  // Three files exceed 45000 bytes: edge45001.txt, noise.bin and beach.jpg.
  EXPECT_EQ(LargeArchives(set_), (std::vector<std::u16string>{u"10000000.zip", u"20000000.zip", u"30000000.zip"}));

  // Exactly 45000 bytes is small; one byte more gets an archive of its own.
  EXPECT_EQ(Item(u"\\Data\\edge45000.txt")->own_archive, 0u);
  EXPECT_EQ(Item(u"\\Data\\edge45001.txt")->own_archive, 1u);
  for (const auto& item : backup().items) EXPECT_EQ(item->status, err::kItemDone) << ToUtf8(item->path);

  ExpectArchivesPass(set_);
  ExpectEntriesMatchDevice(set_);
  // The photo is stored as it is; text is deflated.
  const std::string listing = [&] {
    // The verbose listing of unzip has a column for the compression method, which reads "Stored"
    // for an entry kept without compression.
    std::string out;
    RunTool({"unzip", "-v", Host(ArchivePath(*Item(u"\\Data\\Photos\\beach.jpg"), set_))}, &out);
    return out;
  }();
  EXPECT_NE(listing.find("Stored"), std::string::npos) << listing;

  // 100 notes, two edge files, noise, photo, the empty folder.
  EXPECT_EQ(backup().files_stored, 105u);
  EXPECT_EQ(SetEntries(set_).size(), 105u);
  EXPECT_TRUE(CheckSetChecksum(set_, nullptr));
  // Starts at 1 so that a read that returns success without setting the value would show.
  uint32_t status = 1;
  EXPECT_EQ(ReadSetStatus(set_, &status), 0u);
  EXPECT_EQ(status, 0u);
  // Success is recorded as an empty file, which ReadSetStatus reports as 0; the file still has to
  // exist.
  EXPECT_EQ(dev_->ReadFile(JoinPath(set_, kSetStatusFileName)), "");
  EXPECT_TRUE(dev_->Exists(JoinPath(set_, u"project.comment")));
  EXPECT_FALSE(dev_->Exists(JoinPath(set_, u"project.tbenc")));
  // No clusters fill beyond the limit by more than one entry's overhead.
  for (const auto& name : clusters) {
    platform::FindData info;
    ASSERT_EQ(dev_->device().files().GetInfo(JoinPath(JoinPath(set_, u"smll"), name), &info), 0u);
    // The bound is the cluster limit plus the largest file that still counts as small: 65000 +
    // 45000 = 110000 bytes.
    EXPECT_LT(info.size, 65000u + 45000u) << ToUtf8(name);
  }
}

TEST_F(BackupTest, HostLinksAreNeverFollowedAndNamesThatAreNotUtf8BecomeItemsWithAnError) {
  Write(u"\\Data\\a.txt", "a");
  Write(u"\\Data\\Odd\\b.txt", "b");
  Write(u"\\Other\\c.txt", "c");
  namespace fs = std::filesystem;
  // Three kinds of link: "loop" leads back to its own parent and would make a walk that follows it
  // endless, "alias" leads out of the selected folder, and "b-link.txt" points to a single file.
  fs::create_directory_symlink("..", Host(u"\\Data\\Odd") + "/loop");
  fs::create_directory_symlink(Host(u"\\Other"), Host(u"\\Data\\Odd") + "/alias");
  fs::create_symlink("b.txt", Host(u"\\Data\\Odd") + "/b-link.txt");
  { std::ofstream(Host(u"\\Data") + "/caf\xe9.txt") << "latin-1"; }

  ASSERT_EQ(RunBackup(false), 0u);  // the item that cannot be read fails alone
  std::vector<std::string> paths;
  for (const auto& item : backup().items) paths.push_back(ToUtf8(item->path));
  for (const std::string& p : paths) {
    EXPECT_EQ(p.find("loop"), std::string::npos) << p;
    EXPECT_EQ(p.find("alias"), std::string::npos) << p;
    EXPECT_EQ(p.find("link"), std::string::npos) << p;
  }
  ASSERT_NE(Item(u"\\Data\\Odd\\b.txt"), nullptr);
  EXPECT_EQ(Item(u"\\Data\\Odd\\b.txt")->status, err::kItemDone);
  // The lone byte 0xE9 is not valid UTF-8, so the item's path carries U+FFFD in its place. No host
  // file has that name, hence kFileNotFound as its status.
  const BackupItem* odd = Item(u"\\Data\\caf\uFFFD.txt");
  ASSERT_NE(odd, nullptr) << ::testing::PrintToString(paths);
  EXPECT_EQ(odd->status, err::kFileNotFound);
  // c.txt lies outside \Data, so an entry with its name could only have come in through the alias
  // link.
  for (const auto& [name, archive] : SetEntries(NewestSet())) {
    EXPECT_EQ(name.find(u"c.txt"), std::u16string::npos) << ToUtf8(name);
  }
}

// Compares each stored capture with one taken afresh after the backup. This works only while
// nothing writes to the registry in between.
TEST_F(BackupTest, RegistryRootsAreStoredAsCaptures) {
  RegistryKey key(u"Software\\Test", platform::RegRoot::kLocalMachine);
  ASSERT_TRUE(key.open(u"", true));
  ASSERT_TRUE(key.setString(u"Name", u"value"));
  RegistryKey user(u"ControlPanel\\Owner", platform::RegRoot::kCurrentUser);
  ASSERT_TRUE(user.open(u"", true));
  ASSERT_TRUE(user.setString(u"Owner", u"Ann Example"));
  Write(u"\\Data\\a.txt", "a");
  ASSERT_EQ(SaveSelection(project_.folder, u"", kCategoryRegistry | kCategoryFiles, {u"\\Data\\"}), 0u);

  ASSERT_EQ(RunBackup(false), 0u);
  set_ = NewestSet();
  // The owner value written above becomes the start of the set's name.
  EXPECT_TRUE(StartsWithNoCase(SetNameOfPath(set_), u"Ann Example "));
  ExpectArchivesPass(set_);
  int captures = 0;
  for (const auto& [name, archive] : SetEntries(set_)) {
    std::u16string path;
    const uint32_t kind = ParseEntryName(name, &path);
    // File entries are skipped, so only registry captures are counted.
    if ((kind & kCategoryRegistry) == 0) continue;
    ++captures;
    const platform::RegRoot root = RegistryRootForKind(kind)->root;
    MemoryStream fresh;
    ByteStreamCaptureWriter writer(&fresh);
    ASSERT_EQ(CaptureRegistryRoot(root, &writer, nullptr), 0u);
    EXPECT_EQ(Extract(archive, name), std::string(fresh.view())) << ToUtf8(name);
  }
  // All four roots are stored, though the test wrote to just two. The count also keeps the loop
  // from passing without having compared anything.
  EXPECT_EQ(captures, 4);
  EXPECT_TRUE(CheckSetChecksum(set_, nullptr));
}

TEST_F(BackupTest, UpdateWithoutChangesStoresNothingAndReportsUpToDate) {
  WriteSample();
  ASSERT_EQ(RunBackup(false), 0u);
  set_ = NewestSet();
  const auto before = HostTree(set_);
  NextMinute();
  ASSERT_EQ(RunBackup(true), 0u);
  const std::u16string updated = NewestSet();
  EXPECT_NE(updated, set_);  // renamed to the time of the update
  // The update works on the set in place; it does not add a second one.
  EXPECT_EQ(SetNames().size(), 1u);
  EXPECT_EQ(backup().files_stored, 0u);
  for (const auto& item : backup().items) EXPECT_EQ(item->status, err::kItemUnchanged) << ToUtf8(item->path);
  // The archives are untouched, byte for byte; only the descriptive files are rewritten.
  auto after = HostTree(updated);
  // Takes the tree by value, so the caller's copy keeps its other files. Each element is a path
  // relative to the set and the file's bytes.
  auto archives_only = [](std::vector<std::pair<std::string, std::string>> tree) {
    std::erase_if(tree, [](const auto& f) { return f.first.find(".zip") == std::string::npos; });
    return tree;
  };
  EXPECT_EQ(archives_only(after), archives_only(before));
  EXPECT_TRUE(CheckSetChecksum(updated, nullptr));
  const std::u16string summary = BackupSummary(backup().items, backup().duration, false);
  EXPECT_NE(summary.find(u"Backup set is up-to-date"), std::u16string::npos);
  EXPECT_EQ(summary.find(u"Successful:"), std::u16string::npos);
}

// A cluster is replaced as a whole: one changed or deleted member makes the update write the
// remaining members into new clusters, while the other archives keep their bytes.
TEST_F(BackupTest, UpdateRebuildsOnlyTheClusterOfAChangedOrDeletedFile) {
  WriteSample();
  ASSERT_EQ(RunBackup(false), 0u);
  set_ = NewestSet();
  const BackupItem* changed = Item(u"\\Data\\Docs\\note05.txt");
  const BackupItem* deleted = Item(u"\\Data\\Docs\\note70.txt");
  // The numbers are copied out now because the update brings a new item list, in which note70.txt
  // no longer appears.
  const uint32_t changed_cluster = changed->archive_id;
  const uint32_t deleted_cluster = deleted->archive_id;
  // The rest of the test needs two separate clusters; the notes are picked far apart for that.
  ASSERT_NE(changed_cluster, deleted_cluster);
  uint32_t in_both = 0;
  for (const auto& item : backup().items) {
    // own_archive has to be checked as well, since the two number ranges overlap: large archive 1
    // and cluster 1 both have archive_id 1.
    in_both += item->own_archive == 0 && (item->archive_id == changed_cluster || item->archive_id == deleted_cluster);
  }
  // The count equals the highest number only because a first backup numbers its clusters from 1
  // without gaps.
  const uint32_t highest = static_cast<uint32_t>(Clusters(set_).size());
  const auto before = HostTree(set_);

  NextMinute();
  Write(u"\\Data\\Docs\\note05.txt", TextData(2999, 555));
  ASSERT_EQ(dev_->device().files().DeleteFile(u"\\Data\\Docs\\note70.txt"), 0u);
  ASSERT_EQ(RunBackup(true), 0u);
  set_ = NewestSet();

  // The two clusters are gone and their items are in new clusters after the highest one.
  std::set<std::u16string> clusters;
  for (const auto& n : Clusters(set_)) clusters.insert(n);
  EXPECT_FALSE(clusters.count(ArchiveName(changed_cluster)));
  EXPECT_FALSE(clusters.count(ArchiveName(deleted_cluster)));
  EXPECT_TRUE(clusters.count(ArchiveName(highest + 1)));
  // Every other cluster and every large archive is as it was.
  const auto after = HostTree(set_);
  for (const auto& [name, bytes] : before) {
    if (name.find(".zip") == std::string::npos) continue;
    // The "smll/" prefix limits the exception to clusters; a large archive with the same number
    // still has to be unchanged.
    if (name == "smll/" + ToUtf8(ArchiveName(changed_cluster)) || name == "smll/" + ToUtf8(ArchiveName(deleted_cluster))) {
      continue;
    }
    auto it = std::find_if(after.begin(), after.end(), [&](const auto& f) { return f.first == name; });
    ASSERT_NE(it, after.end()) << name;
    EXPECT_EQ(it->second, bytes) << name;
  }
  EXPECT_EQ(Item(u"\\Data\\Docs\\note05.txt")->status, err::kItemDone);
  EXPECT_EQ(Item(u"\\Data\\Docs\\note70.txt"), nullptr);
  // Only the items of the two rebuilt clusters were written again.
  uint32_t stored = 0;
  for (const auto& item : backup().items) stored += item->status == err::kItemDone ? 1 : 0;
  EXPECT_EQ(backup().files_stored, stored);
  // Less one for the deleted note70.txt. The changed note05.txt still counts, as it is stored
  // again.
  EXPECT_EQ(stored, in_both - 1);
  ExpectArchivesPass(set_);
  ExpectEntriesMatchDevice(set_);
  EXPECT_TRUE(CheckSetChecksum(set_, nullptr));
  const auto entries = SetEntries(set_);
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const auto& e) { return e.first == u"FI\\Data\\Docs\\note70.txt"; }),
            0);
}

TEST_F(BackupTest, ALargeFileThatChangedGetsANewArchive) {
  WriteSample();
  ASSERT_EQ(RunBackup(false), 0u);
  set_ = NewestSet();
  const uint32_t old_number = Item(u"\\Data\\noise.bin")->archive_id;
  NextMinute();
  Write(u"\\Data\\noise.bin", NoiseData(250000, 999));
  ASSERT_EQ(RunBackup(true), 0u);
  set_ = NewestSet();
  const BackupItem* noise = Item(u"\\Data\\noise.bin");
  EXPECT_EQ(noise->status, err::kItemDone);
  EXPECT_EQ(noise->archive_id, 4u);  // after the highest of the three
  const auto large = LargeArchives(set_);
  EXPECT_EQ(std::count(large.begin(), large.end(), ArchiveName(old_number)), 0);
  // Two archives kept and one new; the old one of noise.bin is gone.
  EXPECT_EQ(large.size(), 3u);
  EXPECT_EQ(backup().files_stored, 1u);
  ExpectEntriesMatchDevice(set_);
  EXPECT_TRUE(CheckSetChecksum(set_, nullptr));
}

// The file itself has not changed, so only the missing archive can make the update store it again.
TEST_F(BackupTest, ALargeArchiveDeletedByHandIsStoredAgainUnderANewNumber) {
  WriteSample();
  ASSERT_EQ(RunBackup(false), 0u);
  set_ = NewestSet();
  const BackupItem* edge = Item(u"\\Data\\edge45001.txt");
  ASSERT_EQ(edge->archive_id, 1u);
  ASSERT_EQ(dev_->device().files().DeleteFile(ArchivePath(*edge, set_)), 0u);
  NextMinute();
  ASSERT_EQ(RunBackup(true), 0u);
  set_ = NewestSet();
  // Number 1 is free again but is not reused; numbering goes on after 3, the highest one left.
  EXPECT_EQ(Item(u"\\Data\\edge45001.txt")->archive_id, 4u);
  EXPECT_EQ(backup().files_stored, 1u);
  EXPECT_TRUE(CheckSetChecksum(set_, nullptr));
}

TEST_F(BackupTest, TimeComparisonAllowsTheTwoSecondStepAndContentUpdateLooksAtBytes) {
  Write(u"\\Data\\same.txt", TextData(1000, 1));
  ASSERT_EQ(RunBackup(false), 0u);
  // Saved again one second later, same bytes: the stored even second still counts.
  NextMinute();
  platform::FindData info;
  ASSERT_EQ(dev_->device().files().GetInfo(u"\\Data\\same.txt", &info), 0u);
  // Zip entries keep times in steps of two seconds, so a file time one second past the stored one
  // must not count as a change.
  const FileTime plus_one = info.last_write_time + kFileTimeTicksPerSecond;
  ASSERT_EQ(dev_->device().files().SetTimes(u"\\Data\\same.txt", nullptr, nullptr, &plus_one), 0u);
  ASSERT_EQ(RunBackup(true), 0u);
  EXPECT_EQ(Item(u"\\Data\\same.txt")->status, err::kItemUnchanged);

  // Saved again later with the same bytes: stored again by time...
  NextMinute();
  Write(u"\\Data\\same.txt", TextData(1000, 1));
  ASSERT_EQ(RunBackup(true), 0u);
  EXPECT_EQ(Item(u"\\Data\\same.txt")->status, err::kItemDone);
  // ...but not when the project compares content.
  project_.record.flags |= kProjectFlagContentUpdate;
  NextMinute();
  Write(u"\\Data\\same.txt", TextData(1000, 1));
  ASSERT_EQ(RunBackup(true), 0u);
  EXPECT_EQ(Item(u"\\Data\\same.txt")->status, err::kItemUnchanged);
  NextMinute();
  // Same length but another seed, so only comparing the bytes can reveal this change.
  Write(u"\\Data\\same.txt", TextData(1000, 2));
  ASSERT_EQ(RunBackup(true), 0u);
  EXPECT_EQ(Item(u"\\Data\\same.txt")->status, err::kItemDone);
  EXPECT_TRUE(CheckSetChecksum(NewestSet(), nullptr));
}

// The archive clamps a time before 1980 to 1980-01-01, which would always count as
// current: such a file is compared by size and then by its bytes.
TEST_F(BackupTest, AFileFromBefore1980IsComparedBySizeAndContent) {
  const FileTime old = CalendarTime(1975, 6, 1, 12, 0);
  // One row for each file and the status expected after the update. a_same.txt must not share a
  // cluster with an edited file, or the rebuild would write it again and report kItemDone.
  struct Case {
    const char16_t* path;
    size_t size;
    size_t new_size;  // 0: the bytes stay as they are
    ErrorCode expected;
  } cases[] = {{u"\\Data\\a_same.txt", 40000, 0, err::kItemUnchanged},  // a cluster of its own
               {u"\\Data\\b_edited.txt", 40000, 40000, err::kItemDone},
               {u"\\Data\\c_grown.txt", 1000, 1200, err::kItemDone},
               {u"\\Data\\d_same.bin", 90000, 0, err::kItemUnchanged},  // archives of their own
               {u"\\Data\\e_edited.bin", 90000, 90000, err::kItemDone}};
  // The time is set after the write, which would otherwise leave a current one. A failed assertion
  // in here ends only the lambda, not the test.
  auto write = [&](const Case& c, size_t size, uint32_t seed) {
    Write(c.path, NoiseData(size, seed));
    ASSERT_EQ(dev_->device().files().SetTimes(c.path, nullptr, nullptr, &old), 0u);
  };
  for (const Case& c : cases) write(c, c.size, 1);
  ASSERT_EQ(RunBackup(false), 0u);
  NextMinute();
  for (const Case& c : cases) {
    // Seed 2 replaces seed 1, so b_edited.txt and e_edited.bin keep size and time and differ in
    // their bytes alone, while c_grown.txt already differs in size, 1200 against 1000.
    if (c.new_size != 0) write(c, c.new_size, 2);  // the time stays in 1975
  }
  ASSERT_EQ(RunBackup(true), 0u);
  for (const Case& c : cases) EXPECT_EQ(Item(c.path)->status, c.expected) << ToUtf8(c.path);
  ExpectEntriesMatchDevice(NewestSet());
  EXPECT_TRUE(CheckSetChecksum(NewestSet(), nullptr));
}

TEST_F(BackupTest, RegistryRootsAreStoredAgainOnlyWhenTheirContentChanged) {
  ASSERT_EQ(SaveSelection(project_.folder, u"", kCategoryRegistry, {}), 0u);
  RegistryKey key(u"Software\\Test", platform::RegRoot::kCurrentUser);
  ASSERT_TRUE(key.open(u"", true));
  ASSERT_TRUE(key.setDword(u"Counter", 1));
  ASSERT_EQ(RunBackup(false), 0u);
  NextMinute();
  ASSERT_EQ(RunBackup(true), 0u);
  for (const auto& item : backup().items) EXPECT_EQ(item->status, err::kItemUnchanged) << ToUtf8(item->path);
  ASSERT_TRUE(key.setDword(u"Counter", 2));
  NextMinute();
  ASSERT_EQ(RunBackup(true), 0u);
  for (const auto& item : backup().items) {
    // Counter lives under the current-user root, so the captures of the other roots come out as
    // before and must stay unchanged.
    const bool user = KindCategory(item->kind) == kKindRegCurrentUser;
    EXPECT_EQ(item->status, user ? err::kItemDone : err::kItemUnchanged) << ToUtf8(item->path);
  }
  EXPECT_TRUE(CheckSetChecksum(NewestSet(), nullptr));
}

TEST_F(BackupTest, RotationFollowsNewSetsButNeverUpdates) {
  project_.record.max_sets = 2;
  Write(u"\\Data\\a.txt", "a");
  for (int i = 0; i < 3; ++i) {
    // The third new set exceeds the maximum of two, so one has to go.
    ASSERT_EQ(RunBackup(false), 0u);
    NextMinute();
  }
  EXPECT_EQ(SetNames().size(), 2u);
  // More sets than the maximum (made by hand) stay through an update.
  project_.record.max_sets = 1;
  ASSERT_EQ(RunBackup(true), 0u);
  EXPECT_EQ(SetNames().size(), 2u);
  // The update has just renamed its set to the current minute; without this step the next backup
  // would find that name taken.
  NextMinute();
  ASSERT_EQ(RunBackup(false), 0u);
  // Rotation removes as many sets as needed, not just one: the new set makes three, and two of
  // them go.
  EXPECT_EQ(SetNames().size(), 1u);
}

TEST_F(BackupTest, NothingSelectedLeavesASetWithOnlyItsStatus) {
  ASSERT_EQ(SaveSelection(project_.folder, u"", kCategoryPim, {}), 0u);  // and there is no PIM volume
  ASSERT_EQ(RunBackup(false), err::kNoFilesToBackup);
  const std::u16string set = NewestSet();
  ASSERT_FALSE(set.empty());
  // Starts at 0, the value for success, so the check below passes only if the error was really
  // read from the set.
  uint32_t status = 0;
  ASSERT_EQ(ReadSetStatus(set, &status), 0u);
  EXPECT_EQ(status, err::kNoFilesToBackup);
  EXPECT_EQ(HostTree(set).size(), 1u);
}

TEST_F(BackupTest, ASecondBackupInTheSameMinuteFindsTheNameTaken) {
  Write(u"\\Data\\a.txt", "a");
  ASSERT_EQ(RunBackup(false), 0u);
  const auto before = HostTree(NewestSet());
  EXPECT_EQ(RunBackup(false), err::kSetNameInUse);
  EXPECT_EQ(SetNames().size(), 1u);
  // The refused run must leave the set that holds the name as it was, byte for byte.
  EXPECT_EQ(HostTree(NewestSet()), before);
}

}  // namespace
}  // namespace talvo::testing
