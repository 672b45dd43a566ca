/*
 * Checks the commands that choose what a project backs up and list the items that choice leads to.
 * The fixture builds a device with one card, a project and four small files. Run executes a
 * command and leaves its text in out_ and err_, where the next call replaces it, and Saved then
 * reads the selection back from the device, so the report and the stored result are checked
 * separately. Steps within a test build on the selection saved by the steps before them and cannot
 * be reordered freely.
 */
#include "tools/tbackup/selection_commands.h"
#include "tools/tbackup/tests/command_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/card_list.h"
#include "core/options.h"
#include "project/item_kinds.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/selection.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"

namespace talvo::cli {
namespace {

// The project functions are given the folder with its closing backslash, while kProject below is
// the same folder as a user would type it. The two must be changed together.
constexpr std::u16string_view kFolder = u"\\My Documents\\TalvoBackup\\Photos\\";
constexpr const char* kProject = "\\My Documents\\TalvoBackup\\Photos";

class SelectionCommandsTest : public testing::DeviceTest {
 protected:
  // The card is added before the card list is read, or the commands would not know it. The project
  // is saved with a default record and no selection, so a test starts from the default one.
  void SetUp() override {
    DeviceTest::SetUp();
    dev_->AddCard(u"Storage Card");
    RefreshCardList();
    GlobalOptions() = Options{};
    Project photos;
    photos.record = DefaultProjectRecord();
    photos.folder = std::u16string(kFolder);
    dev_->WriteFile(u"\\My Documents\\TalvoBackup\\Photos\\project.tbprj", "");  // the folder
    ASSERT_EQ(SaveProject(photos), 0u);
    // The sizes of these four files, 5, 10, 3 and 3 bytes, add up to the 21 bytes expected in the
    // item totals. Adding or resizing a file here changes those figures.
    dev_->WriteFile(u"\\My Documents\\a.txt", "hello");
    dev_->WriteFile(u"\\Windows\\x.dll", "0123456789");
    dev_->WriteFile(u"\\Storage Card\\Photos\\p.jpg", "jpg");
    dev_->WriteFile(u"\\Storage Card\\Music\\m.mp3", "mp3");
  }
  void TearDown() override {
    DeviceTest::TearDown();
    RefreshCardList();
  }

  // Runs a command; its output and errors land in out_ and err_.
  int Run(const Command& command, std::vector<std::string> args, bool json = false) {
    const CommandResult r = RunCommand(command, args, json);
    out_ = r.out;
    err_ = r.err;
    return r.rc;
  }

  // Entries come back with the device first and a card after it, which is the order the tests
  // index them in.
  Selection Saved() {
    Selection s;
    EXPECT_EQ(LoadSelection(kFolder, &s), 0u);
    return s;
  }

  std::string out_;
  std::string err_;
};

TEST_F(SelectionCommandsTest, ShowsTheDefaultSelection) {
  ASSERT_EQ(Run(SelectCommand(), {"--project", kProject}), kExitOk) << err_;
  EXPECT_NE(out_.find("Device (default selection): categories files, databases, pim, messages, registry (0x0FFF)"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("all of internal storage"), std::string::npos);
  EXPECT_NE(out_.find("Card Storage Card: not backed up"), std::string::npos);

  ASSERT_EQ(Run(SelectCommand(), {"--project", kProject}, true), kExitOk);
  // The same mask as in the text output, written in decimal: 0x0FFF is 4095.
  EXPECT_NE(out_.find("\"device\":{\"file\":false,\"mask\":4095"), std::string::npos) << out_;
}

TEST_F(SelectionCommandsTest, ChangesCategoriesPathsAndCards) {
  // The given list replaces the categories instead of adding to them, so files, databases and
  // messages drop out of the default.
  ASSERT_EQ(Run(SelectCommand(), {"--project", kProject, "--categories", "registry,pim"}), kExitOk) << err_;
  Selection s = Saved();
  ASSERT_EQ(s.entries.size(), 1u);
  EXPECT_EQ(s.entries[0].mask, kCategoryRegistry | kCategoryPim);

  // Paths: folders get their backslash, card paths go to their card, covered paths go.
  ASSERT_EQ(Run(SelectCommand(), {"--project", kProject, "--add", "\\My Documents", "--add", "\\My Documents\\a.txt", "--add",
                                  "\\storage card\\Photos"}),
            kExitOk)
      << err_;
  s = Saved();
  ASSERT_EQ(s.entries.size(), 2u);
  // Adding a path on the device also switches the files category on, which the previous command
  // had left out.
  EXPECT_EQ(s.entries[0].mask, kCategoryRegistry | kCategoryPim | kCategoryFiles);
  EXPECT_EQ(s.entries[0].paths, (std::vector<std::u16string>{u"\\My Documents\\"}));
  EXPECT_EQ(s.entries[1].card_name, u"Storage Card");
  EXPECT_EQ(s.entries[1].paths, (std::vector<std::u16string>{u"\\Storage Card\\Photos\\"}));
  EXPECT_NE(out_.find("Card Storage Card:\n  \\Storage Card\\Photos\\"), std::string::npos) << out_;

  // Removing the last path of a volume leaves the volume out.
  ASSERT_EQ(Run(SelectCommand(), {"--project", kProject, "--remove", "\\My Documents\\"}), kExitOk) << err_;
  s = Saved();
  EXPECT_EQ(s.entries[0].mask, kCategoryRegistry | kCategoryPim);
  // A path that is not in the selection is an error and is not passed over in silence.
  EXPECT_EQ(Run(SelectCommand(), {"--project", kProject, "--remove", "\\Nowhere\\"}), kExitFailure);

  ASSERT_EQ(Run(SelectCommand(), {"--project", kProject, "--card", "Storage Card"}), kExitOk) << err_;
  s = Saved();
  ASSERT_EQ(s.entries.size(), 2u);
  // An empty path list on a card entry stands for the whole card. A card that is not backed up has
  // no entry at all, as the step with --no-card shows.
  EXPECT_TRUE(s.entries[1].paths.empty());
  EXPECT_NE(out_.find("Card Storage Card: the whole card"), std::string::npos) << out_;

  ASSERT_EQ(Run(SelectCommand(), {"--project", kProject, "--no-card", "Storage Card"}), kExitOk) << err_;
  EXPECT_EQ(Saved().entries.size(), 1u);
  EXPECT_EQ(Run(SelectCommand(), {"--project", kProject, "--card", "Other Card"}), kExitNotFound);

  // A reset deletes the selection file instead of writing the defaults into it, so the project
  // falls back to the default selection.
  ASSERT_EQ(Run(SelectCommand(), {"--project", kProject, "--reset"}), kExitOk) << err_;
  EXPECT_TRUE(Saved().entries.empty());
  EXPECT_FALSE(dev_->Exists(u"\\My Documents\\TalvoBackup\\Photos\\Device.tbsel"));
}

TEST_F(SelectionCommandsTest, RefusesAnEmptySelectionAndBadArguments) {
  ASSERT_EQ(Run(SelectCommand(), {"--project", kProject, "--categories", "pim"}), kExitOk);
  // The refusal must come before anything is saved. The selection of pim made just above is there
  // to be found unchanged afterwards.
  EXPECT_EQ(Run(SelectCommand(), {"--project", kProject, "--categories", "none"}), kExitFailure);
  EXPECT_NE(err_.find("Selection empty. Please select something to backup."), std::string::npos) << err_;
  EXPECT_EQ(Saved().entries[0].mask, kCategoryPim);  // unchanged

  EXPECT_EQ(Run(SelectCommand(), {"--project", kProject, "--categories", "photos"}), kExitUsage);
  EXPECT_EQ(Run(SelectCommand(), {"--project", kProject, "--bogus"}), kExitUsage);
  EXPECT_EQ(Run(SelectCommand(), {"extra"}), kExitUsage);
  EXPECT_EQ(Run(SelectCommand(), {"--project", "\\No\\Such\\Project"}), kExitNotFound);
  EXPECT_EQ(Run(ItemsCommand(), {}), kExitNotFound);  // the default project is not set up yet
  EXPECT_NE(err_.find("the default project is not set up yet"), std::string::npos) << err_;
}

TEST_F(SelectionCommandsTest, ItemsListsWhatABackupTakesWithTotals) {
  // Neither the device nor the card gets a path, so files are taken from the whole of both,
  // \Windows included.
  ASSERT_EQ(Run(SelectCommand(), {"--project", kProject, "--categories", "files,registry", "--card", "Storage Card"}), kExitOk);
  ASSERT_EQ(Run(ItemsCommand(), {"--project", kProject}), kExitOk) << err_;
  EXPECT_NE(out_.find("FI          5 B  \\My Documents\\a.txt"), std::string::npos) << out_;
  EXPECT_NE(out_.find("CI          3 B  \\Storage Card\\Photos\\p.jpg"), std::string::npos) << out_;
  EXPECT_NE(out_.find("RL      55.0 kB  \\hkey_local_machine.reg"), std::string::npos) << out_;
  // The project file lies below \My Documents, which is covered by this selection, so leaving it
  // out is a decision of the listing and not of the chosen paths.
  EXPECT_EQ(out_.find("project.tbprj"), std::string::npos);  // the program's own folder stays out
  // 4 files (5 + 10 + 3 + 3 bytes) and the four registry roots.
  EXPECT_NE(out_.find("8 items, 755.1 kB"), std::string::npos) << out_;
  EXPECT_NE(out_.find("  files                 4  21 B"), std::string::npos) << out_;
  EXPECT_NE(out_.find("  registry              4"), std::string::npos) << out_;

  ASSERT_EQ(Run(ItemsCommand(), {"--project", kProject}, true), kExitOk);
  // The entry field is the two-letter code followed directly by the path, with no separator beyond
  // the path's own backslash.
  EXPECT_NE(out_.find("{\"path\":\"\\\\My Documents\\\\a.txt\",\"kind\":\"file\",\"kind_code\":2,\"entry\":\"FI\\\\My Documents\\\\a.txt\","
                      "\"size\":5}"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("\"files\":{\"items\":4,\"bytes\":21}"), std::string::npos) << out_;
}

TEST_F(SelectionCommandsTest, ItemsShowsFoldersThatCannotBeRead) {
  const std::string outside = testing::MakeTempDir("outside");
  // A link that leads out of the folder standing for the device is answered with access denied,
  // which gives a folder that exists but cannot be read.
  ASSERT_EQ(symlink(outside.c_str(), (dev_->HostPath(u"\\") + "/Blocked").c_str()), 0);
  // A readable folder is chosen as well, to show that the listing carries on after the blocked
  // one.
  ASSERT_EQ(Run(SelectCommand(), {"--project", kProject, "--add", "\\Blocked\\", "--add", "\\Windows"}), kExitOk) << err_;
  const int rc = Run(ItemsCommand(), {"--project", kProject});
  // The outside folder is removed before the exit code is checked, because a failing ASSERT would
  // leave the test at once and the folder behind.
  std::filesystem::remove_all(outside);
  // A folder that cannot be read does not fail the command; it appears in the list with its reason
  // and is counted under inaccessible.
  ASSERT_EQ(rc, kExitOk) << err_;
  EXPECT_NE(out_.find("\\Blocked\\  (not accessible: access is denied (ERROR_ACCESS_DENIED))"), std::string::npos) << out_;
  EXPECT_NE(out_.find("\\Windows\\x.dll"), std::string::npos) << out_;
  EXPECT_NE(out_.find("  inaccessible          1"), std::string::npos) << out_;
}

TEST_F(SelectionCommandsTest, ItemsWithNothingToBackUpFails) {
  ASSERT_EQ(Run(SelectCommand(), {"--project", kProject, "--categories", "pim"}), kExitOk);  // no \pim.vol here
  // The selection is valid, as it names a category, but it yields no item. That is a different
  // failure from the empty selection refused when saving.
  EXPECT_EQ(Run(ItemsCommand(), {"--project", kProject}), kExitFailure);
  EXPECT_NE(err_.find("the selection holds nothing to back up"), std::string::npos) << err_;
}

}  // namespace
}  // namespace talvo::cli
