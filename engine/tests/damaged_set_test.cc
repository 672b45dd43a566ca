// What an update does with the archives of its set that it cannot use: archives that
// cannot be opened, and the temporary copies a killed run leaves behind.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/format.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "engine/backup_summary.h"
#include "engine/operation_log.h"
#include "engine/tests/engine_test_support.h"
#include "project/item_kinds.h"
#include "project/set_archives.h"
#include "project/set_checksum.h"
#include "project/set_rotation.h"
#include "project/set_walk.h"

namespace talvo::testing {
namespace {

namespace fs = std::filesystem;

class DamagedSetTest : public EngineTest {
 protected:
  // Three clusters of small files, three large files.
  void WriteData() {
    for (int i = 0; i < 60; ++i) Write(Format(u"\\Data\\s%02d.txt", i), NoiseData(3000, i));
    for (int i = 0; i < 3; ++i) Write(Format(u"\\Data\\large%d.bin", i), NoiseData(60000 + i, 100 + i));
  }
  // The archive that holds `path` in the newest set.
  std::u16string ArchiveOf(std::u16string_view path) { return ArchivePath(*Item(path), NewestSet()); }
  void Truncate(std::u16string_view archive, uintmax_t size) { fs::resize_file(Host(archive), size); }
  void Overwrite(std::u16string_view archive, size_t at, const std::string& bytes) {
    std::fstream f(Host(archive), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
};

TEST_F(DamagedSetTest, ArchivesThatCannotBeOpenedAreReplacedAndNamed) {
  WriteData();
  ASSERT_EQ(RunBackup(false), 0u);
  const std::u16string cluster = ArchiveOf(u"\\Data\\s30.txt");
  const std::u16string cut_short = ArchiveOf(u"\\Data\\large0.bin");    // its first header stays
  const std::u16string no_header = ArchiveOf(u"\\Data\\large1.bin");    // nothing names its item
  Truncate(cluster, 2000);
  Truncate(cut_short, 30000);
  Overwrite(no_header, 0, std::string(64, 'x'));
  Truncate(no_header, 1000);

  NextMinute();
  ASSERT_EQ(RunBackup(true), 0u);
  const std::u16string set = NewestSet();
  // Their items are stored anew, the damaged archives are gone, and the set reads back whole.
  EXPECT_EQ(Item(u"\\Data\\s30.txt")->status, err::kItemDone);
  EXPECT_EQ(Item(u"\\Data\\large0.bin")->status, err::kItemDone);
  EXPECT_EQ(Item(u"\\Data\\large1.bin")->status, err::kItemDone);
  EXPECT_EQ(Item(u"\\Data\\large2.bin")->status, err::kItemUnchanged);
  ExpectArchivesPass(set);
  EXPECT_TRUE(CheckSetChecksum(set, nullptr));

  // Each is named, with why it could not be opened, in the summary and the log.
  EXPECT_EQ(CountBackupSummary(backup().items).errors, 3);
  const std::u16string entry = OperationLogEntry(backup().items, kTestStartUtc, 0, 0, nullptr);
  std::vector<std::u16string> named;
  for (const auto& item : backup().items) {
    if (item->kind != kKindUnreadableFile) continue;
    named.push_back(item->path.substr(set.size()));
    EXPECT_NE(item->status, 0u);
    EXPECT_FALSE(dev_->Exists(item->path)) << ToUtf8(item->path);
    EXPECT_NE(entry.find(item->path + u" &gt;&gt; "), std::u16string::npos) << ToUtf8(entry);
  }
  std::sort(named.begin(), named.end());
  std::vector<std::u16string> expected;
  for (const std::u16string& damaged : {cluster, cut_short, no_header}) {
    expected.push_back(damaged.substr(damaged.find(u'\\', project_.folder.size()) + 1));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(named, expected);
}

TEST_F(DamagedSetTest, ADamagedLargeArchiveStaysWhileItsItemCannotBeStoredAnew) {
  WriteData();
  ASSERT_EQ(RunBackup(false), 0u);
  const std::u16string archive = ArchiveOf(u"\\Data\\large0.bin");
  const std::string name = fs::path(Host(archive)).filename().string();
  Truncate(archive, 30000);
  std::unique_ptr<platform::File> held;
  ASSERT_EQ(dev_->device().files().CreateFile(u"\\Data\\large0.bin", platform::kGenericRead, platform::kShareNone,
                                              platform::CreateDisposition::kOpenExisting, 0, &held),
            0u);
  NextMinute();
  ASSERT_EQ(RunBackup(true), err::kSharingViolation);
  EXPECT_EQ(Item(u"\\Data\\large0.bin")->status, err::kSharingViolation);
  // What is left of its only copy stays; the report names it.
  EXPECT_TRUE(fs::exists(fs::path(Host(NewestSet())) / name));
  int named = 0;
  for (const auto& item : backup().items) named += item->kind == kKindUnreadableFile ? 1 : 0;
  EXPECT_EQ(named, 1);
}

// A killed run leaves the archive it was writing under a temporary name; a set that no
// later backup updates keeps it until the set goes.
TEST_F(DamagedSetTest, ATemporaryArchiveLeftInASetIsNoArchiveAndGoesWithTheSet) {
  WriteData();
  ASSERT_EQ(RunBackup(false), 0u);
  const std::u16string set = NewestSet();
  const std::string cluster = dev_->ReadFile(ArchiveOf(u"\\Data\\s00.txt"));
  Write(JoinPath(JoinPath(set, kClusterFolderName), u"REXP000.zip"), cluster.substr(0, cluster.size() / 2));
  Write(JoinPath(set, u"REXP001.zip"), cluster);  // a whole archive under the temporary name
  int visited = 0;
  const auto count = [&](const SetEntryVisit& visit) {
    EXPECT_NE(visit.archive, nullptr) << ToUtf8(visit.name);
    ++visited;
    return err::kOk;
  };
  EXPECT_EQ(ForEachSetEntry(set, count, nullptr, true), 0u);
  EXPECT_EQ(visited, 63);
  EXPECT_TRUE(CheckSetChecksum(set, nullptr));

  project_.record.max_sets = 1;
  NextMinute();
  ASSERT_EQ(RunBackup(false), 0u);
  EXPECT_EQ(SetNames().size(), 1u);
  EXPECT_FALSE(fs::exists(Host(set.substr(0, set.size() - 1))));
}

}  // namespace
}  // namespace talvo::testing
