// tbackup backup and tbackup log, run in-process on a device with the sample content:
// the first backup of a fresh device read back by unzip and 7-Zip, an update after no
// change, what the summary counts as new, changed and unchanged, a second backup in the
// same minute, a pinned set updated, single items that fail, passwords from a file and
// the environment, a card that fills up, -q and -v, and the log of unattended runs.
#include "tools/tbackup/backup_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/memory_stream.h"
#include "archive/zip_archive.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "core/options.h"
#include "engine/operation_log.h"
#include "engine/operation_log_text.h"
#include "sample/sample_device.h"
#include "project/backup_set.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/registry_items.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/set_archives.h"
#include "project/set_checksum.h"
#include "project/set_status.h"
#include "sysdata/capture_stream.h"
#include "sysdata/registry_capture.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"
#include "tools/tbackup/tests/command_runner.h"
#include "tools/tbackup/project_commands.h"
#include "tools/tbackup/set_commands.h"

namespace talvo::cli {
namespace {

using Result = CommandResult;


// Lists the archives lying directly in `folder`, as full device paths in the order the device
// reports them. Subfolders are not entered, so a set's cluster folder has to be listed by a call
// of its own. A folder that cannot be searched gives an empty list, and so does one without
// archives.
std::vector<std::u16string> ArchivesIn(std::u16string_view folder) {
  std::vector<std::u16string> paths;
  std::unique_ptr<platform::FindHandle> find;
  platform::FindData data;
  ErrorCode e = platform::CurrentDevice()->files().FindFirst(JoinPath(folder, u"*"), &find, &data);
  // FindFirst has already filled `data` with the first entry, so the entry is examined before Next
  // is called. Any nonzero code ends the loop, the end of the listing as well as a failure.
  while (e == 0) {
    if (!(data.attributes & platform::kAttrDirectory) && IsArchiveFileName(data.name)) {
      paths.push_back(JoinPath(folder, data.name));
    }
    e = find->Next(&data);
  }
  return paths;
}

// Gives each test a device with the sample content and the helpers to run commands on it and look
// at the result. The commands run inside the test process, so options, environment, card list and
// project list outlive a command and are put back around each test.
class BackupCommandTest : public testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(sample::PopulateSampleDevice(dev_->device()), 0u);
    // The card list is kept for the whole process, so it is read again once the device has its
    // content; the commands find the storage card through it.
    RefreshCardList();
    GlobalOptions() = Options{};
    // A password left in the environment of whoever runs the tests would answer the prompts, and
    // the case without any password could not be tested.
    unsetenv("TALVO_PASSWORD");
  }
  void TearDown() override {
    unsetenv("TALVO_PASSWORD");
    DeviceTest::TearDown();
    // These two follow the base class's teardown on purpose: read earlier, the lists would still
    // describe the device of the test that has just ended.
    RefreshCardList();
    Projects().GetProjectList();
  }

  Result Run(const Command& command, std::vector<std::string> args, bool json = false) {
    return RunCommand(command, args, json);
  }
  // 61 seconds reach the next minute from any second of the current one, which matters because set
  // names carry the time to the minute. From 9:05:02 the clock goes to 9:06:03, the time the log
  // test expects.
  void NextMinute() { dev_->clock()->Advance(61000); }

  // Returns the path of the newest set, with a backslash at its end. An empty `folder` means the
  // default project, which is loaded; for any other project only the folder is filled in, without
  // reading its project file. A failed search is reported as a test failure and the path stays
  // empty.
  std::u16string NewestSetOf(std::u16string_view folder) {
    Project p;
    if (folder.empty()) {
      EXPECT_EQ(LoadProject(u"", nullptr, &p), 0u);
    } else {
      p.folder = std::u16string(folder);
    }
    std::u16string set;
    uint32_t count = 0;
    EXPECT_EQ(FindBackupSet(p, true, &set, &count), 0u);
    return set;
  }
  // All archives of a set: first those of the cluster folder, then those beside it in the set's
  // own folder.
  std::vector<std::u16string> Archives(std::u16string_view set) {
    std::vector<std::u16string> all = ArchivesIn(JoinPath(set, kClusterFolderName));
    for (auto& p : ArchivesIn(set)) all.push_back(p);
    return all;
  }
  std::string Host(std::u16string_view path) { return dev_->HostPath(path); }
  // Unpacks one entry with 7-Zip, a reader independent of the program's own archive code. The
  // entry goes through a file in a temporary folder, so `out` keeps only the tool's messages for
  // the failure text. The arguments stand between single quotes in a shell command, so none of
  // them may contain a single quote.
  std::string Extract(std::u16string_view archive, std::u16string_view entry, const std::string& password = "") {
    const std::string dir = testing::MakeTempDir("extract");
    std::string out;
    const std::string command = "7zz e -so -bd -p'" + password + "' '" + Host(archive) + "' '" + ToUtf8(entry) +
                                "' > '" + dir + "/out'";
    EXPECT_EQ(testing::RunTool({"sh", "-c", command}, &out), 0) << out;
    std::ifstream in(dir + "/out", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    return data;
  }
  // Writes the password with a line end, as an editor would; the tests thus also show that the
  // line end is not taken as part of the password. The file name is fixed, so a second call
  // replaces the first password.
  std::string PasswordFile(const std::string& password) {
    const std::string path = dev_->root() + "/password.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs((password + "\n").c_str(), f);
    std::fclose(f);
    return path;
  }
};

TEST_F(BackupCommandTest, TheFirstBackupOfAFreshDeviceIsReadBackWithTheDevicesBytes) {
  const Result r = Run(BackupCommand(), {});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_NE(r.out.find("Backup summary"), std::string::npos);
  EXPECT_NE(r.out.find("Successful:"), std::string::npos);
  // The default project was set up on the card.
  Project project;
  ASSERT_EQ(LoadProject(u"", nullptr, &project), 0u);
  EXPECT_EQ(project.folder, u"\\Storage Card\\TalvoBackup\\Default\\");
  const std::u16string set = NewestSetOf(u"");
  EXPECT_FALSE(ArchivesIn(JoinPath(set, kClusterFolderName)).empty());
  EXPECT_FALSE(ArchivesIn(set).empty());

  int files = 0;
  int captures = 0;
  for (const std::u16string& archive : Archives(set)) {
    std::string out;
    // unzip checks the stored checksums of the whole archive; the comparison below then checks the
    // content itself against the device.
    EXPECT_EQ(testing::RunTool({"unzip", "-t", Host(archive)}, &out), 0) << out;
    std::unique_ptr<ZipArchive> zip;
    ASSERT_EQ(CreateZip(archive, false, &zip), 0u);
    for (size_t i = 0; i < zip->entry_count(); ++i) {
      const std::u16string name = zip->entry(i).name;
      std::u16string path;
      // An entry's name holds both the kind of the item and its device path: "FI" followed by the
      // path is a file, as the video check below uses it.
      const uint32_t kind = ParseEntryName(name, &path);
      if (KindCategory(kind) == kKindFile) {
        ++files;
        EXPECT_EQ(Extract(archive, name), dev_->ReadFile(path)) << ToUtf8(name);
      } else if (kind & kCategoryRegistry) {
        ++captures;
        const platform::RegRoot root = RegistryRootForKind(kind)->root;
        MemoryStream fresh;
        ByteStreamCaptureWriter writer(&fresh);
        // There is no file to compare a registry capture with, so the root is captured again now
        // and has to give the same bytes. This holds only while nothing changes the registry
        // between the backup's capture and this point.
        ASSERT_EQ(CaptureRegistryRoot(root, &writer, nullptr), 0u);
        EXPECT_EQ(Extract(archive, name), std::string(fresh.view())) << ToUtf8(name);
      }
    }
  }
  // Without these two counts the loop would also pass when it met no entries at all. The four
  // captures are one for each registry root.
  EXPECT_GT(files, 40);
  EXPECT_EQ(captures, 4);
  EXPECT_TRUE(CheckSetChecksum(set, nullptr));
  // Starts at a value other than the expected one, so a read that leaves it untouched cannot pass
  // for success.
  uint32_t status = 1;
  EXPECT_EQ(ReadSetStatus(set, &status), 0u);
  EXPECT_EQ(status, 0u);
  // The video has an archive of its own.
  bool video = false;
  // Only the set's own folder is searched, so a match also shows that the video did not end up in
  // a cluster. The first entry is enough to look at, since an archive made for one file begins
  // with it.
  for (const std::u16string& archive : ArchivesIn(set)) {
    std::unique_ptr<ZipArchive> zip;
    ASSERT_EQ(CreateZip(archive, false, &zip), 0u);
    video = video || zip->entry(0).name == u"FI" + std::u16string(sample::kVideoPath);
  }
  EXPECT_TRUE(video);
}

TEST_F(BackupCommandTest, AnUpdateAfterNoChangeStoresNothing) {
  ASSERT_EQ(Run(BackupCommand(), {}).rc, kExitOk);
  NextMinute();
  const Result r = Run(BackupCommand(), {"--update"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  EXPECT_NE(r.out.find("Backup set is up-to-date"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(updated)"), std::string::npos) << r.out;
  // The same outcome once more as JSON: nothing has changed on the device since the run before, so
  // the counts must again be zero.
  const Result json = Run(BackupCommand(), {"--update"}, true);
  EXPECT_NE(json.out.find("\"files_stored\":0"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"up_to_date\":true"), std::string::npos) << json.out;
  // Only one set: updates never add one.
  Project project;
  ASSERT_EQ(LoadProject(u"", nullptr, &project), 0u);
  std::vector<BackupSet> sets;
  ASSERT_EQ(ListBackupSets(project, &sets), 0u);
  EXPECT_EQ(sets.size(), 1u);
}

TEST_F(BackupCommandTest, AnUpdateGoesIntoTheSetNamed) {
  ASSERT_EQ(Run(BackupCommand(), {}).rc, kExitOk);
  const std::u16string older = NewestSetOf(u"");
  NextMinute();
  ASSERT_EQ(Run(BackupCommand(), {}).rc, kExitOk);
  NextMinute();
  // With sets of 09:05 and 09:06 and the clock now in 09:07, naming the older one shows that the
  // argument decides, not the age: without it the newest set would be updated.
  const Result r = Run(BackupCommand(), {"--update", ToUtf8(SetNameOfPath(older))});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  Project project;
  ASSERT_EQ(LoadProject(u"", nullptr, &project), 0u);
  std::vector<BackupSet> sets;
  ASSERT_EQ(ListBackupSets(project, &sets), 0u);
  ASSERT_EQ(sets.size(), 2u);
  // The older set now carries the newest time.
  uint32_t attributes = 0;
  // An update renames the set to its new time, so the old folder must be gone. The path ends with
  // a backslash, which is cut off to ask for the folder itself.
  EXPECT_EQ(platform::CurrentDevice()->files().GetAttributes(older.substr(0, older.size() - 1), &attributes),
            err::kFileNotFound);
  // The order of the list is not relied on; the newer of the two is picked by its time.
  EXPECT_EQ(NewestSetOf(u""), sets[0].time > sets[1].time ? sets[0].path : sets[1].path);
  EXPECT_EQ(Run(BackupCommand(), {"--update", "No Such Set"}).rc, kExitNotFound);
}

TEST_F(BackupCommandTest, TheSummaryCountsNewChangedAndUnchangedItems) {
  Result r = Run(BackupCommand(), {}, true);
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  // A first backup has nothing to compare with, so every item counts as new.
  EXPECT_NE(r.out.find("\"items\":{\"total\":78,\"new\":78,\"changed\":0,\"unchanged\":0,"), std::string::npos)
      << r.out;
  NextMinute();
  // One existing file gets other content and one file is added: the total goes from 78 to 79 with
  // exactly one new item, while the rewritten file counts as changed.
  dev_->WriteFile(u"\\My Documents\\Meeting Notes.txt", "rewritten");
  dev_->WriteFile(u"\\My Documents\\Brand New.txt", "new");
  r = Run(BackupCommand(), {"--update"});
  ASSERT_EQ(r.rc, kExitOk) << r.err;
  // The registry captures change with every backup (the program keeps its state there).
  EXPECT_NE(r.out.find("Items:                 79: 1 new, "), std::string::npos) << r.out;
  NextMinute();
  r = Run(BackupCommand(), {"--update"}, true);
  ASSERT_EQ(r.rc, kExitOk);
  // The opening quote belongs to the search text, as it keeps "unchanged" from matching. The text
  // is 10 characters long, so the number starts 10 further on, and stoi stops at the comma after
  // it.
  const size_t changed = r.out.find("\"changed\":");
  ASSERT_NE(changed, std::string::npos);
  EXPECT_LE(std::stoi(r.out.substr(changed + 10)), 4) << r.out;  // the registry roots at most
  EXPECT_NE(r.out.find("\"new\":0,"), std::string::npos) << r.out;
}

TEST_F(BackupCommandTest, ASecondBackupInTheSameMinuteWaitsForTheNext) {
  ASSERT_EQ(Run(BackupCommand(), {}).rc, kExitOk);
  const Result r = Run(BackupCommand(), {});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  // The test clock stands at 09:05:02, so 58 seconds are left until 09:06:00, the first moment at
  // which a new set gets a name of its own.
  EXPECT_NE(r.err.find("tbackup: a backup set of 09:05 exists already; waiting 58 s for the next minute\n"),
            std::string::npos)
      << r.err;
  Project project;
  ASSERT_EQ(LoadProject(u"", nullptr, &project), 0u);
  std::vector<BackupSet> sets;
  ASSERT_EQ(ListBackupSets(project, &sets), 0u);
  ASSERT_EQ(sets.size(), 2u);
  // The last five characters of a set's name are its hour and minute, such as "09-06".
  EXPECT_NE(sets[0].name.substr(sets[0].name.size() - 5), sets[1].name.substr(sets[1].name.size() - 5));
}

TEST_F(BackupCommandTest, AnUpdatedPinnedSetKeepsItsPin) {
  ASSERT_EQ(Run(BackupCommand(), {}).rc, kExitOk);
  ASSERT_EQ(Run(PinCommand(), {"latest"}).rc, kExitOk);
  NextMinute();
  dev_->WriteFile(u"\\My Documents\\Meeting Notes.txt", "rewritten");
  // The newest set the engine would update is no pinned one; naming it updates it.
  Result r = Run(BackupCommand(), {"--update", "latest"}, true);
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  // The pin is the "=" at the start of the set's name. The update gives the set a new time, 09-06
  // for 09-05, and has to carry the sign over into the new name.
  EXPECT_NE(r.out.find("\"set\":{\"name\":\"=Alex Morgan 26-03-07 09-06\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"pinned\":true"), std::string::npos) << r.out;
  r = Run(SetsCommand(), {});
  EXPECT_NE(r.out.find("=Alex Morgan 26-03-07 09-06"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("pinned  Valid backup set"), std::string::npos) << r.out;
  // The old time is no longer listed, so the set was renamed and not copied.
  EXPECT_EQ(r.out.find("09-05"), std::string::npos) << r.out;
}

TEST_F(BackupCommandTest, QuietSaysNothingAndVerboseNamesEveryItem) {
  Result r = Run(BackupCommand(), {"-q"});
  ASSERT_EQ(r.rc, kExitOk);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  NextMinute();
  // Gives the update something to store, so that a "stored" line can appear.
  dev_->WriteFile(u"\\My Documents\\Meeting Notes.txt", "rewritten");
  r = Run(BackupCommand(), {"--update", "-v"});
  ASSERT_EQ(r.rc, kExitOk);
  EXPECT_NE(r.err.find("stored \\My Documents\\Meeting Notes.txt\n"), std::string::npos) << r.err;
  r = Run(BackupCommand(), {"--update", "-v", "--json"});
  // No file was written since the run before, so with -v unchanged items are named too. The
  // pattern begins with a line end, so the item line is not the first one, and JSON doubles each
  // backslash of the path.
  EXPECT_NE(r.err.find("\n{\"type\":\"item\",\"path\":\"\\\\My Documents\\\\"), std::string::npos) << r.err;
}

TEST_F(BackupCommandTest, AFileHeldOpenFailsAloneAndTheExitCodeSaysSo) {
  std::unique_ptr<platform::File> held;
  // Opened without sharing and kept in `held` until the test ends, so the backup meets a sharing
  // violation when it comes to this file. Closing the handle before the run would let the file be
  // stored.
  ASSERT_EQ(dev_->device().files().CreateFile(u"\\My Documents\\Meeting Notes.txt", platform::kGenericRead,
                                              platform::kShareNone, platform::CreateDisposition::kOpenExisting, 0,
                                              &held),
            0u);
  const Result r = Run(BackupCommand(), {});
  // Partial and not failure: one item was lost and the rest of the backup went on.
  EXPECT_EQ(r.rc, kExitPartial) << r.out << r.err;
  EXPECT_NE(r.out.find("Errors:                1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Failed \\My Documents\\Meeting Notes.txt: the file is in use by another program "
                       "(ERROR_SHARING_VIOLATION)"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Tip:"), std::string::npos);
}

TEST_F(BackupCommandTest, PasswordsComeFromAFileOrTheEnvironmentAndAreChecked) {
  const std::string file = PasswordFile("Secret 42");
  ASSERT_EQ(Run(ProjectCommand(), {"new", "Safe", "--encrypt", "aes", "--password-file", file}).rc, kExitOk);
  // Not stored: the backup asks for it, and the file answers.
  Result r = Run(BackupCommand(), {"--project", "Safe", "--password-file", file});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  const std::u16string set = NewestSetOf(u"\\Storage Card\\TalvoBackup\\Safe\\");
  for (const std::u16string& archive : Archives(set)) {
    std::string out;
    // The arguments go to the tool without a shell, so the blank in the password needs no quoting.
    EXPECT_EQ(testing::RunTool({"7zz", "t", "-pSecret 42", Host(archive)}, &out), 0) << out;
  }
  EXPECT_TRUE(CheckSetChecksum(set, nullptr));
  // An update with the wrong password is refused; with the right one from the environment it runs.
  NextMinute();
  setenv("TALVO_PASSWORD", "wrong", 1);
  r = Run(BackupCommand(), {"--project", "Safe", "--update"});
  EXPECT_EQ(r.rc, kExitPassword);
  // The whole error stream is compared, so the refusal is the only thing said. The set is still
  // called by its old name, so the refused update did not rename it.
  EXPECT_EQ(r.err, "tbackup: the password of set " + ToUtf8(SetNameOfPath(set)) + " is wrong (ERROR_WRONG_PASSWORD)\n");
  setenv("TALVO_PASSWORD", "Secret 42", 1);
  r = Run(BackupCommand(), {"--project", "Safe", "--update"});
  EXPECT_EQ(r.rc, kExitOk) << r.err;
  // Without any password and no terminal, the backup does not start.
  unsetenv("TALVO_PASSWORD");
  // The runner has no terminal, so with neither file nor variable the password prompt counts as
  // cancelled.
  r = Run(BackupCommand(), {"--project", "Safe", "--update"});
  EXPECT_EQ(r.rc, kExitPassword);
}

TEST_F(BackupCommandTest, AFullCardStopsAtTheFirstFileThatDoesNotFitAndLeavesNoEmptySet) {
  // 2 MiB is less than the sample content needs, so the free-space question comes up and, once it
  // is answered with Yes, the card runs full midway.
  dev_->AddCard(u"Tiny", 2 * 1024 * 1024);
  RefreshCardList();
  ASSERT_EQ(Run(ProjectCommand(), {"new", "Tiny", "--location", "Tiny"}).rc, kExitOk);
  const std::u16string folder = u"\\Tiny\\TalvoBackup\\Tiny\\";
  Project project;
  ASSERT_EQ(LoadProject(folder, nullptr, &project), 0u);
  // Nobody to say Yes to the free-space question: nothing is stored and no set stays.
  Result r = Run(BackupCommand(), {"--project", "Tiny"});
  EXPECT_EQ(r.rc, kExitFailure) << r.out;
  EXPECT_NE(r.err.find("tbackup: the backup needs about "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" free on \\Tiny; nothing was stored (--yes tries anyway)\n"), std::string::npos) << r.err;
  std::vector<BackupSet> sets;
  ASSERT_EQ(ListBackupSets(project, &sets), 0u);
  EXPECT_TRUE(sets.empty());

  NextMinute();
  // --yes answers the free-space question, so this run really writes until the card is full, where
  // the one before ended at the question.
  r = Run(BackupCommand(), {"--project", "Tiny", "--yes"});
  EXPECT_EQ(r.rc, kExitFailure) << r.out;
  // One line of counts instead of a summary that would list every file after it.
  EXPECT_EQ(r.out, "");
  // The file that meets the full card is not fixed: the sample's mail store takes new
  // identifiers on every device, which changes the archives before it a little.
  std::smatch stop;
  // Captures the path of the file that met the full card, the number of files stored and the
  // number planned. The path is matched up to the first comma.
  ASSERT_TRUE(std::regex_search(r.err, stop,
                                std::regex("tbackup: there is not enough space on the storage \\(ERROR_DISK_FULL\\): "
                                           "stopped at (\\\\[^,]+), (\\d+) of (\\d+) files stored \\([0-9.]+ [kM]?B of "
                                           "[0-9.]+ MB\\); [0-9.]+ [kM]?B free on \\\\Tiny, about [0-9.]+ [kM]?B more "
                                           "needed\n")))
      << r.err;
  EXPECT_TRUE(dev_->Exists(FromUtf8(stop[1].str()))) << stop[1];
  EXPECT_LT(std::stoul(stop[2].str()), std::stoul(stop[3].str()));
  EXPECT_NE(r.err.find("Continue? -> Yes (--yes)"), std::string::npos) << r.err;
  // The backup stopped there: the file is the only one that failed, in the project's log too.
  std::u16string log;
  ASSERT_EQ(ReadOperationLog(project, &log), 0u);
  const std::string text = ToUtf8(OperationLogText(log));
  ASSERT_NE(text.find("DiskFull"), std::string::npos) << text;
  // The first and the last occurrence are the same place, so the log has exactly one such error:
  // the backup did not go on to fail at every later file.
  EXPECT_EQ(text.find("DiskFull"), text.rfind("DiskFull")) << text;
  const std::u16string set = NewestSetOf(folder);
  uint32_t status = 0;
  ASSERT_EQ(ReadSetStatus(set, &status), 0u);
  // The set keeps the error code that ended the backup as its status, so it can later be told from
  // a complete one.
  EXPECT_EQ(status, err::kDiskFull);
  // What was finished before the card filled up must still be readable; an archive cut off midway
  // would fail here.
  for (const std::u16string& archive : Archives(set)) {
    std::string out;
    EXPECT_EQ(testing::RunTool({"unzip", "-t", Host(archive)}, &out), 0) << out;
  }
  std::string listing;
  testing::RunTool({"find", Host(set)}, &listing);
  // Names with REXP belong to the temporary copies of archives being written; the one that did not
  // fit must have been removed.
  EXPECT_EQ(listing.find("REXP"), std::string::npos) << listing;
}

TEST_F(BackupCommandTest, ABackupWithoutATerminalLeavesItsEntryInTheLog) {
  Result r = Run(LogCommand(), {});
  EXPECT_EQ(r.rc, kExitOk);
  EXPECT_EQ(r.out, "Project log is empty\n");
  // The runner has no terminal: the backup is unattended and keeps a history.
  ASSERT_EQ(Run(BackupCommand(), {}).rc, kExitOk);
  r = Run(LogCommand(), {});
  EXPECT_EQ(r.rc, kExitOk);
  // Found at position 0, so the log begins with this entry and has nothing before it.
  EXPECT_EQ(r.out.find("Backup: 3/7/26 9:05:02 AM\n"), 0u) << r.out;
  EXPECT_EQ(r.out.find("failed"), std::string::npos) << r.out;
  Project project;
  ASSERT_EQ(LoadProject(u"", nullptr, &project), 0u);
  NextMinute();
  // Writes the entry of a failed backup straight into the log, with no items and an error code, so
  // no card has to be taken away. The clock was moved first, so the two entries can be told apart
  // by their times.
  WriteOperationLog(project, ItemList(), dev_->device().clock().LocalNow(), 0, err::kCardNotAvailable);
  r = Run(LogCommand(), {});
  EXPECT_EQ(r.rc, kExitOk);
  // The later entry, of 9:06:03, stands at the very start, so the log shows the newest first; a
  // line of dashes separates it from the older one.
  EXPECT_EQ(r.out.find("Backup: 3/7/26 9:06:03 AM\nBackup failed: "), 0u) << r.out;
  EXPECT_NE(r.out.find("\n----\n"), std::string::npos) << r.out;
  r = Run(LogCommand(), {"--html"});
  EXPECT_EQ(r.out.find("<p><b>Backup:</b> "), 0u) << r.out;
}

}  // namespace
}  // namespace talvo::cli
