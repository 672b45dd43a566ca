// tbackup run as a process, as a script runs it (no terminal): what it refuses to do with
// a set's password and with the default project, and that a refusal writes nothing.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_password.h"
#include "archive/zip_archive.h"
#include "base/format.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "project/backup_set.h"
#include "project/item_kinds.h"
#include "project/project_file.h"
#include "project/selection.h"
#include "project/set_archives.h"
#include "platform/device.h"
#include "platform/registry/registry.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"
#include "tools/tbackup/tests/process_runner.h"

namespace talvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTbackup = TALVO_BIN_DIR "/tbackup";
constexpr std::u16string_view kSafeFolder = u"\\Storage Card\\TalvoBackup\\Safe\\";

using Tree = std::map<std::string, std::string>;

// Maps each regular file's path relative to root to its full bytes, so comparing two trees finds
// added, removed and altered files alike. Folders are not recorded, so a new empty folder does not
// show. The error code makes a root that cannot be opened give an empty tree instead of an
// exception.
Tree ReadTree(const fs::path& root) {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    tree[fs::relative(it->path(), root).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return tree;
}

class BackupProcessTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Child processes inherit the environment. A password left there by the calling shell would
    // answer where a test needs none to be found.
    unsetenv("TALVO_PASSWORD");
    dev_->AddCard(u"Storage Card");
    RefreshCardList();
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents"), 0u);
    // Names run from f00.txt to f29.txt with 2000 bytes each. The fill letter starts again after
    // 26, so f26.txt holds 'a' like f00.txt.
    for (int i = 0; i < 30; ++i) dev_->WriteFile(Format(u"\\Data\\f%02d.txt", i), std::string(2000, 'a' + i % 26));
    dev_->WriteFile(u"\\Data\\large.bin", std::string(60000, 'L'));
  }
  void TearDown() override {
    unsetenv("TALVO_PASSWORD");
    DeviceTest::TearDown();
    RefreshCardList();
  }

  void NextMinutes() { cli::NextMinutesForProcesses(dev_->device(), &offset_); }
  // Steps the clock before each run, so a test need not do it between two backups. The program and
  // --device go in front of the caller's words, and output_ is handed to each run, so a message
  // must be checked before the next call.
  int Tbackup(std::vector<std::string> args) {
    NextMinutes();
    args.insert(args.begin(), {kTbackup, "--device", dev_->root()});
    return RunTool(args, &output_);
  }
  // Returns the host path, which is what the process needs. The added newline is not part of the
  // password: a file with a password of 30 characters holds 31 bytes and still has to be accepted.
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = dev_->root() + "/" + name;
    std::ofstream(path, std::ios::binary) << text << "\n";
    return path;
  }
  // A project "Safe" on the card that backs up \Data\.
  void MakeSafeProject(std::vector<std::string> options) {
    // The caller's options follow the fixed words, so they can add encryption to the same project.
    // The selection is saved from this process, with no run of tbackup.
    options.insert(options.begin(), {"project", "new", "Safe", "--location", "Storage Card"});
    ASSERT_EQ(Tbackup(options), 0) << output_;
    ASSERT_EQ(SaveSelection(kSafeFolder, u"", kCategoryFiles, {u"\\Data\\"}), 0u);
  }
  std::vector<BackupSet> Sets(std::u16string_view folder) {
    Project project;
    project.folder = std::u16string(folder);
    std::vector<BackupSet> sets;
    ListBackupSets(project, &sets);
    return sets;
  }
  // The project folder without its operation log, which an unattended run writes.
  Tree HostTree(std::u16string_view folder) {
    Tree tree = ReadTree(dev_->HostPath(folder));
    // Only the log at the top of the folder is left out. A file of that name deeper down has a
    // longer key and stays in the comparison.
    tree.erase("log.htm");
    return tree;
  }

  // Every entry of every archive of the set is encrypted and unzip reads it with `password`.
  void ExpectEncryptedUnder(std::u16string_view set, const std::string& password) {
    EXPECT_TRUE(CheckSetPassword(set, FromUtf8(password)));
    int entries = 0;
    // Archives lie both in the set's folder and in its cluster folder. A folder that cannot be
    // opened ends its loop at once, which the entry count at the end would reveal.
    for (const std::u16string& folder : {std::u16string(set), JoinPath(set, kClusterFolderName)}) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(dev_->HostPath(folder), ec)) {
        const std::u16string name = FromUtf8(e.path().filename().string());
        if (!IsArchiveFileName(name)) continue;
        std::unique_ptr<ZipArchive> zip;
        ASSERT_EQ(CreateZip(JoinPath(folder, name), false, &zip), 0u);
        for (size_t i = 0; i < zip->entry_count(); ++i, ++entries) {
          EXPECT_TRUE(zip->entry(i).encrypted()) << ToUtf8(zip->entry(i).name);
        }
        std::string out;
        // A second reader besides the library: unzip -t decrypts and tests every entry without
        // extracting it, and exits with 0 only when all of them pass.
        EXPECT_EQ(RunTool({"unzip", "-tqq", "-P", password, e.path().string()}, &out), 0) << out;
      }
    }
    // 30 small files and large.bin make 31. Without the count, a set with no archives would pass
    // the loops above.
    EXPECT_EQ(entries, 31);
  }

  int64_t offset_ = 0;
  std::string output_;
};

TEST_F(BackupProcessTest, AnEncryptingProjectWithoutAPasswordWritesNothingInTheClear) {
  MakeSafeProject({});
  ASSERT_EQ(Tbackup({"backup", "--project", "Safe", "--no-progress"}), 0) << output_;
  ASSERT_EQ(Sets(kSafeFolder).size(), 1u);
  // Encryption is switched on afterwards; the password is not stored.
  Project project;
  ASSERT_EQ(LoadProject(kSafeFolder, nullptr, &project), 0u);
  project.record.flags |= kProjectFlagEncrypt;
  ASSERT_EQ(SaveProject(project), 0u);

  const Tree before = HostTree(kSafeFolder);
  // Both ways of running are tried, since an update works on the existing set and a plain backup
  // makes a new one. Comparing file contents with the state before also catches a set that was
  // touched and then given up.
  for (const bool update : {true, false}) {
    std::vector<std::string> args = {"backup", "--project", "Safe", "--no-progress"};
    if (update) args.push_back("--update");
    EXPECT_EQ(Tbackup(args), 12) << output_;
    EXPECT_NE(output_.find("a password for the encrypted backup set is needed"), std::string::npos) << output_;
    EXPECT_EQ(HostTree(kSafeFolder), before);
  }

  // With one, the old set is stored again under it.
  const std::string file = File("pw.txt", "typed 4 times");
  ASSERT_EQ(Tbackup({"backup", "--project", "Safe", "--no-progress", "--update", "--password-file", file}), 0)
      << output_;
  const std::vector<BackupSet> sets = Sets(kSafeFolder);
  // Still one set: the update took the place of the plain one. Its files have not changed since,
  // so the check that follows shows that unchanged entries were encrypted too.
  ASSERT_EQ(sets.size(), 1u);
  ExpectEncryptedUnder(sets[0].path, "typed 4 times");
}

TEST_F(BackupProcessTest, APasswordOverThirtyCharactersIsRefusedNeverCut) {
  const std::string thirty(30, 'p');
  MakeSafeProject({"--encrypt", "aes", "--password-file", File("pw30.txt", thirty)});
  // The first 30 characters are exactly the password the project was made with. A silent cut would
  // therefore yield a fitting password and a successful backup, not an error.
  const std::string forty = thirty + "0123456789";
  const Tree before = HostTree(kSafeFolder);

  EXPECT_EQ(Tbackup({"backup", "--project", "Safe", "--no-progress", "--password-file", File("pw40.txt", forty)}), 12);
  EXPECT_NE(output_.find("pw40.txt: the password is longer than 30 characters"), std::string::npos) << output_;
  setenv("TALVO_PASSWORD", forty.c_str(), 1);
  EXPECT_EQ(Tbackup({"backup", "--project", "Safe", "--no-progress"}), 12);
  EXPECT_NE(output_.find("TALVO_PASSWORD: the password is longer than 30 characters"), std::string::npos) << output_;
  EXPECT_EQ(HostTree(kSafeFolder), before);
  EXPECT_EQ(Tbackup({"project", "new", "Long", "--encrypt", "zip", "--password-file", File("pw40.txt", forty)}), 12);
  EXPECT_NE(output_.find("the password is longer than 30 characters"), std::string::npos) << output_;

  // Thirty characters are the limit, and the set opens with all of them.
  setenv("TALVO_PASSWORD", thirty.c_str(), 1);
  ASSERT_EQ(Tbackup({"backup", "--project", "Safe", "--no-progress"}), 0) << output_;
  const std::vector<BackupSet> sets = Sets(kSafeFolder);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_TRUE(CheckSetPassword(sets[0].path, FromUtf8(thirty)));
  // With 29 of the 30 characters the set must stay closed, which shows that the last one counts.
  EXPECT_FALSE(CheckSetPassword(sets[0].path, FromUtf8(thirty.substr(0, 29))));
}

TEST_F(BackupProcessTest, TheDefaultProjectIsNeverMovedOnItsOwn) {
  ASSERT_EQ(Tbackup({"backup", "--no-progress"}), 0) << output_;
  constexpr std::u16string_view kOnCard = u"\\Storage Card\\TalvoBackup\\Default\\";
  std::u16string stored;
  ASSERT_EQ(ReadDefaultProjectPath(&stored), 0u);
  ASSERT_EQ(stored, kOnCard);
  // Takes the raw bytes of the values that describe the default project, for comparison before and
  // after a run. It reads them through this process's device, though the runs between are other
  // processes.
  const auto registry = [] {
    std::vector<std::vector<uint8_t>> values;
    platform::Registry& r = platform::CurrentDevice()->registry();
    for (const char16_t* name : {u"Preferences", u"Path", u"Card"}) {
      platform::RegValue value;
      (void)r.GetValue(platform::RegRoot::kLocalMachine, kDefaultProjectKeyPath, name, &value);  // a missing value reads as empty
      values.push_back(value.data);
    }
    return values;
  };
  const auto values = registry();
  const Tree sets = HostTree(kOnCard);

  // The card is out: the backup says so by the card's name and writes nothing.
  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", false), 0u);
  EXPECT_EQ(Tbackup({"backup", "--no-progress"}), 10) << output_;
  EXPECT_NE(output_.find("'Storage Card', which is not inserted"), std::string::npos) << output_;
  EXPECT_NE(output_.find("tbackup project new Default --location"), std::string::npos) << output_;
  EXPECT_EQ(registry(), values);
  // The internal folder is where a fallback would have put the project, so its absence shows that
  // none took place.
  EXPECT_FALSE(dev_->Exists(u"\\My Documents\\TalvoBackup\\Default"));

  // The card is back, but the settings are damaged: the same, nothing is replaced.
  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", true), 0u);
  ASSERT_EQ(platform::CurrentDevice()->registry().PutValue(platform::RegRoot::kLocalMachine, kDefaultProjectKeyPath,
                                                           u"Preferences", platform::kRegBinary, "abc", 3),
            0u);
  // Taken after the damage, because the earlier snapshot no longer applies. The run must leave
  // even the three bad bytes as they are.
  const auto damaged = registry();
  EXPECT_EQ(Tbackup({"backup", "--no-progress"}), 1) << output_;
  EXPECT_NE(output_.find("the default project's settings in the registry are damaged"), std::string::npos) << output_;
  EXPECT_EQ(registry(), damaged);
  EXPECT_EQ(HostTree(kOnCard), sets);
  EXPECT_FALSE(dev_->Exists(u"\\My Documents\\TalvoBackup\\Default"));

  // A new place is the user's explicit choice.
  ASSERT_EQ(Tbackup({"project", "new", "Default", "--location", "internal", "--yes"}), 0) << output_;
  ASSERT_EQ(ReadDefaultProjectPath(&stored), 0u);
  EXPECT_EQ(stored, u"\\My Documents\\TalvoBackup\\Default\\");
  ASSERT_EQ(Tbackup({"backup", "--no-progress"}), 0) << output_;
  EXPECT_EQ(Sets(u"\\My Documents\\TalvoBackup\\Default\\").size(), 1u);
  // Moving the default project leaves the sets on the card byte for byte as they were.
  EXPECT_EQ(HostTree(kOnCard), sets);
}

}  // namespace
}  // namespace talvo::testing
