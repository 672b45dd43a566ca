// Naming, deleting and pruning backup sets through tbackup, run in-process on a device
// whose sets are made by hand.
#include "tools/tbackup/set_commands.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "core/card_list.h"
#include "core/options.h"
#include "core/registry_key.h"
#include "project/project_list.h"
#include "tests/support/test_device.h"
#include "tools/tbackup/project_commands.h"
#include "tools/tbackup/tests/command_runner.h"

namespace talvo::cli {
namespace {

// The project is created below without a location and ends up on the card. This path has to match
// that choice, because MakeSet writes into it directly.
constexpr std::u16string_view kFolder = u"\\Storage Card\\TalvoBackup\\P\\";

class SetCommandsTest : public testing::DeviceTest {
 protected:
  // The owner name goes into the registry because pruning looks only at sets that begin with it.
  // The card must be present and listed before the project is created, since the project is placed
  // on it.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents"), 0u);
    RegistryKey key(u"ControlPanel\\Owner", platform::RegRoot::kCurrentUser);
    ASSERT_TRUE(key.open(u"", true));
    ASSERT_TRUE(key.setString(u"Owner", u"Device Owner"));
    dev_->AddCard(u"Storage Card");
    RefreshCardList();
    GlobalOptions() = Options{};
    ASSERT_EQ(RunCommand(ProjectCommand(), {"new", "P"}).rc, kExitOk);
  }
  void TearDown() override {
    DeviceTest::TearDown();
    RefreshCardList();
    Projects().GetProjectList();
  }
  // A set is a folder holding at least one archive. The single byte is no real zip file, which is
  // enough for commands that work on names and sizes, and it is the 1 B that the pruning output
  // shows.
  void MakeSet(const std::u16string& name) { dev_->WriteFile(std::u16string(kFolder) + name + u"\\10000000.zip", "z"); }
  bool SetExists(const std::u16string& name) { return dev_->Exists(std::u16string(kFolder) + name); }
};

TEST_F(SetCommandsTest, ASetIsNamedByNameTimePinnedNameUniqueBeginningOrLatest) {
  MakeSet(u"Device Owner 26-03-01 10-00");
  MakeSet(u"Device Owner 26-03-02 10-00");
  MakeSet(u"=Device Owner 26-03-03 10-00");
  // The rows share three sets, the newest of them pinned from the start. A reference may leave out
  // the owner, the pin mark or the end of the name and is matched without regard to case, but a
  // beginning that fits several sets is refused with the candidates listed.
  const struct {
    const char* ref;
    int rc;
    const char* shown;  // in the output
  } cases[] = {
      {"latest", kExitOk, "Already pinned: =Device Owner 26-03-03 10-00"},
      {"26-03-01 10-00", kExitOk, "Pinned =Device Owner 26-03-01 10-00"},
      {"device owner 26-03-02", kExitOk, "Pinned =Device Owner 26-03-02 10-00"},
      {"Device Owner 26-03-03 10-00", kExitOk, "Already pinned: =Device Owner 26-03-03 10-00"},
      {"=device owner 26-03-03 10-00", kExitOk, "Already pinned: =Device Owner 26-03-03 10-00"},
      {"Device Owner 26-03-0", kExitUsage, "fits 3 backup sets (=Device Owner 26-03-03 10-00, "},
      {"Nobody", kExitNotFound, "set 'Nobody': project P has no such backup set (ERROR_OBJECT_NOT_FOUND)"},
  };
  for (const auto& c : cases) {
    const CommandResult r = RunCommand(PinCommand(), {c.ref, "--project", "P"});
    EXPECT_EQ(r.rc, c.rc) << c.ref;
    // Both outputs are joined because successful rows print to one and refused rows to the other.
    EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << c.ref << ": " << r.out << r.err;
    // Both sets are unpinned after every row so that the next row finds them as they were made.
    // The exit codes are ignored because a row pins at most one of them.
    RunCommand(UnpinCommand(), {"26-03-01 10-00", "--project", "P"});
    RunCommand(UnpinCommand(), {"26-03-02 10-00", "--project", "P"});
  }
  // A project without sets has no latest one.
  ASSERT_EQ(RunCommand(ProjectCommand(), {"new", "Empty"}).rc, kExitOk);
  const CommandResult r = RunCommand(PinCommand(), {"latest", "--project", "Empty"});
  EXPECT_EQ(r.rc, kExitNotFound);
  EXPECT_NE(r.err.find("project Empty has no backup set yet"), std::string::npos) << r.err;
}

TEST_F(SetCommandsTest, RmDeletesASetAndAPinnedOneOnlyWithForce) {
  MakeSet(u"Device Owner 26-03-01 10-00");
  MakeSet(u"=Device Owner 26-03-02 10-00");
  // Archives a killed run left under their temporary names go with their set.
  const std::u16string old_set = std::u16string(kFolder) + u"Device Owner 26-03-01 10-00";
  // The names differ from those of finished archives and one lies in a subfolder, so the set's
  // folder disappears only if the deletion takes everything in it.
  dev_->WriteFile(old_set + u"\\REXP000.zip", "partial");
  dev_->WriteFile(old_set + u"\\smll\\REXP001.zip", "partial");
  CommandResult r = RunCommand(SetsCommand(), {"rm", "26-03-01 10-00", "--project", "P"});
  EXPECT_EQ(r.rc, kExitOk) << r.err;
  EXPECT_FALSE(SetExists(u"Device Owner 26-03-01 10-00"));
  // The older set is gone, so latest now means the pinned one. Pinned sets therefore count when a
  // set is looked up, although pruning passes over them.
  r = RunCommand(SetsCommand(), {"rm", "latest", "--project", "P"});
  EXPECT_EQ(r.rc, kExitFailure);
  EXPECT_NE(r.err.find("set =Device Owner 26-03-02 10-00 is pinned (ERROR_ACCESS_DENIED); --force deletes it"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(SetExists(u"=Device Owner 26-03-02 10-00"));
  // The set is still there because the attempt without --force deleted nothing, and the same
  // reference finds it again.
  r = RunCommand(SetsCommand(), {"rm", "latest", "--project", "P", "--force"}, true);
  EXPECT_EQ(r.rc, kExitOk);
  EXPECT_NE(r.out.find("\"deleted\":[{\"name\":\"=Device Owner 26-03-02 10-00\""), std::string::npos) << r.out;
  EXPECT_FALSE(SetExists(u"=Device Owner 26-03-02 10-00"));
}

TEST_F(SetCommandsTest, PruneKeepsTheNewestAndNeverCountsAPinnedSet) {
  // Four ordinary sets count towards the limit. The pinned set and the other owner's set are both
  // older than these, so they would be the first to go if age alone decided.
  for (const char16_t* day : {u"01", u"02", u"03", u"04"}) MakeSet(u"Device Owner 26-03-" + std::u16string(day) + u" 10-00");
  MakeSet(u"=Device Owner 26-02-01 10-00");
  MakeSet(u"Someone Else 26-01-01 10-00");  // another owner's set: rotation never sees it
  // With two to keep, the sets of days 03 and 04 stay and those of days 01 and 02 are named,
  // oldest first. The dry run must leave them in place, which the next check confirms.
  CommandResult r = RunCommand(SetsCommand(), {"prune", "--keep", "2", "--dry-run", "--project", "P"});
  EXPECT_EQ(r.rc, kExitOk);
  EXPECT_EQ(r.out, "Would delete Device Owner 26-03-01 10-00 (1 B)\nWould delete Device Owner 26-03-02 10-00 (1 B)\n");
  EXPECT_TRUE(SetExists(u"Device Owner 26-03-01 10-00"));
  r = RunCommand(SetsCommand(), {"prune", "--keep", "2", "--project", "P"});
  EXPECT_EQ(r.rc, kExitOk) << r.err;
  EXPECT_FALSE(SetExists(u"Device Owner 26-03-01 10-00"));
  EXPECT_FALSE(SetExists(u"Device Owner 26-03-02 10-00"));
  // These are the two newest sets of the owner and the two that pruning does not count.
  for (const char16_t* kept : {u"Device Owner 26-03-03 10-00", u"Device Owner 26-03-04 10-00",
                               u"=Device Owner 26-02-01 10-00", u"Someone Else 26-01-01 10-00"}) {
    EXPECT_TRUE(SetExists(kept)) << ToUtf8(kept);
  }
  // Without --keep the project's maximum counts; a project that keeps every set needs one.
  r = RunCommand(SetsCommand(), {"prune", "--project", "P"});
  // The project was created without a maximum, so the command has no number to work with and
  // refuses instead of choosing one.
  EXPECT_EQ(r.rc, kExitUsage);
  // With a maximum of 1, only the newest unpinned set of the owner stays: day 03 goes and day 04
  // remains.
  ASSERT_EQ(RunCommand(ProjectCommand(), {"set", "P", "--max-sets", "1"}).rc, kExitOk);
  r = RunCommand(SetsCommand(), {"prune", "--project", "P"});
  EXPECT_EQ(r.rc, kExitOk);
  EXPECT_FALSE(SetExists(u"Device Owner 26-03-03 10-00"));
  EXPECT_TRUE(SetExists(u"Device Owner 26-03-04 10-00"));
}

}  // namespace
}  // namespace talvo::cli
