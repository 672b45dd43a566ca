/*
 * Covers the list of projects found in internal storage and on cards, and how projects in it are
 * opened, renamed, deleted and refreshed. Entry 0 is the default project, with an empty path, and
 * the others follow in path order without regard to case. Tests create the folders first and then
 * call GetProjectList(), which picks them up. The list also holds the current project and its
 * index; since renaming, deleting and refreshing shift entries, the tests look projects up by name
 * again afterwards.
 */
#include "project/project_list.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "core/card_list.h"
#include "core/options.h"
#include "project/project_file.h"
#include "project/tests/sets_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/error_matchers.h"

namespace talvo {
namespace {

class ProjectListTest : public testing::SetsTest {
 protected:
  void SetUp() override {
    SetsTest::SetUp();  // makes \My Documents\TalvoBackup\P
    dev_->AddCard(u"Storage Card");
    dev_->AddCard(u"A Card");
    RefreshCardList();
  }
  void TearDown() override {
    SetsTest::TearDown();
    RefreshCardList();
  }
  // A named project with a saved file.
  std::u16string MakeProject(std::u16string_view root, std::u16string_view name, uint16_t max_sets = 0) {
    platform::FileSystem& fs = dev_->device().files();
    (void)fs.CreateDirectory(std::u16string(root) + u"TalvoBackup");  // shared by the projects of the root
    // The folder ends in a backslash, the same form in which the list returns its paths, so the
    // two can be compared directly.
    const std::u16string folder = std::u16string(root) + u"TalvoBackup\\" + std::u16string(name) + u"\\";
    // Failures are recorded with EXPECT because the ASSERT macros return without a value, which
    // does not compile in a function that returns a string.
    EXPECT_EQ(fs.CreateDirectory(folder), 0u);
    Project p;
    p.folder = folder;
    p.record.max_sets = max_sets;
    EXPECT_EQ(SaveProject(p), 0u);
    return folder;
  }
  std::vector<std::u16string> Paths(const ProjectList& list) {
    std::vector<std::u16string> out;
    for (size_t i = 0; i < list.size(); ++i) out.push_back(list.path(i));
    return out;
  }
  ProjectList list_;
  testing::ScriptedPrompter prompter_;
};

TEST_F(ProjectListTest, ListOrderAndWhatCounts) {
  MakeProject(u"\\Storage Card\\", u"Aardvark");
  MakeProject(u"\\A Card\\", u"Zebra");
  MakeProject(u"\\My Documents\\", u"zz");
  MakeProject(u"\\My Documents\\", std::u16string(22, u'n'));
  // A name of 23 characters is one over the limit and is left out, while the one with 22 is
  // listed. The "DEFAULT" folder and the plain file below are left out too; the default project
  // already has entry 0.
  ASSERT_THAT(dev_->device().files().CreateDirectory(u"\\My Documents\\TalvoBackup\\" + std::u16string(23, u'l')), testing::IsOk());
  ASSERT_THAT(dev_->device().files().CreateDirectory(u"\\Storage Card\\TalvoBackup\\DEFAULT"), testing::IsOk());
  dev_->WriteFile(u"\\Storage Card\\TalvoBackup\\file.txt", "not a project");
  list_.GetProjectList();
  // The whole path is sorted, so "\A Card\" comes before "\My Documents\" whatever the project
  // names are. The name of n's stands before "P", which it would not if capitals sorted first.
  EXPECT_EQ(Paths(list_), (std::vector<std::u16string>{
                              u"",
                              u"\\A Card\\TalvoBackup\\Zebra\\",
                              u"\\My Documents\\TalvoBackup\\" + std::u16string(22, u'n') + u"\\",
                              u"\\My Documents\\TalvoBackup\\P\\",
                              u"\\My Documents\\TalvoBackup\\zz\\",
                              u"\\Storage Card\\TalvoBackup\\Aardvark\\",
                          }));
  EXPECT_EQ(list_.name(0), u"Default");
  EXPECT_EQ(list_.name(1), u"Zebra");
  EXPECT_EQ(list_.IndexOfName(u"aardvark"), 5);
  // The lookup by path ignores case and also accepts a path without its final backslash.
  EXPECT_EQ(list_.IndexOf(u"\\my documents\\talvobackup\\p"), 3);
  EXPECT_EQ(list_.IndexOf(u""), 0);
  EXPECT_EQ(list_.IndexOfName(u"nothing"), -1);
}

TEST_F(ProjectListTest, OpeningKeepsTheCurrentProjectOnFailure) {
  MakeProject(u"\\My Documents\\", u"Good", 7);
  MakeProject(u"\\My Documents\\", u"Zed", 9);
  dev_->WriteFile(u"\\My Documents\\TalvoBackup\\P\\project.tbprj", "bad");
  list_.GetProjectList();
  const int good = list_.IndexOfName(u"Good");
  const int bad = list_.IndexOfName(u"P");
  ASSERT_EQ(list_.OpenProject(good, nullptr), 0u);
  EXPECT_EQ(list_.current()->record.max_sets, 7);
  EXPECT_EQ(GlobalOptions().Project, static_cast<uint32_t>(good));
  // The pointer is kept to show that a failed open leaves the very same object current, and that
  // opening the current project again does not load it anew.
  Project* before = list_.current();
  EXPECT_EQ(list_.OpenProject(bad, nullptr), err::kReadFault);
  EXPECT_EQ(list_.current(), before);
  EXPECT_EQ(list_.current_index(), good);
  EXPECT_EQ(list_.OpenProject(good, nullptr), 0u);  // current already: nothing happens
  EXPECT_EQ(list_.current(), before);
  // The list is the default, Good, P and Zed, so 99 is clamped to index 3, which is Zed with its 9
  // sets. At the other end, -5 becomes 0.
  EXPECT_EQ(list_.OpenProject(99, nullptr), 0u);  // clamped to the last
  EXPECT_EQ(list_.current_index(), static_cast<int>(list_.size()) - 1);
  EXPECT_EQ(list_.current()->record.max_sets, 9);
  EXPECT_EQ(list_.OpenProject(-5, nullptr), err::kFileNotFound);  // 0: the default, never set up
}

TEST_F(ProjectListTest, RenameMovesTheFolderAndResorts) {
  const std::u16string old_folder = MakeProject(u"\\My Documents\\", u"Alpha");
  MakeProject(u"\\My Documents\\", u"Beta");
  ASSERT_THAT(dev_->device().files().CreateDirectory(old_folder + u"Device Owner 26-03-07 09-05"), testing::IsOk());
  list_.GetProjectList();
  const int alpha = list_.IndexOfName(u"Alpha");
  ASSERT_EQ(list_.OpenProject(alpha, nullptr), 0u);
  // These four refusals come first and must leave Alpha as it was, since the successful rename
  // below uses the same index.
  EXPECT_EQ(list_.RenameProjectTo(alpha, u"a:b"), err::kInvalidName);
  EXPECT_EQ(list_.RenameProjectTo(alpha, u"Default"), err::kInvalidName);
  EXPECT_EQ(list_.RenameProjectTo(alpha, u"Beta"), err::kAlreadyExists);
  EXPECT_EQ(list_.RenameProjectTo(0, u"Other"), err::kAccessDenied);
  ASSERT_EQ(list_.RenameProjectTo(alpha, u"Zulu"), 0u);
  EXPECT_FALSE(dev_->Exists(old_folder));
  EXPECT_TRUE(dev_->Exists(u"\\My Documents\\TalvoBackup\\Zulu\\Device Owner 26-03-07 09-05"));
  EXPECT_EQ(list_.path(static_cast<size_t>(list_.IndexOfName(u"Zulu"))), u"\\My Documents\\TalvoBackup\\Zulu\\");
  // The open project must follow its folder, or later saves would go to a path that no longer
  // exists. Its index moves as well: Alpha was entry 1, and Zulu sorts behind Beta and P as entry
  // 3.
  EXPECT_EQ(list_.current()->folder, u"\\My Documents\\TalvoBackup\\Zulu\\");
  EXPECT_EQ(list_.current_index(), list_.IndexOfName(u"Zulu"));
  EXPECT_GT(list_.IndexOfName(u"Zulu"), list_.IndexOfName(u"P"));
}

TEST_F(ProjectListTest, RenameAsksUntilANameWorks) {
  MakeProject(u"\\My Documents\\", u"Alpha");
  list_.GetProjectList();
  EXPECT_EQ(list_.RenameProject(0, &prompter_), err::kAccessDenied);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"Can't rename default project");
  EXPECT_EQ(prompter_.messages[0].caption, u"Warning");
  prompter_.messages.clear();
  // The first name is invalid and the second already exists, so each brings one message and
  // another question. The third works. After that the answers are used up, which counts as a
  // cancel and gives kAborted.
  prompter_.text_answers = {{true, u"bad|name"}, {true, u"P"}, {true, u"Gamma"}};
  ASSERT_EQ(list_.RenameProject(list_.IndexOfName(u"Alpha"), &prompter_), 0u);
  ASSERT_EQ(prompter_.messages.size(), 2u);
  EXPECT_EQ(prompter_.messages[0].text, u"Invalid project name");
  EXPECT_GE(list_.IndexOfName(u"Gamma"), 1);
  EXPECT_EQ(list_.RenameProject(list_.IndexOfName(u"Gamma"), &prompter_), err::kAborted);  // cancelled
}

TEST_F(ProjectListTest, DeleteTakesTheSetsAndOpensThePrevious) {
  MakeProject(u"\\My Documents\\", u"Alpha", 1);
  const std::u16string beta = MakeProject(u"\\My Documents\\", u"Beta", 2);
  // A file two levels below the project folder means that the deletion has to remove a whole tree,
  // not an empty folder.
  dev_->WriteFile(beta + u"Device Owner 26-03-07 09-05\\smll\\10000000.zip", "cluster");
  list_.GetProjectList();
  const int index = list_.IndexOfName(u"Beta");
  ASSERT_EQ(list_.OpenProject(index, nullptr), 0u);
  // Starts at 1 so that the 0 checked below proves DeleteProject wrote the result of opening the
  // neighbouring project.
  ErrorCode reopen = 1;
  ASSERT_EQ(list_.DeleteProject(nullptr, &reopen), 0u);
  EXPECT_EQ(reopen, 0u);
  EXPECT_FALSE(dev_->Exists(beta));
  EXPECT_EQ(list_.IndexOfName(u"Beta"), -1);
  // The list was the default, Alpha, Beta and P. Beta was entry 2, so the project opened in its
  // place is entry 1, Alpha.
  EXPECT_EQ(list_.current_index(), index - 1);
  EXPECT_EQ(list_.current()->name(), u"Alpha");
  // The default project was not set up in this test, so opening it needs the prompter. Deleting it
  // is then refused.
  ASSERT_EQ(list_.OpenProject(0, &prompter_), 0u);
  EXPECT_EQ(list_.DeleteProject(nullptr, &reopen), err::kAccessDenied);
}

TEST_F(ProjectListTest, RefreshAfterTheCardWentAway) {
  MakeProject(u"\\Storage Card\\", u"OnCard");
  MakeProject(u"\\My Documents\\", u"Home", 5);
  list_.GetProjectList();
  ASSERT_EQ(list_.OpenProject(list_.IndexOfName(u"OnCard"), nullptr), 0u);
  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", false), 0u);
  RefreshCardList();
  const int home = 1;  // the default, Home, P
  // The current project is gone from the list, so the index passed in decides which one is opened
  // instead.
  ASSERT_EQ(list_.Refresh(home, nullptr), 0u);
  EXPECT_EQ(list_.IndexOfName(u"OnCard"), -1);
  EXPECT_EQ(list_.current()->name(), u"Home");
  // Back again: the current project is found again by its path.
  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", true), 0u);
  RefreshCardList();
  // Home is still in the list, so the index 0 is not used. Falling back to it would try to open
  // the default project, which fails without a window when it was not set up.
  ASSERT_EQ(list_.Refresh(0, nullptr), 0u);
  EXPECT_EQ(list_.current()->name(), u"Home");
}

}  // namespace
}  // namespace talvo
