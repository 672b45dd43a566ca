// tbackup restore, ls and export, run in-process on the sample device after its first
// backup: what they print, what they write, and their exit codes.
#include "tools/tbackup/restore_commands.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "core/options.h"
#include "project/backup_set.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/set_archives.h"
#include "sample/sample_device.h"
#include "tests/support/held_file.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"
#include "tools/tbackup/backup_command.h"
#include "tools/tbackup/tests/command_runner.h"

namespace talvo::cli {
namespace {

namespace fs = std::filesystem;

// The tests overwrite this file on the device, so its text shows afterwards whether a command
// wrote it back from the set or left it alone.
constexpr std::u16string_view kDiary = u"\\My Documents\\Personal\\Diary.txt";

// The fixture leaves a complete backup on the device and its path in set_. A test then changes the
// device or damages the set and compares what a command reports with what is really on disk.
class RestoreCommandsTest : public testing::DeviceTest {
 protected:
  // The order matters: the device is populated before the card list is read from it, and the
  // options and the password variable are cleared before the backup runs, so nothing from an
  // earlier test or the shell reaches it. A failed ASSERT here keeps the test body from running on
  // a half-made device.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(sample::PopulateSampleDevice(dev_->device()), 0u);
    RefreshCardList();
    GlobalOptions() = Options{};
    unsetenv("TALVO_PASSWORD");
    const CommandResult backup = RunCommand(BackupCommand(), {});
    ASSERT_EQ(backup.rc, kExitOk) << backup.out << backup.err;
    Project project;
    // An empty folder name loads the default project, the one the backup above wrote to, as it was
    // given no project.
    ASSERT_EQ(LoadProject(u"", nullptr, &project), 0u);
    uint32_t count = 0;
    ASSERT_EQ(FindBackupSet(project, true, &set_, &count), 0u);
    out_ = testing::MakeTempDir("export");
  }
  // The card list and the project list belong to the process, not to the fixture. They are read
  // again after the base class has finished with the device, so the next test does not start with
  // entries of this one.
  void TearDown() override {
    fs::remove_all(out_);
    DeviceTest::TearDown();
    RefreshCardList();
    Projects().GetProjectList();
  }

  // Full device path of the set, used both to reach its archives and to check that it still
  // exists.
  std::u16string set_;
  // A temporary folder on the computer, outside the device, which is why it is removed separately.
  std::string out_;
};

TEST_F(RestoreCommandsTest, RestoreAsksFirstThenReportsEachItemAndWhatFailed) {
  dev_->WriteFile(kDiary, "changed since");
  // Nobody answers the device-time question: nothing happens.
  CommandResult r = RunCommand(RestoreCommand(), {"\\My Documents\\Personal", "--no-stop-apps"});
  EXPECT_EQ(r.rc, kExitFailure);
  EXPECT_NE(r.err.find("the restore was not started: a question was answered No"), std::string::npos) << r.err;
  EXPECT_EQ(dev_->ReadFile(kDiary), "changed since");

  // The path is typed with forward slashes and in lower case. The heading repeats it with
  // backslashes but in the typed case, while the item lines use the spelling stored in the set.
  r = RunCommand(RestoreCommand(), {"latest", "/my documents/personal", "--yes", "--no-stop-apps", "-v"});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_NE(dev_->ReadFile(kDiary), "changed since");
  EXPECT_NE(r.out.find("Restore:     the items at \\my documents\\personal\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Items:       6: 6 restored\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  restored \\My Documents\\Personal\\Diary.txt\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("soft reset"), std::string::npos);

  // A file in use is replaced and the device wants a reset; a damaged cluster fails its
  // items, which the report names, and the exit code says so.
  testing::HeldFile peer(dev_->root(), ToUtf8(kDiary), platform::kGenericRead | platform::kGenericWrite,
                         platform::kShareNone);
  // The file is opened with no sharing and stays open until the test ends, since peer lives that
  // long. If the hold failed, the reset expected below would have no cause.
  ASSERT_TRUE(peer.held());
  // This is the archive the report calls smll\10000000.zip. Its whole content is read first
  // because WriteFile replaces the file rather than shortening it.
  const std::u16string cluster = JoinPath(JoinPath(set_, kClusterFolderName), ArchiveName(1));
  const std::string bytes = dev_->ReadFile(cluster);
  // A zip file ends with its directory and a closing record of at least 22 bytes, so cutting off
  // the last 30 bytes hits the part a reader starts from.
  dev_->WriteFile(cluster, bytes.substr(0, bytes.size() - 30));
  r = RunCommand(RestoreCommand(), {"--yes", "--no-stop-apps"});
  // Without a PATH the whole set is restored, so items from undamaged archives still arrive and
  // the result is partial, not a failure.
  EXPECT_EQ(r.rc, kExitPartial) << r.out << r.err;
  EXPECT_NE(r.out.find("  Damaged smll\\10000000.zip: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The device needs a soft reset"), std::string::npos) << r.out;
  // The third argument asks for JSON. The backslash in the archive name is doubled once by JSON
  // and once more by the C++ literal.
  r = RunCommand(RestoreCommand(), {"--yes", "--no-stop-apps"}, true);
  EXPECT_EQ(r.rc, kExitPartial);
  EXPECT_NE(r.out.find("\"damaged\":[{\"name\":\"smll\\\\10000000.zip\",\"what\":\"archive\""), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"reset_needed\":false"), std::string::npos) << r.out;
}

TEST_F(RestoreCommandsTest, ExactRestoreDeletesWhatTheSetDoesNotHold) {
  dev_->WriteFile(u"\\My Documents\\Stray.txt", "not in the set");
  dev_->WriteFile(kDiary, "changed since");
  CommandResult r = RunCommand(RestoreCommand(), {"latest", "--exact", "--yes", "--no-stop-apps"});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_NE(r.out.find("Restore:     the whole set, the device made an exact copy of it\n"), std::string::npos)
      << r.out;
  EXPECT_FALSE(dev_->Exists(u"\\My Documents\\Stray.txt"));
  EXPECT_NE(dev_->ReadFile(kDiary), "changed since");
  // The set lies on the same device that is being made an exact copy, so the deletion has to spare
  // it.
  EXPECT_TRUE(dev_->Exists(set_));
}

TEST_F(RestoreCommandsTest, RestoreRefusesWhatItCannotDoBeforeWritingAnything) {
  // Rows refused for what the set or project holds carry --yes, so an unanswered question cannot
  // be the cause of the failure. The last row has an empty message, which find matches in any
  // text, so it checks only the exit code.
  const struct {
    std::vector<std::string> args;
    int rc;
    const char* message;
  } cases[] = {
      {{"\\Nowhere\\*", "--yes"}, kExitNotFound, "holds nothing at \\Nowhere\\*"},
      {{"--exact", "\\My Documents", "--yes"}, kExitUsage, "--exact restores the whole set and takes no PATH"},
      {{"--stop-apps", "--no-stop-apps"}, kExitUsage, "exclude each other"},
      {{"latest", "My Documents"}, kExitUsage, "is no device path"},
      {{"Nobody 20-01-01 00-00", "--yes"}, kExitNotFound, ""},
  };
  for (const auto& c : cases) {
    const CommandResult r = RunCommand(RestoreCommand(), c.args);
    EXPECT_EQ(r.rc, c.rc) << c.args[0] << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(RestoreCommandsTest, LsShowsTheSetAsATreeOrFlatBelowAPath) {
  CommandResult r = RunCommand(LsCommand(), {"latest", "\\My Documents\\Personal"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  // Everything before the first file name is compared, which fixes the indentation at two spaces a
  // level: the root at 0, My Documents at 2, Personal at 4 and its files at 6. It also requires
  // Diary.txt to be the first file listed.
  EXPECT_EQ(r.out.substr(0, r.out.find("Diary.txt")),
            "\\\n"
            "  My Documents\\\n"
            "    Personal\\\n"
            "      ")
      << r.out;
  EXPECT_NE(r.out.find("6 entries, 63.9 kB\n"), std::string::npos) << r.out;

  // The first argument starts with a backslash, so it is taken as a path and the set is left to
  // the default. The pattern fits one file, which lets the whole output be compared, columns and
  // total included.
  r = RunCommand(LsCommand(), {"\\My Documents\\Personal\\D*", "--flat"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  EXPECT_EQ(r.out,
            "FI     2.1 kB  2026-03-03 22:10:00  \\My Documents\\Personal\\Diary.txt\n"
            "1 entries, 2.1 kB\n");

  r = RunCommand(LsCommand(), {"\\Nowhere"});
  EXPECT_EQ(r.rc, kExitNotFound);
  r = RunCommand(LsCommand(), {}, true);
  EXPECT_EQ(r.rc, kExitOk);
  EXPECT_NE(r.out.find("\"path\":\"\\\\hkey_local_machine.reg\",\"kind\":\"registry\""), std::string::npos);
}

TEST_F(RestoreCommandsTest, ExportCopiesItemsToTheComputerAndLeavesTheDeviceAlone) {
  // The device copy becomes 10 bytes long. An exported file of more than 1000 bytes can therefore
  // only come from the set, and the unchanged 10 bytes prove that export did not write to the
  // device.
  dev_->WriteFile(kDiary, "device now");
  CommandResult r = RunCommand(ExportCommand(), {"latest", "\\My Documents\\Personal", "--to", out_});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_NE(r.out.find("6 of 6 items exported to " + out_), std::string::npos) << r.out;
  // The chosen folder itself is recreated below the target, but its parent My Documents is not.
  std::ifstream in(out_ + "/Personal/Diary.txt", std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string exported((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(exported.size(), 1000u);
  EXPECT_EQ(dev_->ReadFile(kDiary), "device now");
  EXPECT_TRUE(fs::exists(out_ + "/Personal/Tax Return 2025.pdf"));

  // The rows leave out the target, leave out the path, and name a path the set lacks. Each needs
  // at least two arguments because the failure text prints args[1].
  const struct {
    std::vector<std::string> args;
    int rc;
  } cases[] = {
      {{"latest", "\\My Documents"}, kExitUsage},
      {{"latest", "--to", out_}, kExitUsage},
      {{"latest", "\\Nowhere", "--to", out_}, kExitNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(RunCommand(ExportCommand(), c.args).rc, c.rc) << c.args[1];
}

}  // namespace
}  // namespace talvo::cli
