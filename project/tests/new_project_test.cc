/*
 * Runs the new-project checks, the storage choices, the set-count warning and the default-location
 * search against a simulated device. The fixture gives each test a device with one card and a
 * scripted prompter, which records messages and hands out queued answers. A typical test calls one
 * function, then compares its result with the recorded messages and with the folders now on the
 * device. The card list is state outside the device, so a test that changes cards calls
 * RefreshCardList() when the code under test should see the change.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "core/card_list.h"
#include "project/default_location.h"
#include "project/new_project_checks.h"
#include "project/tests/sets_fixture.h"
#include "tests/support/scripted_prompter.h"

namespace talvo {
namespace {

class NewProjectTest : public testing::SetsTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the next lines add the card to dev_ and then build
    // the card list from it.
    SetsTest::SetUp();
    dev_->AddCard(u"Storage Card");
    RefreshCardList();
  }
  void TearDown() override {
    SetsTest::TearDown();
    RefreshCardList();  // no device: no cards for the next test
  }
  // The root ends in a backslash because the project folder is formed by appending to it:
  // "\Storage Card\" leads to "\Storage Card\TalvoBackup\Messages\".
  static ProjectLocation Card(std::u16string root = u"\\Storage Card\\") {
    return ProjectLocation{ProjectLocation::Kind::kCard, std::move(root)};
  }
  static ProjectLocation Internal() { return ProjectLocation{ProjectLocation::Kind::kInternal, {}}; }
  testing::ScriptedPrompter prompter_;
};

TEST(ProjectNameTest, NameRule) {
  // The length limit is pinned from both sides: 22 characters pass and 23 fail. Dots are allowed
  // inside a name, as in "a.b c-d_e", but "." and ".." are refused, being path components with a
  // meaning of their own. Letters outside ASCII pass.
  const struct {
    std::u16string name;
    bool valid;
  } cases[] = {
      {u"Messages", true},
      {u"a.b c-d_e", true},
      {u"\u00dcberall \u65e5\u672c", true},
      {std::u16string(22, u'x'), true},
      {std::u16string(23, u'x'), false},
      {u"", false},
      {u"a:b", false},
      {u"a\tb", false},
      {u"a/b", false},
      {u"a\\b", false},
      {u"*", false},
      {u"why?", false},
      {u"\"q\"", false},
      {u"<>", false},
      {u"a|b", false},
      {u".", false},
      {u"..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidProjectName(c.name), c.valid) << ToUtf8(c.name);
}

TEST_F(NewProjectTest, LocationsOfferedToTheUser) {
  dev_->AddCard(u"SD2");
  RefreshCardList();
  const std::vector<LabelledLocation> locations = StorageLocations();
  // The size is asserted, not just expected, since the indexing below would run past the end of a
  // shorter list. Internal storage comes first, then the cards in the order they were added.
  ASSERT_EQ(locations.size(), 3u);
  EXPECT_EQ(locations[0].label, u"Internal storage");
  EXPECT_EQ(LocationRoot(locations[0].location), u"\\My Documents\\");
  EXPECT_EQ(locations[1].label, u"Storage Card");
  EXPECT_EQ(LocationRoot(locations[1].location), u"\\Storage Card\\");
  EXPECT_EQ(locations[2].label, u"SD2");
}

TEST_F(NewProjectTest, ChecksInTheirOrderWithTheirMessages) {
  // The first two rows also lack a location, yet the name problem is the one reported, which fixes
  // the order: empty, invalid, location, used. The last row is refused although no such folder
  // exists, so "default" is reserved whatever its case.
  const struct {
    std::u16string name;
    ProjectLocation location;
    NewProjectProblem problem;
    std::u16string message;
  } cases[] = {
      {u"", ProjectLocation{}, NewProjectProblem::kNameEmpty, u"Project name empty"},
      {u"a:b", ProjectLocation{}, NewProjectProblem::kNameInvalid, u"Invalid project name"},
      {u"Good", ProjectLocation{}, NewProjectProblem::kNoLocation, u"Select location please"},
      {u"default", Card(), NewProjectProblem::kNameUsed, u"Project name already used"},
  };
  for (const auto& c : cases) {
    // Messages pile up in the prompter, so they are cleared for each row; otherwise the count of 1
    // below would fail from the second row on.
    prompter_.messages.clear();
    const NewProjectResult r = CheckNewProject(c.name, c.location, false, &prompter_);
    EXPECT_EQ(r.problem, c.problem) << ToUtf8(c.name);
    ASSERT_EQ(prompter_.messages.size(), 1u) << ToUtf8(c.name);
    EXPECT_EQ(prompter_.messages[0].text, c.message);
    EXPECT_EQ(prompter_.messages[0].caption, u"Warning");
  }
  EXPECT_FALSE(dev_->Exists(u"\\Storage Card\\TalvoBackup"));
}

TEST_F(NewProjectTest, ProjectOnACardAndTheSameNameAgain) {
  // Neither TalvoBackup nor the project folder exists on the card yet, so this call has to create
  // both levels.
  NewProjectResult r = CheckNewProject(u"Messages", Card(), false, &prompter_);
  ASSERT_EQ(r.problem, NewProjectProblem::kNone);
  EXPECT_EQ(r.folder, u"\\Storage Card\\TalvoBackup\\Messages\\");
  EXPECT_TRUE(dev_->Exists(r.folder));
  EXPECT_TRUE(prompter_.messages.empty());
  // The folder made by the first call is what makes this name used, and the comparison ignores
  // case. No message was recorded before, so the count of 1 belongs to this call.
  r = CheckNewProject(u"MESSAGES", Card(), false, &prompter_);
  EXPECT_EQ(r.problem, NewProjectProblem::kNameUsed);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"Project name already used");
}

TEST_F(NewProjectTest, InternalStorageAsksFirst) {
  // One No is queued. The first call uses it up, the call with a null prompter takes nothing, and
  // the last call finds the queue empty, which counts as Yes.
  prompter_.message_answers = {kIdNo};
  NewProjectResult r = CheckNewProject(u"PIM", Internal(), false, &prompter_);
  EXPECT_EQ(r.problem, NewProjectProblem::kInternalDeclined);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, kInternalStorageQuestion);
  EXPECT_EQ(prompter_.messages[0].style & kMbButtonMask, kMbYesNo);
  EXPECT_FALSE(dev_->Exists(u"\\My Documents\\TalvoBackup\\PIM"));
  // Without anyone to ask, internal storage is not confirmed.
  EXPECT_EQ(CheckNewProject(u"PIM", Internal(), false, nullptr).problem, NewProjectProblem::kInternalDeclined);
  r = CheckNewProject(u"PIM", Internal(), false, &prompter_);  // answered Yes
  ASSERT_EQ(r.problem, NewProjectProblem::kNone);
  EXPECT_EQ(r.folder, u"\\My Documents\\TalvoBackup\\PIM\\");
  EXPECT_TRUE(dev_->Exists(r.folder));
}

TEST_F(NewProjectTest, CardThatIsNotInsertedCreatesNothing) {
  // The card list is not refreshed here, so it still dates from SetUp(). The missing card
  // therefore shows up as a failure to create the folder.
  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", false), 0u);
  const NewProjectResult r = CheckNewProject(u"Lost", Card(), false, &prompter_);
  EXPECT_EQ(r.problem, NewProjectProblem::kCreateFailed);
  EXPECT_EQ(r.error, err::kPathNotFound);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_TRUE(StartsWithNoCase(prompter_.messages[0].text, u"Failed to create project folder:\n"));
  EXPECT_FALSE(dev_->Exists(u"\\Storage Card"));
}

TEST_F(NewProjectTest, DefaultProjectAcceptsAnExistingFolder) {
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Storage Card\\TalvoBackup"), 0u);
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Storage Card\\TalvoBackup\\Default"), 0u);
  // With the third argument true, the empty name is accepted and becomes "Default", and an
  // existing folder is no obstacle. The same empty name with false gives kNameEmpty.
  const NewProjectResult r = CheckNewProject(u"", Card(), true, &prompter_);
  EXPECT_EQ(r.problem, NewProjectProblem::kNone);
  EXPECT_EQ(r.folder, u"\\Storage Card\\TalvoBackup\\Default\\");
}

TEST_F(NewProjectTest, WarnsWhenMoreSetsExistThanTheMaximum) {
  for (const char16_t* name : {u"Device Owner 26-03-01 10-00", u"Device Owner 26-03-02 10-00",
                               u"Device Owner 26-03-03 10-00", u"Device Owner 26-03-04 10-00",
                               u"Device Owner 26-03-05 10-00"}) {
    MakeFolder(name);
  }
  // Five sets against a maximum of 2 give the warning. Five against 5 do not, so the limit itself
  // is still allowed, and a maximum of 0 means no limit.
  EXPECT_TRUE(WarnIfMoreSetsThanMaximum(project_, 2, &prompter_));
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, u"Warning!\nThere are more backup sets than allowed maximum.");
  EXPECT_EQ(prompter_.messages[0].caption, u"Warning");
  EXPECT_FALSE(WarnIfMoreSetsThanMaximum(project_, 5, &prompter_));
  EXPECT_FALSE(WarnIfMoreSetsThanMaximum(project_, 0, &prompter_));
  EXPECT_EQ(prompter_.messages.size(), 1u);
}

TEST_F(NewProjectTest, DefaultLocationCandidates) {
  // None exists: the first card.
  EXPECT_EQ(FindDefaultLocation(&prompter_), u"\\Storage Card\\TalvoBackup\\Default\\");
  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", false), 0u);
  RefreshCardList();
  EXPECT_EQ(FindDefaultLocation(&prompter_), u"\\My Documents\\TalvoBackup\\Default\\");
  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", true), 0u);
  RefreshCardList();
  // Only the internal one exists: that one.
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents\\TalvoBackup\\Default"), 0u);
  // The card is inserted again but has no project folder, so the existing internal folder wins
  // over the card that was preferred when neither existed.
  EXPECT_EQ(FindDefaultLocation(&prompter_), u"\\My Documents\\TalvoBackup\\Default\\");
  // Both: the user picks; a cancel, or nobody to ask, takes the card.
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Storage Card\\TalvoBackup"), 0u);
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Storage Card\\TalvoBackup\\Default"), 0u);
  // The answers are used in order: 0 picks the internal folder in the next call, and -1 is the
  // cancel in the call after it.
  prompter_.choice_answers = {0, -1};
  EXPECT_EQ(FindDefaultLocation(&prompter_), u"\\My Documents\\TalvoBackup\\Default\\");
  EXPECT_EQ(FindDefaultLocation(&prompter_), u"\\Storage Card\\TalvoBackup\\Default\\");
  EXPECT_EQ(FindDefaultLocation(nullptr), u"\\Storage Card\\TalvoBackup\\Default\\");
}

}  // namespace
}  // namespace talvo
