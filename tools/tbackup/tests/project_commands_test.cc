/*
 * Runs the project, projects, sets, pin and unpin commands in-process on a temporary device with
 * one storage card, then checks exit codes, text or JSON output and the files left behind. Within
 * a test, state carries over from run to run: projects live on the device, and the current one is
 * an index in the global options. The card and project lists are shared by the process as well, so
 * the fixture resets them around each test. A test that changes the cards itself has to refresh
 * the card list before its next command.
 */
#include "tools/tbackup/project_commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "core/card_list.h"
#include "core/options.h"
#include "core/registry_key.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"
#include "tools/tbackup/set_commands.h"
#include "tools/tbackup/tests/command_runner.h"

namespace talvo::cli {
namespace {

using Result = CommandResult;


class ProjectCommandsTest : public testing::DeviceTest {
 protected:
  // The order matters: the base class provides the device, the card is added to it, and then the
  // card list is read again to include it.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents"), 0u);
    // The set folders written by the tests below begin with this same owner name.
    RegistryOwner(u"Device Owner");
    dev_->AddCard(u"Storage Card");
    RefreshCardList();
    // The options outlive a test, so a project index chosen by an earlier one would otherwise
    // still select the current project here.
    GlobalOptions() = Options{};
  }
  // The lists are read again after the base teardown, so that they do not carry this test's card
  // and projects into the next test.
  void TearDown() override {
    DeviceTest::TearDown();
    RefreshCardList();
    Projects().GetProjectList();
  }
  void RegistryOwner(std::u16string_view owner) {
    RegistryKey key(u"ControlPanel\\Owner", platform::RegRoot::kCurrentUser);
    ASSERT_TRUE(key.open(u"", true));
    ASSERT_TRUE(key.setString(u"Owner", owner));
  }
  // Output and errors stay apart here: plain runs report errors in `err`, while a failing --json
  // run puts its error object in `out`.
  Result Run(const Command& command, std::vector<std::string> args, bool json = false) {
    return RunCommand(command, args, json);
  }
  // Writes the password with a line end, which the command does not count as part of it. The path
  // is the same each time, so a new call overwrites the last password; use the file before asking
  // for another. An empty password gives a file holding just the line end.
  std::string PasswordFile(const std::string& password) {
    const std::string path = dev_->root() + "/password.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs((password + "\n").c_str(), f);
    std::fclose(f);
    return path;
  }
};

TEST_F(ProjectCommandsTest, NewProjectOnTheCardAndTheList) {
  // No --location is given, and the project lands on the storage card.
  Result r = Run(ProjectCommand(), {"new", "Messages", "--compression", "maximum", "--max-sets", "3"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  EXPECT_NE(r.out.find("\\Storage Card\\TalvoBackup\\Messages\\"), std::string::npos);
  EXPECT_TRUE(dev_->Exists(u"\\Storage Card\\TalvoBackup\\Messages\\project.tbprj"));

  // Names are compared without regard to case, so "messages" collides with "Messages".
  r = Run(ProjectCommand(), {"new", "messages"});
  EXPECT_EQ(r.rc, kExitFailure);
  EXPECT_NE(r.err.find("Project name already used"), std::string::npos);

  r = Run(ProjectsCommand(), {}, true);
  ASSERT_EQ(r.rc, kExitOk);
  // The whole text is compared, so the field order counts too. Default is listed at index 0
  // although it was never set up, hence its null folder and location. It also stays current:
  // creating a project does not switch to it.
  EXPECT_EQ(r.out,
            "{\"projects\":[{\"index\":0,\"name\":\"Default\",\"default\":true,\"current\":true,\"folder\":null,"
            "\"location\":null},{\"index\":1,\"name\":\"Messages\",\"default\":false,\"current\":false,"
            "\"folder\":\"\\\\Storage Card\\\\TalvoBackup\\\\Messages\\\\\",\"location\":\"Storage Card\"}]}\n");

  r = Run(ProjectCommand(), {"show", "Messages"}, true);
  ASSERT_EQ(r.rc, kExitOk) << r.out;
  EXPECT_NE(r.out.find("\"compression\":\"maximum\""), std::string::npos);
  EXPECT_NE(r.out.find("\"max_sets\":3"), std::string::npos);
  // A project without backups reports a null newest set, not an empty string.
  EXPECT_NE(r.out.find("\"sets\":0,\"newest_set\":null"), std::string::npos);
}

TEST_F(ProjectCommandsTest, InternalStorageNeedsConfirmation) {
  // There is no terminal to ask on, so the question counts as not confirmed.
  Result r = Run(ProjectCommand(), {"new", "Home", "--location", "internal"});
  EXPECT_EQ(r.rc, kExitFailure);
  EXPECT_NE(r.err.find("--yes"), std::string::npos);
  // Even the parent folder must be absent, which shows that the refusal comes before anything is
  // created.
  EXPECT_FALSE(dev_->Exists(u"\\My Documents\\TalvoBackup"));
  r = Run(ProjectCommand(), {"new", "Home", "--location", "internal", "--yes"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  EXPECT_TRUE(dev_->Exists(u"\\My Documents\\TalvoBackup\\Home\\project.tbprj"));
}

TEST_F(ProjectCommandsTest, UsageAndBadNames) {
  // The rows separate three kinds of refusal: a malformed command line is a usage error, a
  // well-formed one with a forbidden name such as "a:b" is a failure, and an unknown card is "not
  // found".
  const struct {
    std::vector<std::string> args;
    int rc;
  } cases[] = {
      {{}, kExitUsage},
      {{"new"}, kExitUsage},
      {{"new", "X", "--compression", "tiny"}, kExitUsage},
      {{"new", "X", "--max-sets", "-1"}, kExitUsage},
      {{"new", "X", "--store-password"}, kExitUsage},  // without --encrypt
      {{"new", "X", "--bogus"}, kExitUsage},
      {{"new", "X", "Y"}, kExitUsage},
      {{"rename", "X"}, kExitUsage},
      {{"new", "a:b"}, kExitFailure},
      {{"new", "X", "--location", "No Such Card"}, kExitNotFound},
      {{"--help"}, kExitOk},
  };
  for (const auto& c : cases) {
    const Result r = Run(ProjectCommand(), c.args);
    // The label names the first two arguments of a failing row; the row without arguments needs
    // its own case, as args[0] does not exist there.
    EXPECT_EQ(r.rc, c.rc) << (c.args.empty() ? "" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
  }
  // Several rows ask for a project named X, and none of them may leave its folder behind.
  EXPECT_FALSE(dev_->Exists(u"\\Storage Card\\TalvoBackup\\X"));
  EXPECT_EQ(Run(ProjectsCommand(), {"extra"}).rc, kExitUsage);
  EXPECT_EQ(Run(SetsCommand(), {"--help"}).rc, kExitOk);
  EXPECT_EQ(Run(PinCommand(), {}).rc, kExitUsage);
  EXPECT_EQ(Run(UnpinCommand(), {"--help"}).rc, kExitOk);
}

TEST_F(ProjectCommandsTest, EncryptionSettingsAndThePassword) {
  Result r = Run(ProjectCommand(), {"new", "Safe", "--encrypt", "aes", "--password-file", PasswordFile("s3cret pass"),
                                    "--store-password", "--encrypt-known-files"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  const std::string file = dev_->ReadFile(u"\\Storage Card\\TalvoBackup\\Safe\\project.tbprj");
  // The five bytes are "s3c" in little-endian UTF-16, so the password must not stand in the file
  // as plain text. The length is passed because the zero bytes would otherwise end the search
  // string at "s".
  EXPECT_EQ(file.find("s\0003\000c", 0, 5), std::string::npos);
  Project loaded;
  ASSERT_EQ(LoadProject(u"\\Storage Card\\TalvoBackup\\Safe\\", nullptr, &loaded), 0u);
  // Loading gives the password back in readable form, so what was stored can be recovered and is
  // not a one-way digest.
  EXPECT_EQ(loaded.password(), u"s3cret pass");
  // Just the low 16 bits are compared. kProjectFlagNewDefaults is set without any option asking
  // for it; the other four flags come from the command line.
  EXPECT_EQ(loaded.record.flags & 0xFFFF, kProjectFlagNewDefaults | kProjectFlagEncrypt | kProjectFlagAes |
                                              kProjectFlagStorePassword | kProjectFlagEncryptKnownFiles);
  r = Run(ProjectCommand(), {"show", "Safe"});
  ASSERT_EQ(r.rc, kExitOk);
  EXPECT_NE(r.out.find("Safe AES (slow), password stored"), std::string::npos);
  // The text says that a password is stored but must not reveal it.
  EXPECT_EQ(r.out.find("s3cret"), std::string::npos);

  // Refused, never cut: a password of 31 characters, an empty one, none at all.
  r = Run(ProjectCommand(), {"new", "Long", "--encrypt", "zip", "--password-file", PasswordFile(std::string(31, 'p'))});
  // One character over the limit of 30 is enough for a refusal; a shortened password would not be
  // the one the user knows.
  EXPECT_EQ(r.rc, kExitPassword);
  EXPECT_NE(r.err.find("is longer than 30 characters"), std::string::npos) << r.err;
  r = Run(ProjectCommand(), {"new", "Empty", "--encrypt", "zip", "--password-file", PasswordFile("")});
  EXPECT_EQ(r.rc, kExitPassword);
  EXPECT_NE(r.err.find("is empty"), std::string::npos) << r.err;
  r = Run(ProjectCommand(), {"new", "NoPassword", "--encrypt", "zip"});  // nobody to ask
  EXPECT_EQ(r.rc, kExitPassword);
  // A refused password must not leave a half-made project on the card.
  EXPECT_FALSE(dev_->Exists(u"\\Storage Card\\TalvoBackup\\Long"));
  EXPECT_FALSE(dev_->Exists(u"\\Storage Card\\TalvoBackup\\NoPassword"));
}

TEST_F(ProjectCommandsTest, DefaultProjectSetUpFromTheCommandLine) {
  Result r = Run(ProjectCommand(), {"show", "Default"});
  EXPECT_EQ(r.rc, kExitNotFound);  // never set up, and nothing is made up without a user
  // "new" with the name Default sets up the entry that the list already shows, instead of adding
  // another.
  r = Run(ProjectCommand(), {"new", "Default", "--max-sets", "2"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  std::u16string path;
  // The default project's folder is recorded apart from the project itself, and the path ends in a
  // backslash.
  ASSERT_EQ(ReadDefaultProjectPath(&path), 0u);
  EXPECT_EQ(path, u"\\Storage Card\\TalvoBackup\\Default\\");
  EXPECT_TRUE(dev_->Exists(path));
  r = Run(ProjectCommand(), {"show"}, true);  // the current project: the default one
  ASSERT_EQ(r.rc, kExitOk);
  EXPECT_NE(r.out.find("\"default\":true"), std::string::npos);
  EXPECT_NE(r.out.find("\"max_sets\":2"), std::string::npos);
  // Once it is set up, Default is taken like any other name.
  EXPECT_EQ(Run(ProjectCommand(), {"new", "Default"}).rc, kExitFailure);
}

TEST_F(ProjectCommandsTest, DamagedProjectFileIsReportedAndLeftAlone) {
  ASSERT_EQ(Run(ProjectCommand(), {"new", "P"}).rc, kExitOk);
  // Three bytes are too short for a project file, so loading has to fail.
  dev_->WriteFile(u"\\Storage Card\\TalvoBackup\\P\\project.tbprj", "abc");
  // Both commands load the project by name, but one takes it as an argument and the other through
  // --project. Comparing addresses works because each function returns a reference to the same
  // command object on each call.
  for (const Command* c : {&ProjectCommand(), &SetsCommand()}) {
    const Result r = c == &ProjectCommand() ? Run(*c, {"show", "P"}) : Run(*c, {"--project", "P"});
    EXPECT_EQ(r.rc, kExitFailure);
    EXPECT_NE(r.err.find("cannot load project P"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(ERROR_READ_FAULT)"), std::string::npos) << r.err;
  }
  // The damaged file must not be replaced by a new or default one.
  EXPECT_EQ(dev_->ReadFile(u"\\Storage Card\\TalvoBackup\\P\\project.tbprj"), "abc");
  const Result j = Run(ProjectCommand(), {"show", "P"}, true);
  EXPECT_EQ(j.rc, kExitFailure);
  // With --json the error is looked for in `out`; 30 is the number of ERROR_READ_FAULT, the name
  // seen in the plain text above.
  EXPECT_NE(j.out.find("\"code\":30"), std::string::npos) << j.out;
}

TEST_F(ProjectCommandsTest, SetsPinAndUnpin) {
  ASSERT_EQ(Run(ProjectCommand(), {"new", "P"}).rc, kExitOk);
  const std::u16string folder = u"\\Storage Card\\TalvoBackup\\P\\";
  // Bytes 4 to 7 hold the error in little-endian order: 0x70 is 112, ERROR_DISK_FULL, which the
  // listing below must name. Together with the 1500-byte archive the set takes 8 + 1500 = 1508
  // bytes.
  dev_->WriteFile(folder + u"Device Owner 26-03-01 10-00\\project.error", std::string("\0\0\0\0\x70\0\0\0", 8));
  dev_->WriteFile(folder + u"Device Owner 26-03-01 10-00\\10000000.zip", std::string(1500, 'z'));
  dev_->WriteFile(folder + u"Device Owner 26-03-02 10-00\\project.error", std::string("\1\0\0\0\xFF\xFF\xFF\xFF", 8));
  dev_->WriteFile(folder + u"Device Owner 26-03-03 10-00\\project.error", "");
  dev_->WriteFile(folder + u"Device Owner 26-03-04 10-00\\project.error", std::string("\1\0", 2));
  // This folder has the owner's name but no date and time, so it is not a set and must stay out of
  // the listing.
  dev_->WriteFile(folder + u"Device Owner old\\project.error", "");

  Result r = Run(SetsCommand(), {"--project", "P"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  const size_t newest = r.out.find("26-03-04");
  const size_t oldest = r.out.find("26-03-01");
  ASSERT_NE(newest, std::string::npos);
  ASSERT_NE(oldest, std::string::npos);
  // A smaller position means printed earlier: the newest set comes first.
  EXPECT_LT(newest, oldest);
  EXPECT_NE(r.out.find("Valid backup set"), std::string::npos);
  EXPECT_NE(r.out.find("There was a crash during backup"), std::string::npos);
  EXPECT_NE(r.out.find("Backup completed with this error: DiskFull"), std::string::npos);
  EXPECT_EQ(r.out.find("old"), std::string::npos);

  // The name is given in lower case and still finds the set.
  r = Run(PinCommand(), {"device owner 26-03-01 10-00", "--project", "P"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  // Pinning renames the folder, putting "=" in front, so the mark is part of the name and needs no
  // file of its own.
  EXPECT_TRUE(dev_->Exists(folder + u"=Device Owner 26-03-01 10-00"));
  r = Run(SetsCommand(), {"--project", "P"}, true);
  ASSERT_EQ(r.rc, kExitOk);
  // The time comes from the folder name, behind the "=": 26-03-01 10-00 reads as 2026-03-01T10:00.
  // Pinning changes neither the size nor the recorded error.
  EXPECT_NE(r.out.find("{\"name\":\"=Device Owner 26-03-01 10-00\",\"path\":\"\\\\Storage Card\\\\TalvoBackup\\\\P\\\\="
                       "Device Owner 26-03-01 10-00\\\\\",\"time\":\"2026-03-01T10:00:00+00:00\",\"bytes\":1508,"
                       "\"state\":\"failed\",\"status_text\":\"Backup completed with this error: DiskFull\","
                       "\"error\":{\"code\":112,\"name\":\"ERROR_DISK_FULL\",\"message\":\"there is not enough space on "
                       "the storage\"},\"pinned\":true}"),
            std::string::npos)
      << r.out;
  // A short status file cannot tell that its backup finished.
  EXPECT_NE(r.out.find("\"time\":\"2026-03-04T10:00:00+00:00\",\"bytes\":2,\"state\":\"incomplete\""), std::string::npos)
      << r.out;
  r = Run(UnpinCommand(), {"=Device Owner 26-03-01 10-00", "--project", "P"}, true);
  ASSERT_EQ(r.rc, kExitOk);
  // Unpinning accepts the name with its "=" and reports the one without it, which is the folder's
  // name from then on.
  EXPECT_EQ(r.out, "{\"name\":\"Device Owner 26-03-01 10-00\",\"path\":\"\\\\Storage Card\\\\TalvoBackup\\\\P\\\\"
                   "Device Owner 26-03-01 10-00\\\\\",\"pinned\":false}\n");
  // A well-formed name that matches no set is "not found", not a usage error.
  EXPECT_EQ(Run(PinCommand(), {"Device Owner 20-01-01 00-00", "--project", "P"}).rc, kExitNotFound);
}

TEST_F(ProjectCommandsTest, ProjectOnACardThatIsNotInserted) {
  ASSERT_EQ(Run(ProjectCommand(), {"new", "Default"}).rc, kExitOk);
  ASSERT_EQ(Run(ProjectCommand(), {"new", "Trip"}).rc, kExitOk);
  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", false), 0u);
  // Without this the command could still work from a list that holds the removed card.
  RefreshCardList();
  Result r = Run(SetsCommand(), {"--project", "Trip"});
  EXPECT_EQ(r.rc, kExitNotFound);
  // An ordinary project is known by its folder on a card, so it disappears along with the card.
  EXPECT_NE(r.err.find("--project Trip: there is no such project"), std::string::npos) << r.err;
  r = Run(SetsCommand(), {"--project", "Default"});
  EXPECT_EQ(r.rc, kExitNotFound);
  // The default project's path is recorded off the card, so the message can name the card to
  // insert.
  EXPECT_NE(r.err.find("the default project is on the storage card 'Storage Card', which is not inserted"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Run(ProjectCommand(), {"show", "Default"}).rc, kExitNotFound);
  // The failed commands must not create the missing card's folder, which would then look like a
  // card.
  EXPECT_FALSE(dev_->Exists(u"\\Storage Card"));
}

TEST_F(ProjectCommandsTest, SetChangesOnlyWhatIsGivenAndEncryptionAsThePageDoes) {
  ASSERT_EQ(Run(ProjectCommand(), {"new", "P", "--max-sets", "3"}).rc, kExitOk);
  Result r = Run(ProjectCommand(), {"set", "P", "--compression", "maximum", "--stop-apps"}, true);
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  // The maximum of 3 given at creation survives a change that does not mention it.
  EXPECT_NE(r.out.find("\"compression\":\"maximum\",\"max_sets\":3,\"stop_apps\":true"), std::string::npos) << r.out;
  // Encryption on: the password is given, here by a file, and kept only when asked.
  r = Run(ProjectCommand(), {"set", "P", "--encrypt", "zip", "--password-file", PasswordFile("pw 1")});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  Project loaded;
  ASSERT_EQ(LoadProject(u"\\Storage Card\\TalvoBackup\\P\\", nullptr, &loaded), 0u);
  EXPECT_TRUE(loaded.has_flag(kProjectFlagEncrypt));
  // Encryption is on but --store-password was not given, so the file holds no password and loading
  // yields an empty one.
  EXPECT_FALSE(loaded.has_flag(kProjectFlagStorePassword));
  EXPECT_EQ(loaded.password(), u"");
  // With a set made meanwhile, a change of the encryption asks first.
  dev_->WriteFile(u"\\Storage Card\\TalvoBackup\\P\\Device Owner 26-03-01 10-00\\project.error", "");
  r = Run(ProjectCommand(), {"set", "P", "--encrypt", "aes", "--change-password", "--password-file", PasswordFile("pw 2")});
  // The project now has a set and there is no terminal to confirm on, so the change fails without
  // --yes.
  EXPECT_EQ(r.rc, kExitFailure);
  EXPECT_NE(r.err.find("the encryption settings were not changed"), std::string::npos) << r.err;
  ASSERT_EQ(LoadProject(u"\\Storage Card\\TalvoBackup\\P\\", nullptr, &loaded), 0u);
  // The refusal covers the whole change: the project loaded again still lacks the AES flag.
  EXPECT_FALSE(loaded.has_flag(kProjectFlagAes));
  r = Run(ProjectCommand(), {"set", "P", "--encrypt", "aes", "--change-password", "--store-password", "--password-file",
                             PasswordFile("pw 2"), "--yes"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  ASSERT_EQ(LoadProject(u"\\Storage Card\\TalvoBackup\\P\\", nullptr, &loaded), 0u);
  EXPECT_TRUE(loaded.has_flag(kProjectFlagAes));
  EXPECT_EQ(loaded.password(), u"pw 2");
  // The limit from the first command is still there after the encryption changes.
  EXPECT_EQ(loaded.record.max_sets, 3u);
  // A maximum below the sets there are is taken, with a word on what happens next.
  r = Run(ProjectCommand(), {"set", "P", "--max-sets", "0"});
  EXPECT_EQ(r.rc, kExitOk);
  EXPECT_EQ(Run(ProjectCommand(), {"set", "P", "--compression", "tiny"}).rc, kExitUsage);
  EXPECT_EQ(Run(ProjectCommand(), {"set", "Nope", "--stop-apps"}).rc, kExitNotFound);
}

TEST_F(ProjectCommandsTest, UseMakesAProjectCurrentAndRmDeletesOneWhenConfirmed) {
  ASSERT_EQ(Run(ProjectCommand(), {"new", "Alpha"}).rc, kExitOk);
  ASSERT_EQ(Run(ProjectCommand(), {"new", "Beta"}).rc, kExitOk);
  // By number, as 'tbackup projects' shows it: 0 Default, 1 Alpha, 2 Beta.
  ASSERT_EQ(Run(ProjectCommand(), {"use", "2"}).rc, kExitOk);
  Result r = Run(ProjectCommand(), {"show"});
  // Without a name "show" uses the current project, so this proves what "use 2" selected.
  EXPECT_NE(r.out.find("Project         Beta"), std::string::npos) << r.out;
  r = Run(ProjectsCommand(), {});
  EXPECT_NE(r.out.find("*  2  Beta"), std::string::npos) << r.out;
  // A new project that sorts before it leaves it current.
  ASSERT_EQ(Run(ProjectCommand(), {"new", "Aardvark"}).rc, kExitOk);
  r = Run(ProjectsCommand(), {});
  // The list is now 0 Default, 1 Aardvark, 2 Alpha, 3 Beta. The current project is kept as an
  // index, so it has to move from 2 to 3 to stay on Beta.
  EXPECT_NE(r.out.find("*  3  Beta"), std::string::npos) << r.out;
  ASSERT_EQ(Run(ProjectCommand(), {"rm", "Aardvark", "--yes"}).rc, kExitOk);

  // Without a terminal the deletion needs --yes; the default project is never deleted.
  r = Run(ProjectCommand(), {"rm", "Alpha"});
  EXPECT_EQ(r.rc, kExitFailure);
  EXPECT_NE(r.err.find("project Alpha was not deleted (confirm it with --yes)"), std::string::npos) << r.err;
  EXPECT_TRUE(dev_->Exists(u"\\Storage Card\\TalvoBackup\\Alpha"));
  // For the default project even --yes does not help.
  EXPECT_EQ(Run(ProjectCommand(), {"rm", "Default", "--yes"}).rc, kExitFailure);
  r = Run(ProjectCommand(), {"rm", "alpha", "--yes"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  EXPECT_FALSE(dev_->Exists(u"\\Storage Card\\TalvoBackup\\Alpha"));
  // Beta moved up in the list and is still the current project.
  r = Run(ProjectCommand(), {"show"});
  EXPECT_NE(r.out.find("Project         Beta"), std::string::npos) << r.out;
  // With Alpha gone the list is 0 Default, 1 Beta, so the stored index must drop from 2 to 1; left
  // at 2 it would point past the end.
  EXPECT_EQ(GlobalOptions().Project, 1u);
  // Deleting the current project makes the default project current.
  ASSERT_EQ(Run(ProjectCommand(), {"rm", "Beta", "--yes"}).rc, kExitOk);
  // Index 0 is the default project, which is in the list even when it was not set up, so there is
  // still a current project.
  EXPECT_EQ(GlobalOptions().Project, 0u);
}

}  // namespace
}  // namespace talvo::cli
