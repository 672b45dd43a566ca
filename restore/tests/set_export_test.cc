// Copying items out of a set into a host folder: where they land, what they keep, and
// that nothing is written outside the folder or from damaged data.
#include "restore/set_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/text.h"
#include "core/device_paths.h"
#include "platform/fs/host_folder.h"
#include "project/set_archives.h"
#include "restore/set_items.h"
#include "restore/tests/restore_test_support.h"
#include "tests/support/run_tool.h"

namespace talvo::testing {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so a missing export shows up as a failed
// comparison.
std::string HostBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test starts with a backup of four files and an empty host folder. Expected bytes are not
// kept: the tests build them again with the same size and seed that SetUp used.
class SetExportTest : public RestoreTest {
 protected:
  void SetUp() override {
    RestoreTest::SetUp();
    Write(u"\\Data\\Sub\\a.txt", TextData(3000, 1));
    Write(u"\\Data\\Sub\\b.jpg", NoiseData(20000, 2));
    Write(u"\\Data\\big.bin", NoiseData(100000, 3));
    Write(u"\\Data\\other.txt", "not asked for");
    ASSERT_EQ(RunBackup(false), err::kOk);
    set_ = NewestSet();
    out_ = MakeTempDir("export");
  }
  void TearDown() override {
    fs::remove_all(out_);
    RestoreTest::TearDown();
  }

  // Exports what `patterns` name into `out_`; the items with their statuses.
  void Export(const std::vector<std::u16string>& patterns) {
    // A test may export more than once; reloading the list keeps statuses of the previous export
    // out of the next one.
    items_.Clear();
    ASSERT_EQ(LoadSetItems(set_, &items_, nullptr, nullptr), err::kOk);
    SelectForExport(patterns, &items_, nullptr);
    // These pointers refer to items owned by items_, which is why the list is a member: it must
    // outlive the export so StatusOfItem can read what was written into it.
    std::vector<BackupItem*> chosen;
    for (auto& item : items_) {
      if (item->selected) chosen.push_back(item.get());
    }
    std::unique_ptr<platform::HostFolder> folder;
    ASSERT_EQ(platform::HostFolder::Open(out_, &folder), err::kOk);
    // The call as a whole succeeds even when single items fail; their errors are found in the
    // items' statuses.
    ASSERT_EQ(ExportItems(set_, u"", chosen, *folder, nullptr), err::kOk);
  }
  ErrorCode StatusOfItem(std::u16string_view path) {
    for (auto& item : items_) {
      if (EqualsNoCase(item->path, path)) return item->status;
    }
    return 0xFFFFFFFFu;
  }

  std::u16string set_;
  std::string out_;
  ItemList items_;
};

TEST_F(SetExportTest, ItemsLandBelowTheFolderWithTheirBytesAndTimesAndTheDeviceStaysAsItWas) {
  const auto device_before = WalkDevice(dev_->device());
  // The second pattern has forward slashes and another case than the stored path, and must still
  // name big.bin.
  Export({u"\\Data\\Sub", u"/data/BIG.bin"});
  EXPECT_EQ(HostBytes(out_ + "/Sub/a.txt"), TextData(3000, 1));
  EXPECT_EQ(HostBytes(out_ + "/Sub/b.jpg"), NoiseData(20000, 2));
  EXPECT_EQ(HostBytes(out_ + "/big.bin"), NoiseData(100000, 3));
  EXPECT_FALSE(fs::exists(out_ + "/other.txt"));
  size_t entries = 0;
  // The iterator also visits the folder Sub, so only regular files are counted: a.txt, b.jpg and
  // big.bin make 3.
  for (const auto& e : fs::recursive_directory_iterator(out_)) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 3u);
  struct stat st {};
  ASSERT_EQ(stat((out_ + "/Sub/a.txt").c_str(), &st), 0);
  platform::FindData info;
  ASSERT_EQ(dev_->device().files().GetInfo(u"\\Data\\Sub\\a.txt", &info), err::kOk);
  // The device's time is local and is first turned into UTC. Zip times in the DOS format count in
  // steps of two seconds, so the expected value is rounded down to an even second: 1001 / 2 * 2
  // gives 1000.
  EXPECT_EQ(st.st_mtime, static_cast<time_t>(FileTimeToUnixSeconds(platform::LocalToUtc(info.last_write_time))) / 2 * 2);
  // Compares the number of files on the device, not their contents.
  EXPECT_EQ(WalkDevice(dev_->device()).size(), device_before.size());

  // A second export replaces what is there.
  std::ofstream(out_ + "/big.bin") << "stale";
  Export({u"\\Data\\big.bin"});
  EXPECT_EQ(HostBytes(out_ + "/big.bin"), NoiseData(100000, 3));
}

TEST_F(SetExportTest, NothingIsWrittenThroughALinkOutOfTheFolderOrFromDamagedData) {
  const std::string outside = MakeTempDir("outside");
  // The link takes the very name under which the pattern "\Data" would create its folder.
  ASSERT_EQ(symlink(outside.c_str(), (out_ + "/Data").c_str()), 0);
  // The stored picture's data loses a byte's worth of sense.
  const BackupItem* picture = Item(u"\\Data\\Sub\\b.jpg");
  ASSERT_NE(picture, nullptr);
  const std::u16string archive = ArchivePath(*picture, set_);
  std::string bytes = dev_->ReadFile(archive);
  // The search finds the picture only where its bytes lie uncompressed in the archive; the
  // assertion below stops the test if they don't.
  const size_t at = bytes.find(NoiseData(20000, 2).substr(5000, 64));
  ASSERT_NE(at, std::string::npos);
  // Flipping one bit leaves every length as it was, so the damage shows in the checksum alone.
  bytes[at] ^= 0x10;
  dev_->WriteFile(archive, bytes);

  Export({u"\\Data"});
  EXPECT_EQ(StatusOfItem(u"\\Data\\Sub\\a.txt"), err::kBadPathname);
  EXPECT_TRUE(fs::is_empty(outside));
  // Removes the link itself, not the folder it points to, so the second export can make a real
  // folder there.
  fs::remove(out_ + "/Data");
  Export({u"\\Data"});
  EXPECT_EQ(StatusOfItem(u"\\Data\\Sub\\a.txt"), err::kItemDone);
  // One damaged item does not stop the others: a.txt is exported by the same call, while b.jpg
  // leaves no file behind.
  EXPECT_EQ(StatusOfItem(u"\\Data\\Sub\\b.jpg"), err::kCrc);
  EXPECT_EQ(HostBytes(out_ + "/Data/Sub/a.txt"), TextData(3000, 1));
  EXPECT_FALSE(fs::exists(out_ + "/Data/Sub/b.jpg"));
  for (const auto& e : fs::recursive_directory_iterator(out_)) {
    // rfind with position 0 tests the beginning of the name only, so this fails for any file left
    // over whose name starts with ".talvo-export".
    EXPECT_EQ(e.path().filename().string().rfind(".talvo-export", 0), std::string::npos) << e.path();
  }
  fs::remove_all(outside);
}

// The result begins at the last part of the pattern. "\My Documents\Personal" loses "\My
// Documents\" and keeps "Personal\Diary.txt"; a wildcard in the last part gives the bare matching
// name; the backslash at the end of a folder item is dropped.
TEST(ExportPathTest, ItemsKeepTheirPathBelowTheFolderOfWhatWasNamed) {
  struct Case {
    std::u16string_view pattern, item, expected;
  } cases[] = {
      {u"\\", u"\\My Documents\\a.txt", u"My Documents\\a.txt"},
      {u"\\My Documents\\Personal", u"\\My Documents\\Personal\\Diary.txt", u"Personal\\Diary.txt"},
      {u"\\My Documents\\Personal\\Diary.txt", u"\\My Documents\\Personal\\Diary.txt", u"Diary.txt"},
      {u"\\My Documents\\*.txt", u"\\My Documents\\Notes.txt", u"Notes.txt"},
      {u"\\*\\Empty", u"\\My Documents\\Empty\\", u"Empty"},
      {u"\\hkey_current_user.reg", u"\\hkey_current_user.reg", u"hkey_current_user.reg"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportRelativePath(c.pattern, c.item), c.expected) << ToUtf8(c.pattern);
}

}  // namespace
}  // namespace talvo::testing
