// The cluster and large-file phases under the conditions that make them discard and
// rebuild: the fill rule, numbering on update, a file that another program holds, a
// folder that cannot be read, an abort in the middle, a medium that fills up, and
// encrypted sets read back by 7-Zip and unzip.
#include <filesystem>

#include "archive/archive_password.h"
#include "base/format.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "engine/archive_commit_hook.h"
#include "engine/backup_summary.h"
#include "engine/overall_status.h"
#include "engine/shared_work_buffer.h"
#include "engine/tests/engine_test_support.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/selection.h"
#include "project/set_archives.h"
#include "project/set_checksum.h"
#include "project/set_status.h"
#include "tests/support/run_tool.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::testing {
namespace {

// Runs whole backups on the test device of EngineTest and compares three views of the result: the
// code RunBackup returns, the status of the items, and the archives found in the newest set. The
// class adds lookups by cluster and a search for left-over temporaries. The abort tests share
// g_cancel_display and g_commits with the commit hook, so they set both before installing it and
// clear the hook and the pointer after the run. EncryptedStorageTest repeats one scenario for each
// encryption method. The two tests at the end need no device and check OverallStatus and
// SharedWorkBufferSize by value.
class StorageTest : public EngineTest {
 protected:
  // Keeps the order SetEntries gives, which the callers compare as well. The folder is part of the
  // suffix, so an archive of the same name in another folder does not match. A cluster that does
  // not exist gives an empty list.
  std::vector<std::u16string> EntriesOf(std::u16string_view set, std::u16string_view cluster) {
    std::vector<std::u16string> names;
    for (const auto& [name, archive] : SetEntries(set)) {
      if (EndsWithNoCase(archive, std::u16string(u"smll\\") + std::u16string(cluster))) names.push_back(name);
    }
    return names;
  }
  // Searches the whole host path, case-sensitively, so a temporary is found in whichever subfolder
  // of the set it was left.
  bool NoTemporaryArchives(std::u16string_view set) {
    for (const auto& [path, bytes] : HostTree(set)) {
      if (path.find("REXP") != std::string::npos) return false;
    }
    return true;
  }
};

// Ten thousand bytes of noise followed by zeros: deflates to a little over 10000 bytes.
std::string TenThousandAfterDeflate(size_t size, uint32_t seed) {
  // Noise hardly shrinks and zeros shrink to almost nothing, so the stored size stays near 10000
  // while the file size is free to choose. A size below 10000 would cut the noise; the callers
  // pass 30000 or more.
  std::string data = NoiseData(10000, seed);
  data.resize(size, '\0');
  return data;
}

// Tells the fill rule from its neighbours. Before c.bin about 20000 bytes are written, and 20000 +
// 30000 still fits; before d.bin it is 30000 + 40000, which does not. Adding up file sizes alone
// would give 90000 at c.bin and close the cluster too early, and adding up deflated sizes alone
// would give 40000 at d.bin and let it in.
TEST_F(StorageTest, AClusterTakesAnItemWhileWrittenBytesPlusItsSizeStayWithinTheLimit) {
  Write(u"\\Data\\a.bin", TenThousandAfterDeflate(30000, 1));
  Write(u"\\Data\\b.bin", TenThousandAfterDeflate(30000, 2));
  Write(u"\\Data\\c.bin", TenThousandAfterDeflate(30000, 3));
  Write(u"\\Data\\d.bin", TenThousandAfterDeflate(40000, 4));
  ASSERT_EQ(RunBackup(false), 0u);
  const std::u16string set = NewestSet();
  EXPECT_EQ(Clusters(set), (std::vector<std::u16string>{u"10000000.zip", u"20000000.zip"}));
  EXPECT_EQ(EntriesOf(set, u"10000000.zip"),
            (std::vector<std::u16string>{u"FI\\Data\\a.bin", u"FI\\Data\\b.bin", u"FI\\Data\\c.bin"}));
  EXPECT_EQ(EntriesOf(set, u"20000000.zip"), (std::vector<std::u16string>{u"FI\\Data\\d.bin"}));
}

// A cluster's file name is its number in eight hex digits, lowest digit first: 1 is 10000000 and
// 0x0F is F0000000. Renaming the only cluster to 0x0F makes the next number carry into the second
// digit.
TEST_F(StorageTest, AnUpdateNumbersNewClustersAfterTheHighestOne) {
  Write(u"\\Data\\a.txt", "a");
  ASSERT_EQ(RunBackup(false), 0u);
  std::u16string set = NewestSet();
  // The set's highest cluster is 0x0F.
  ASSERT_EQ(dev_->device().files().MoveFile(JoinPath(set, u"smll\\10000000.zip"), JoinPath(set, u"smll\\F0000000.zip")),
            0u);
  NextMinute();
  Write(u"\\Data\\b.txt", "b");
  ASSERT_EQ(RunBackup(true), 0u);
  set = NewestSet();
  // a.txt's cluster held no b.txt, but it is still current: b.txt goes into a new cluster.
  EXPECT_EQ(Clusters(set), (std::vector<std::u16string>{u"01000000.zip", u"F0000000.zip"}));
  // 0x0F + 1 = 0x10, written lowest digit first as 01000000. That is why the newer cluster stands
  // before F0000000 in the list above, although its number is higher.
  EXPECT_EQ(Item(u"\\Data\\b.txt")->archive_id, 0x10u);
  EXPECT_TRUE(CheckSetChecksum(set, nullptr));
}

TEST_F(StorageTest, AFileHeldOpenIsLeftOutAndItsClusterRebuiltWithoutIt) {
  for (int i = 0; i < 10; ++i) Write(Format(u"\\Data\\f%d.txt", i), TextData(500, i));
  // Must outlive RunBackup: the handle shares nothing, and once it is closed f4.txt could be read
  // like the others.
  std::unique_ptr<platform::File> held;
  ASSERT_EQ(dev_->device().files().CreateFile(u"\\Data\\f4.txt", platform::kGenericRead, platform::kShareNone,
                                              platform::CreateDisposition::kOpenExisting, 0, &held),
            0u);
  ASSERT_EQ(RunBackup(false), err::kSharingViolation);
  const std::u16string set = NewestSet();
  const BackupItem* locked = Item(u"\\Data\\f4.txt");
  EXPECT_EQ(locked->status, err::kSharingViolation);
  // The first cluster was lost with the locked file; the next one has everything else.
  EXPECT_EQ(Clusters(set), (std::vector<std::u16string>{u"20000000.zip"}));
  std::vector<std::u16string> expected;
  // Single-digit names sort the same as text and as numbers, so the loop yields the entries in the
  // expected order.
  for (int i = 0; i < 10; ++i) {
    if (i != 4) expected.push_back(Format(u"FI\\Data\\f%d.txt", i));
  }
  EXPECT_EQ(EntriesOf(set, u"20000000.zip"), expected);
  ExpectArchivesPass(set);
  EXPECT_TRUE(NoTemporaryArchives(set));
  EXPECT_TRUE(CheckSetChecksum(set, nullptr));
  // Starts at 0, which differs from the expected code, so a status that could not be read fails
  // the comparison below.
  uint32_t status = 0;
  ReadSetStatus(set, &status);
  EXPECT_EQ(status, err::kSharingViolation);
  const BackupSummaryCounts counts = CountBackupSummary(backup().items);
  // Ten files: nine stored and one locked. The files packed again after the first cluster was
  // discarded must not be counted twice.
  EXPECT_EQ(counts.successful, 9);
  EXPECT_EQ(counts.errors, 1);
}

TEST_F(StorageTest, AFolderThatCannotBeListedIsKeptAsInaccessibleAndTheBackupGoesOn) {
  Write(u"\\Data\\ok.txt", "fine");
  const std::string outside = MakeTempDir("outside");
  // Removes the folder when the test returns, also when a failed ASSERT leaves it early.
  struct Cleanup {
    std::string path;
    ~Cleanup() { std::filesystem::remove_all(path); }
  } cleanup{outside};
  // A selected folder that leads out of the device cannot be listed (5).
  ASSERT_EQ(symlink(outside.c_str(), (Host(u"\\") + "/Locked").c_str()), 0);
  ASSERT_EQ(SaveSelection(project_.folder, u"", kCategoryFiles, {u"\\Data\\", u"\\Locked\\"}), 0u);
  ASSERT_EQ(RunBackup(false), 0u);  // an unreadable folder is no failure of the set
  const BackupItem* locked = Item(u"\\Locked\\");
  ASSERT_NE(locked, nullptr);
  // The kind is tested as a bit, so other bits set beside it do not matter.
  EXPECT_TRUE(locked->kind & kKindInaccessibleFolder);
  EXPECT_EQ(locked->status, err::kAccessDenied);
  EXPECT_EQ(Item(u"\\Data\\ok.txt")->status, err::kItemDone);
  const BackupSummaryCounts counts = CountBackupSummary(backup().items);
  EXPECT_EQ(counts.inaccessible, 1);
  EXPECT_EQ(counts.successful, 1);
}

// The archive hook asks the display to cancel once two clusters are complete.
ProgressDisplay* g_cancel_display = nullptr;
// The hook is a plain function pointer without a context argument, so its state lives in globals.
// Each test that installs it resets the count; a count left over from an earlier test would
// already be past the value compared and the cancel would not come.
int g_commits = 0;
// The count goes up before the display is looked at, and the comparison is for equality, so the
// cancel is requested once, however many archives follow.
void CancelAfterSecondCommit(std::u16string_view) {
  if (++g_commits == 2 && g_cancel_display) g_cancel_display->RequestCancel(err::kAborted);
}

// The small files hold 200000 bytes of noise, more than two clusters can take, so some are still
// waiting when the second commit cancels the run. The large file is there to show that its phase
// stores nothing after the abort.
TEST_F(StorageTest, AnAbortKeepsTheCompletedClustersAndLeavesTheRestNotDone) {
  for (int i = 0; i < 100; ++i) Write(Format(u"\\Data\\n%02d.bin", i), NoiseData(2000, i));
  Write(u"\\Data\\zlarge.bin", NoiseData(100000, 7));
  ProgressDisplay display;
  g_cancel_display = &display;
  g_commits = 0;
  SetArchiveCommitHook(&CancelAfterSecondCommit);
  const ErrorCode result = RunBackup(false, u"", nullptr, &display);
  // Undone before the checks: the display is a local of this test, and a hook or pointer left
  // behind would reach into later tests.
  SetArchiveCommitHook(nullptr);
  g_cancel_display = nullptr;
  EXPECT_EQ(result, err::kAborted);
  const std::u16string set = NewestSet();
  EXPECT_EQ(Clusters(set), (std::vector<std::u16string>{u"10000000.zip", u"20000000.zip"}));
  EXPECT_TRUE(LargeArchives(set).empty());
  int done = 0;
  for (const auto& item : backup().items) {
    if (item->status == err::kItemDone) {
      ++done;
      EXPECT_LE(item->archive_id, 2u);
    } else {
      EXPECT_EQ(item->status, err::kAborted) << ToUtf8(item->path);
    }
  }
  // Matches the items against the archives: an item marked done without an entry, or an entry
  // whose item is not done, makes the two counts differ.
  EXPECT_EQ(static_cast<size_t>(done), EntriesOf(set, u"10000000.zip").size() + EntriesOf(set, u"20000000.zip").size());
  uint32_t status = 0;
  ReadSetStatus(set, &status);
  EXPECT_EQ(status, err::kAborted);
  ExpectArchivesPass(set);
  EXPECT_TRUE(NoTemporaryArchives(set));
  EXPECT_TRUE(CheckSetChecksum(set, nullptr));  // usable, if incomplete
}

TEST_F(StorageTest, AnAbortedNewSetPushesNoCompleteSetOut) {
  // With room for one set, a completed second backup would remove the first. The aborted one must
  // not, so both are expected afterwards.
  project_.record.max_sets = 1;
  for (int i = 0; i < 100; ++i) Write(Format(u"\\Data\\n%02d.bin", i), NoiseData(2000, i));
  ASSERT_EQ(RunBackup(false), 0u);
  const std::u16string complete = NewestSet();
  NextMinute();
  ProgressDisplay display;
  g_cancel_display = &display;
  g_commits = 0;
  SetArchiveCommitHook(&CancelAfterSecondCommit);
  const ErrorCode result = RunBackup(false, u"", nullptr, &display);
  SetArchiveCommitHook(nullptr);
  g_cancel_display = nullptr;
  EXPECT_EQ(result, err::kAborted);
  EXPECT_EQ(SetNames().size(), 2u);
  EXPECT_TRUE(CheckSetChecksum(complete, nullptr));
  // The next complete backup rotates both away.
  NextMinute();
  ASSERT_EQ(RunBackup(false), 0u);
  EXPECT_EQ(SetNames().size(), 1u);
}

// The data cannot fit: 60 x 3000 + 2 x 150000 = 480000 bytes of noise against a card of 400000.
// The small files and one big file come to 330000, so there is room for part of it.
TEST_F(StorageTest, AFullCardEndsWith112AndLeavesNoPartialArchive) {
  dev_->AddCard(u"Small Card", 400000);
  RefreshCardList();
  MakeProject(u"\\Small Card\\TalvoBackup\\Test\\", {u"\\Data\\"});
  for (int i = 0; i < 60; ++i) Write(Format(u"\\Data\\n%02d.bin", i), NoiseData(3000, i));
  Write(u"\\Data\\big1.bin", NoiseData(150000, 1));
  Write(u"\\Data\\big2.bin", NoiseData(150000, 2));
  testing::ScriptedPrompter yes;  // goes on after the free-space question
  EXPECT_EQ(RunBackup(false, u"", &yes), err::kDiskFull);
  ASSERT_EQ(yes.messages.size(), 1u);
  const std::u16string set = NewestSet();
  ExpectArchivesPass(set);
  EXPECT_TRUE(NoTemporaryArchives(set));
  uint32_t status = 0;
  EXPECT_EQ(ReadSetStatus(set, &status), 0u);
  EXPECT_EQ(status, err::kDiskFull);
  // What was stored is in the set and nothing else is.
  size_t stored = 0;
  for (const auto& item : backup().items) {
    EXPECT_TRUE(item->status == err::kItemDone || item->status == err::kDiskFull || item->status == err::kAborted)
        << ToUtf8(item->path) << " " << item->status;
    stored += item->status == err::kItemDone;
  }
  // Without this, a backup that stored nothing would pass the next comparison as 0 == 0.
  EXPECT_GT(stored, 0u);
  EXPECT_EQ(SetEntries(set).size(), stored);
}

// Large files that deflate in pieces on several threads (with TALVO_CPUS=1 on one) end
// as the others: a card that runs full or an abort while they are written leaves no
// partial archive, and what the set holds is what the items say was stored.
TEST_F(StorageTest, LargeFilesDeflatedInPiecesLeaveNoPartialArchiveOnAFullCard) {
  // The three logs alone need 1200000 bytes, since they are noise in spite of their names, so they
  // cannot all be stored. The 90000 bytes of small files plus two logs come to 890000 and would
  // fit.
  dev_->AddCard(u"Small Card", 1000000);
  RefreshCardList();
  MakeProject(u"\\Small Card\\TalvoBackup\\Test\\", {u"\\Data\\"});
  for (int i = 0; i < 30; ++i) Write(Format(u"\\Data\\n%02d.bin", i), NoiseData(3000, i));
  for (int i = 0; i < 3; ++i) Write(Format(u"\\Data\\log%d.txt", i), NoiseData(400000, 50 + i));
  testing::ScriptedPrompter yes;
  EXPECT_EQ(RunBackup(false, u"", &yes), err::kDiskFull);
  const std::u16string set = NewestSet();
  ExpectArchivesPass(set);
  EXPECT_TRUE(NoTemporaryArchives(set));
  size_t stored = 0;
  size_t large_stored = 0;
  for (const auto& item : backup().items) {
    stored += item->status == err::kItemDone;
    large_stored += item->status == err::kItemDone && item->own_archive == 1;
  }
  // A range and not a fixed number: one or two finished logs are both accepted, as long as the
  // archives counted below agree with the items.
  EXPECT_GT(large_stored, 0u);
  EXPECT_LT(large_stored, 3u);
  EXPECT_EQ(SetEntries(set).size(), stored);
  EXPECT_EQ(LargeArchives(set).size(), large_stored);
}

// Cancels one commit earlier than CancelAfterSecondCommit and shares its counter, so the same
// reset applies.
void CancelAfterFirstCommit(std::u16string_view) {
  if (++g_commits == 1 && g_cancel_display) g_cancel_display->RequestCancel(err::kAborted);
}

// There are no small files, so the first commit counted is that of a large file, and each stored
// item must have an archive of its own.
TEST_F(StorageTest, LargeFilesDeflatedInPiecesLeaveNoPartialArchiveOnAnAbort) {
  for (int i = 0; i < 4; ++i) Write(Format(u"\\Data\\log%d.txt", i), TextData(1500000, 60 + i));
  ProgressDisplay display;
  g_cancel_display = &display;
  g_commits = 0;
  SetArchiveCommitHook(&CancelAfterFirstCommit);
  const ErrorCode result = RunBackup(false, u"", nullptr, &display);
  SetArchiveCommitHook(nullptr);
  g_cancel_display = nullptr;
  EXPECT_EQ(result, err::kAborted);
  const std::u16string set = NewestSet();
  ExpectArchivesPass(set);
  EXPECT_TRUE(NoTemporaryArchives(set));
  size_t stored = 0;
  for (const auto& item : backup().items) stored += item->status == err::kItemDone;
  // At least the archive whose commit asked for the cancel is kept, and at least one of the four
  // files must be missing, or the abort came too late to prove anything.
  EXPECT_GE(stored, 1u);
  EXPECT_LT(stored, 4u);
  EXPECT_EQ(LargeArchives(set).size(), stored);
  EXPECT_EQ(SetEntries(set).size(), stored);
}

// The file is twice the size of the card. Answering no still leaves a set behind, with the abort
// as its status and no large archive in it.
TEST_F(StorageTest, TheFreeSpaceQuestionAnsweredNoEndsTheBackupAsAborted) {
  dev_->AddCard(u"Small Card", 100000);
  RefreshCardList();
  MakeProject(u"\\Small Card\\TalvoBackup\\Test\\", {u"\\Data\\"});
  Write(u"\\Data\\big.bin", NoiseData(200000, 1));
  testing::ScriptedPrompter no;
  no.message_answers = {kIdNo};
  EXPECT_EQ(RunBackup(false, u"", &no), err::kAborted);
  ASSERT_EQ(no.messages.size(), 1u);
  EXPECT_EQ(no.messages[0].text, u"There might be not enough space on your card for a new backup.\nContinue?");
  uint32_t status = 0;
  ReadSetStatus(NewestSet(), &status);
  EXPECT_EQ(status, err::kAborted);
  EXPECT_TRUE(LargeArchives(NewestSet()).empty());
}

// The parameter chooses the method: true for AES, false for traditional ZIP encryption.
class EncryptedStorageTest : public StorageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EncryptedStorageTest, EncryptedSetsAreReadBackWithThePasswordAndCarryTheMarker) {
  const bool aes = GetParam();
  project_.record.flags |= kProjectFlagEncrypt | (aes ? kProjectFlagAes : 0);
  project_.set_password(u"s3cret pw");
  Write(u"\\Data\\notes.txt", TextData(5000, 1));
  Write(u"\\Data\\big.txt", TextData(90000, 2));
  Write(u"\\Data\\tool.exe", NoiseData(3000, 3));
  ASSERT_EQ(RunBackup(false), 0u);
  const std::u16string set = NewestSet();
  EXPECT_TRUE(dev_->Exists(JoinPath(set, kSetMarkerName)));
  EXPECT_TRUE(CheckSetPassword(set, u"s3cret pw"));
  EXPECT_FALSE(CheckSetPassword(set, u"wrong"));
  ExpectArchivesPass(set, "s3cret pw", aes);
  // Compares content as well as names: an entry such as FI\Data\notes.txt is turned back into the
  // device path \Data\notes.txt, and the extracted bytes must equal that file.
  for (const auto& [name, archive] : SetEntries(set)) {
    std::u16string path;
    ParseEntryName(name, &path);
    EXPECT_EQ(Extract(archive, name, "s3cret pw"), dev_->ReadFile(path)) << ToUtf8(name);
  }
  // Program files are not encrypted unless the project asks.
  std::string listing;
  // With -slt, 7-Zip prints one property per line, so the entry's fields can be matched as plain
  // text.
  RunTool({"7zz", "l", "-slt", "-ps3cret pw", Host(ArchivePath(*Item(u"\\Data\\tool.exe"), set))}, &listing);
  EXPECT_NE(listing.find("Path = FI\\Data\\tool.exe\nFolder = -\nSize = 3000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Encrypted = -"), std::string::npos) << listing;

  // An update asks for the set's password when the project has none in memory.
  project_.set_password(u"");
  NextMinute();
  testing::ScriptedPrompter prompter;
  // The first answer must bring up the one message checked below, the second must let the update
  // run.
  prompter.text_answers = {{true, u"wrong"}, {true, u"s3cret pw"}};
  // Differs in length (5001 after 5000) and in content, so the update has to store the file again
  // under the password just entered.
  Write(u"\\Data\\notes.txt", TextData(5001, 9));
  ASSERT_EQ(RunBackup(true, u"", &prompter), 0u);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text, u"Invalid password");
  EXPECT_EQ(Item(u"\\Data\\notes.txt")->status, err::kItemDone);
  ExpectArchivesPass(NewestSet(), "s3cret pw", aes);
  EXPECT_TRUE(CheckSetChecksum(NewestSet(), nullptr));
  // Cancelling the prompt does not start the backup.
  project_.set_password(u"");
  // Both scripted answers are used up, so this prompt gets no password and the run must end as
  // aborted.
  EXPECT_EQ(RunBackup(true, u"", &prompter), err::kAborted);
}

// The returned word becomes part of the test name, which may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Methods, EncryptedStorageTest, ::testing::Values(false, true),
                         [](const auto& param_info) { return param_info.param ? "Aes" : "Traditional"; });

// The cases fix the ranking. A real error such as a full disk beats both abort codes in the orders
// listed; kOperationAbortedByCall beats kAborted in either order; of two errors the later one
// wins, so a sharing violation followed by a write fault gives the write fault. A file not found
// and an inaccessible folder leave the result at 0.
TEST(OverallStatusTest, AbortCountsFirstAndTheLastSeriousErrorWins) {
  struct Case {
    std::vector<std::pair<uint32_t, ErrorCode>> items;  // kind, status
    ErrorCode expected;
  } cases[] = {
      {{{kKindFile, err::kItemDone}, {kKindFile, err::kItemUnchanged}}, 0},
      // A call stopped the walk: the items it never reached are not done, wherever they sort.
      {{{kKindFile, err::kAborted}, {kKindFile, err::kOperationAbortedByCall}}, err::kOperationAbortedByCall},
      {{{kKindFile, err::kOperationAbortedByCall}, {kKindFile, err::kAborted}}, err::kOperationAbortedByCall},
      {{{kKindFile, err::kAborted}, {kKindFile, err::kDiskFull}, {kKindFile, err::kOperationAbortedByCall}},
       err::kDiskFull},
      {{{kKindFile, err::kAborted}, {kKindFile, err::kDiskFull}}, err::kDiskFull},
      {{{kKindFile, err::kSharingViolation}, {kKindFile, err::kWriteFault}}, err::kWriteFault},
      {{{kKindFile, err::kFileNotFound}, {kKindFile, err::kItemDone}}, 0},
      {{{kKindInaccessibleFolder, err::kAccessDenied}}, 0},
      {{{kKindFile, err::kDiskFull}, {kKindFile, err::kAborted}}, err::kDiskFull},
  };
  for (const Case& c : cases) {
    ItemList items;
    // The path is the same for all, since only kind, status and order vary between the cases.
    for (const auto& [kind, status] : c.items) items.Add(u"\\x", kind)->status = status;
    EXPECT_EQ(OverallStatus(items), c.expected);
  }
}

// Three steps with the boundary values on the lower side: 194560 still gives 16384 and 409600
// still gives 45056. Changing a comparison from "up to" to "below" would fail here.
TEST(SharedWorkBufferTest, SizeFollowsTheFreePhysicalMemory) {
  EXPECT_EQ(SharedWorkBufferSize(100000), 16384u);
  EXPECT_EQ(SharedWorkBufferSize(194560), 16384u);
  EXPECT_EQ(SharedWorkBufferSize(200000), 45056u);
  EXPECT_EQ(SharedWorkBufferSize(409600), 45056u);
  EXPECT_EQ(SharedWorkBufferSize(500000), 65536u);
}

}  // namespace
}  // namespace talvo::testing
