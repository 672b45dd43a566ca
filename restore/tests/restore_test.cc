// Restores run as the program runs them: the sample device backed up and restored onto a
// fresh device, partial restores, files in use, the exact copy, damaged sets, names that
// point outside the device, cancelling.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "archive/zip_archive.h"
#include "base/byte_order.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/trace_log.h"
#include "core/device_paths.h"
#include "engine/backup_operation.h"
#include "engine/move_file_aside.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/folder_tree.h"
#include "project/project_file.h"
#include "project/set_checksum.h"
#include "project/selection.h"
#include "project/set_archives.h"
#include "restore/tests/restore_test_support.h"
#include "sample/sample_device.h"
#include "tests/support/held_file.h"
#include "tests/support/run_tool.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::testing {
namespace {

using platform::RegRoot;

constexpr FileTime kTwoSeconds = 20000000;

// The keys a restore leaves as the device has them: never captured, or never written.
const std::vector<std::u16string> kMachineKeysNotRestored = {u"\\System\\State", u"\\Drivers\\Active",
                                                             u"\\Drivers\\BuiltIn", u"\\Software\\Talvo\\Backup\\Today"};
const std::vector<std::u16string> kUserKeysNotRestored = {u"\\System\\State", u"\\Performance"};

// What the last backup stored (copies: the next operation frees the backup's items).
std::vector<BackupItem> StoredItems(OperationDriver& driver) {
  std::vector<BackupItem> out;
  for (const auto& item : driver.operation_as<BackupOperation>()->items) {
    if (item->status == err::kItemDone) out.push_back(*item);
  }
  return out;
}

bool IsFileItem(const BackupItem& item) {
  const uint32_t category = KindCategory(item.kind);
  return category == kKindFile || category == kKindPim;
}

// The sample device: every kind of file the program meets, the four registry roots and
// a card, backed up as a user would and brought back onto a device that has nothing.
class SampleRestoreTest : public RestoreTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(sample::PopulateSampleDevice(dev_->device()), err::kOk);
    RefreshCardList();
    TraceLog::set_threshold(0);
    MakeProject(kProjectFolder, {});
    // The whole device and the whole card.
    ASSERT_EQ(SaveSelection(project_.folder, sample::kCardName, kCategoryFiles, {}), err::kOk);
    if (GetParam() > 0) {
      project_.record.flags |= kProjectFlagEncrypt | (GetParam() == 2 ? kProjectFlagAes : 0);
      project_.set_password(u"pass word");
    }
    ASSERT_EQ(RunBackup(false), err::kOk);
    set_ = NewestSet();
    stored_ = StoredItems(*driver_);
  }

  std::u16string Password() const { return GetParam() > 0 ? u"pass word" : u""; }

  std::u16string set_;
  std::vector<BackupItem> stored_;
};

TEST_P(SampleRestoreTest, AFullRestoreOntoAFreshDeviceGivesTheSameFilesAndRegistry) {
  platform::Device& fresh = MakeFreshDeviceWithSet(set_);
  ASSERT_EQ(RunRestore(set_, {}, false, nullptr, {}, nullptr, Password()), err::kOk);
  const RestoreOperation* op = Restored();
  EXPECT_TRUE(op->full);
  EXPECT_EQ(op->FailedCount(), 0u);
  EXPECT_TRUE(op->problems.empty());
  EXPECT_EQ(op->restore_list.size(), stored_.size());

  const std::vector<std::u16string> skip = {std::u16string(kProjectFolder)};
  const auto before = WalkDevice(dev_->device(), u"\\", skip);
  const auto after = WalkDevice(fresh, u"\\", skip);
  std::set<std::u16string> expected;
  size_t files = 0;
  for (const BackupItem& item : stored_) {
    if (!IsFileItem(item)) continue;
    ++files;
    expected.insert(ToLower(item.path));
    SCOPED_TRACE(ToUtf8(item.path));
    const auto source = before.find(item.path);
    const auto restored = after.find(item.path);
    ASSERT_NE(source, before.end());
    ASSERT_NE(restored, after.end());
    EXPECT_TRUE(restored->second.bytes == source->second.bytes);
    // The archive keeps times in two-second steps.
    EXPECT_EQ(restored->second.last_write, source->second.last_write - source->second.last_write % kTwoSeconds);
    EXPECT_EQ(restored->second.attributes & 0x27, source->second.attributes & 0x27);
  }
  EXPECT_GT(files, 40u);
  EXPECT_TRUE(after.count(u"\\Storage Card\\Documents\\Packing List.txt"));
  for (const auto& [path, file] : after) EXPECT_EQ(expected.count(ToLower(path)), 1u) << ToUtf8(path);

  const auto machine = DumpRegistry(dev_->device(), RegRoot::kLocalMachine, kMachineKeysNotRestored);
  EXPECT_GT(machine.size(), 30u);
  EXPECT_EQ(DumpRegistry(fresh, RegRoot::kLocalMachine, kMachineKeysNotRestored), machine);
  EXPECT_EQ(DumpRegistry(fresh, RegRoot::kCurrentUser, kUserKeysNotRestored),
            DumpRegistry(dev_->device(), RegRoot::kCurrentUser, kUserKeysNotRestored));
  EXPECT_EQ(DumpRegistry(fresh, RegRoot::kClassesRoot), DumpRegistry(dev_->device(), RegRoot::kClassesRoot));
  EXPECT_EQ(DumpRegistry(fresh, RegRoot::kUsers), DumpRegistry(dev_->device(), RegRoot::kUsers));
}

TEST_P(SampleRestoreTest, APartialRestoreOfOneFolderRestoresExactlyThatFolder) {
  platform::Device& fresh = MakeFreshDeviceWithSet(set_);
  const auto registry_before = DumpRegistry(fresh, RegRoot::kLocalMachine);
  ASSERT_EQ(RunRestore(set_, {u"\\my documents\\personal"}, false, nullptr, {}, nullptr, Password()), err::kOk);
  EXPECT_FALSE(Restored()->full);
  EXPECT_EQ(Restored()->FailedCount(), 0u);

  std::set<std::u16string> expected;
  for (const BackupItem& item : stored_) {
    if (IsFileItem(item) && StartsWithNoCase(item.path, u"\\My Documents\\Personal\\")) expected.insert(item.path);
  }
  std::set<std::u16string> got;
  for (const auto& [path, file] : WalkDevice(fresh, u"\\", {std::u16string(kProjectFolder)})) got.insert(path);
  EXPECT_EQ(got, expected);
  EXPECT_GE(expected.size(), 3u);
  EXPECT_EQ(ReadDeviceFile(fresh, sample::kReadOnlyPath), ReadDeviceFile(dev_->device(), sample::kReadOnlyPath));
  EXPECT_EQ(DumpRegistry(fresh, RegRoot::kLocalMachine), registry_before);
}

INSTANTIATE_TEST_SUITE_P(Encryption, SampleRestoreTest, ::testing::Values(0, 1, 2), [](const auto& param_info) {
  return std::string(param_info.param == 0 ? "Plain" : param_info.param == 1 ? "Traditional" : "Aes");
});

TEST_F(RestoreTest, AFileInUseIsReplacedThroughTheDeletionFolderAndAsksForAReset) {
  Write(u"\\Data\\plugin.dll", "backed up");
  Write(u"\\Data\\notes.txt", "notes");
  ASSERT_EQ(RunBackup(false), err::kOk);
  Write(u"\\Data\\plugin.dll", "changed since");
  HeldFile peer(dev_->root(), "\\Data\\plugin.dll", platform::kGenericRead | platform::kGenericWrite,
                platform::kShareNone);
  ASSERT_TRUE(peer.held());

  ASSERT_EQ(RunRestore(NewestSet()), err::kOk);
  EXPECT_EQ(StatusOf(u"\\Data\\plugin.dll"), err::kItemDone);
  EXPECT_EQ(StatusOf(u"\\Data\\notes.txt"), err::kItemDone);
  EXPECT_TRUE(Restored()->reset_needed);
  EXPECT_EQ(dev_->ReadFile(u"\\Data\\plugin.dll"), "backed up");
  peer.Release();
  const auto aside = WalkDevice(dev_->device(), DeletionFolder());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside.begin()->second.bytes, "changed since");
  EXPECT_TRUE(StartsWithNoCase(aside.begin()->first, u"\\Windows\\FilesToBeDeleted\\REXP"));
}

TEST_F(RestoreTest, ExactCopyDeletesWhatOnlyTheDeviceHoldsAndKeepsTheKeepListRomAndCards) {
  MakeProject(kProjectFolder, {});  // the whole device, so that an exact copy is allowed
  Write(u"\\Data\\kept.txt", "in the set");
  Write(u"\\Windows\\coredll.dll", "rom");
  ASSERT_EQ(dev_->device().files().SetInRom(u"\\Windows\\coredll.dll", true), err::kOk);
  for (std::u16string_view kept : {u"\\pim.vol", u"\\cemail.vol", u"\\Documents and Settings\\system.hv",
                                   u"\\Documents and Settings\\default.vol", u"\\mxip_notify.vol",
                                   u"\\TalvoBackup.log"}) {
    Write(kept, "system");
  }
  dev_->AddCard(u"Card");
  RefreshCardList();
  Write(u"\\Card\\photo.jpg", "on the card");
  ASSERT_EQ(RunBackup(false), err::kOk);
  const std::u16string set = NewestSet();
  ASSERT_TRUE(ExactCopyAllowed(set));

  Write(u"\\Data\\only here.txt", "device only");
  Write(u"\\Extra\\Deeper\\gone.txt", "device only");
  Write(u"\\Application Data\\Volatile\\scratch.tmp", "device only");
  Write(u"\\Card\\new on card.jpg", "card only");
  ASSERT_EQ(RunRestore(set, {}, true), err::kOk);

  for (std::u16string_view gone : {u"\\Data\\only here.txt", u"\\Extra\\Deeper\\gone.txt", u"\\Extra",
                                   u"\\Application Data\\Volatile\\scratch.tmp"}) {
    EXPECT_FALSE(dev_->Exists(gone)) << ToUtf8(gone);
  }
  for (std::u16string_view kept :
       {u"\\Data\\kept.txt", u"\\Windows\\coredll.dll", u"\\pim.vol", u"\\cemail.vol",
        u"\\Documents and Settings\\system.hv", u"\\Documents and Settings\\default.vol", u"\\mxip_notify.vol",
        u"\\TalvoBackup.log", u"\\Application Data\\Volatile", u"\\Card\\photo.jpg", u"\\Card\\new on card.jpg"}) {
    EXPECT_TRUE(dev_->Exists(kept)) << ToUtf8(kept);
  }
  EXPECT_TRUE(dev_->Exists(JoinPath(set, kSetChecksumFileName)));
}

TEST_F(RestoreTest, TheSetSurvivesAnExactCopyWhereverItLies) {
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Backups"), err::kOk);
  MakeProject(u"\\Backups\\Mine\\", {});
  Write(u"\\Data\\a.txt", "a");
  ASSERT_EQ(RunBackup(false), err::kOk);
  const std::u16string set = NewestSet();
  ASSERT_EQ(RunRestore(set, {}, true), err::kOk);
  EXPECT_TRUE(dev_->Exists(JoinPath(set, kSetChecksumFileName)));
  EXPECT_TRUE(dev_->Exists(u"\\Backups\\Mine\\project.tbprj"));
  EXPECT_EQ(Restored()->FailedCount(), 0u);
}

// Finds where the first entry's data begins in an archive and its name.
size_t FirstEntryData(const std::string& archive, std::string* name) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data());
  const size_t name_length = GetLe16(bytes + 26);
  const size_t extra_length = GetLe16(bytes + 28);
  *name = archive.substr(30, name_length);
  return 30 + name_length + extra_length;
}

TEST_F(RestoreTest, ADamagedSetRestoresEveryOtherItemAndReportsTheDamage) {
  // Media files are stored as they are, two of them to a cluster.
  for (int i = 0; i < 10; ++i) Write(u"\\Data\\photo" + ToU16(i) + u".jpg", NoiseData(30000, i));
  ASSERT_EQ(RunBackup(false), err::kOk);
  const std::u16string set = NewestSet();
  ASSERT_GE(Clusters(set).size(), 4u);
  const std::u16string cluster_folder = JoinPath(set, kClusterFolderName);

  // One cluster loses its directory, another has a flipped byte in its first entry.
  const std::u16string cut = JoinPath(cluster_folder, ArchiveName(2));
  std::string bytes = dev_->ReadFile(cut);
  dev_->WriteFile(cut, bytes.substr(0, bytes.size() / 2));
  const std::u16string flipped = JoinPath(cluster_folder, ArchiveName(3));
  bytes = dev_->ReadFile(flipped);
  std::string damaged_name;
  bytes[FirstEntryData(bytes, &damaged_name) + 1000] ^= 0x20;
  dev_->WriteFile(flipped, bytes);
  std::u16string damaged_path;
  ASSERT_NE(ParseEntryName(FromUtf8(damaged_name), &damaged_path), 0u);

  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(dev_->device().files().DeleteFile(u"\\Data\\photo" + ToU16(i) + u".jpg"), err::kOk);
  }
  ASSERT_EQ(RunRestore(set), err::kOk);
  const RestoreOperation* op = Restored();
  ASSERT_EQ(op->problems.size(), 1u);
  EXPECT_EQ(op->problems[0].name, u"smll\\" + ArchiveName(2));
  EXPECT_EQ(op->problems[0].error, err::kZipCorrupted);
  EXPECT_EQ(StatusOf(damaged_path), err::kCrc);
  EXPECT_FALSE(dev_->Exists(damaged_path));
  EXPECT_EQ(op->restore_list.size(), 8u);
  EXPECT_EQ(op->restored, 7u);
  EXPECT_EQ(op->FailedCount(), 2u);
  for (int i = 0; i < 10; ++i) {
    const std::u16string path = u"\\Data\\photo" + ToU16(i) + u".jpg";
    if (StatusOf(path) == err::kItemDone) {
      EXPECT_EQ(dev_->ReadFile(path), NoiseData(30000, i));
    }
  }
}

// A set written by hand: one cluster whose entries have the given names, each file
// holding "data".
constexpr std::u16string_view kCraftedSet = u"\\My Documents\\TalvoBackup\\Test\\Crafted 26-03-07 09-05\\";

void WriteCraftedSet(const std::vector<std::u16string_view>& names) {
  ASSERT_EQ(CreateFolderPath(JoinPath(kCraftedSet, kClusterFolderName)), err::kOk);
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(JoinPath(JoinPath(kCraftedSet, kClusterFolderName), ArchiveName(1)), true, &zip), err::kOk);
  for (std::u16string_view name : names) {
    const bool folder = name.back() == u'\\';
    ZipFileInfo info;
    info.size = folder ? 0 : 4;
    ZipEntryStream* stream = nullptr;
    ASSERT_EQ(zip->AddEntry(name, info, u"", 6, true, false, &stream), err::kOk) << ToUtf8(name);
    if (!folder) {
      ASSERT_EQ(stream->Write("data", 4), err::kOk);
    }
    ASSERT_EQ(zip->CloseEntry(stream), err::kOk);
  }
  ASSERT_EQ(DestroyZip(std::move(zip), false), err::kOk);
}

// Answers the old-format question with `answer`, everything else as the scripted prompter.
class OldFormatAnswer final : public ScriptedPrompter {
 public:
  explicit OldFormatAnswer(int answer) : answer_(answer) {}
  int ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) override {
    if (text == kOldFormatQuestion) {
      asked = true;
      return answer_;
    }
    return ScriptedPrompter::ShowMessage(text, caption, style);
  }
  bool asked = false;

 private:
  int answer_;
};

TEST_F(RestoreTest, OldFormatMessagesWithTheHiveKeysAreLeftForARestoreOfTheirOwn) {
  WriteCraftedSet({u"FI\\Data\\ok.txt", u"FI\\Windows\\system.mky", u"ED\\mail.vol\\Mail Store", u"EI\\Mail\\one.msg"});
  // Cancel: nothing is restored.
  OldFormatAnswer cancel(kIdCancel);
  EXPECT_EQ(RunRestore(kCraftedSet, {}, false, &cancel), err::kCancelledBeforeStart);
  EXPECT_TRUE(cancel.asked);
  EXPECT_EQ(Restored()->result, err::kCancelledBeforeStart);
  EXPECT_FALSE(dev_->Exists(u"\\Data\\ok.txt"));
  EXPECT_FALSE(dev_->Exists(u"\\Windows\\system.mky"));
  // OK: everything else is restored, the messaging items are passed over as done.
  OldFormatAnswer ok(kIdOk);
  ASSERT_EQ(RunRestore(kCraftedSet, {}, false, &ok), err::kOk);
  EXPECT_TRUE(ok.asked);
  EXPECT_EQ(StatusOf(u"\\Data\\ok.txt"), err::kItemDone);
  EXPECT_EQ(dev_->ReadFile(u"\\Windows\\system.mky"), "data");
  EXPECT_EQ(StatusOf(u"\\mail.vol\\Mail Store"), err::kOk);
  EXPECT_EQ(StatusOf(u"\\Mail\\one.msg"), err::kOk);
  EXPECT_FALSE(dev_->Exists(u"\\Mail\\one.msg"));
  // Without the hive keys the question does not come up.
  ASSERT_EQ(dev_->device().files().DeleteFile(JoinPath(JoinPath(kCraftedSet, kClusterFolderName), ArchiveName(1))),
            err::kOk);
  WriteCraftedSet({u"FI\\Data\\ok.txt", u"EI\\Mail\\one.msg"});
  OldFormatAnswer unasked(kIdCancel);
  EXPECT_NE(RunRestore(kCraftedSet, {}, false, &unasked), err::kCancelledBeforeStart);
  EXPECT_FALSE(unasked.asked);
  EXPECT_EQ(StatusOf(u"\\Data\\ok.txt"), err::kItemDone);
}

TEST_F(RestoreTest, EntryNamesThatPointOutsideTheDeviceWriteNothingOutside) {
  namespace fs = std::filesystem;
  const std::string outside = MakeTempDir("outside");
  const std::string host_root = Host(u"\\");
  ASSERT_EQ(symlink(outside.c_str(), (host_root + "/Link").c_str()), 0);
  dev_->AddCard(u"Storage Card");
  RefreshCardList();

  const std::u16string set(kCraftedSet);
  WriteCraftedSet({u"FI\\Data\\ok.txt", u"FI\\..\\escape.txt", u"FI\\Data\\..\\..\\up.txt",
                   u"CI\\Storage Card\\..\\..\\card.txt", u"FI\\C:\\drive.txt", u"FO\\..\\", u"FI\\Link\\evil.txt",
                   u"FI\\Link\\..\\..\\twice.txt"});

  ASSERT_EQ(RunRestore(set), err::kOk);
  const RestoreOperation* op = Restored();
  EXPECT_EQ(StatusOf(u"\\Data\\ok.txt"), err::kItemDone);
  EXPECT_EQ(dev_->ReadFile(u"\\Data\\ok.txt"), "data");
  std::set<std::u16string> refused;
  for (const SetProblem& p : op->problems) {
    EXPECT_EQ(p.error, err::kBadPathname) << ToUtf8(p.name);
    refused.insert(p.name);
  }
  EXPECT_EQ(refused, (std::set<std::u16string>{u"FI\\..\\escape.txt", u"FI\\Data\\..\\..\\up.txt",
                                               u"CI\\Storage Card\\..\\..\\card.txt", u"FI\\C:\\drive.txt",
                                               u"FO\\..\\", u"FI\\Link\\..\\..\\twice.txt"}));
  // The link leads out of the device: the platform refuses to follow it.
  EXPECT_EQ(StatusOf(u"\\Link\\evil.txt"), err::kAccessDenied);
  EXPECT_TRUE(fs::is_empty(outside));
  for (const char* name : {"escape.txt", "up.txt", "card.txt", "drive.txt", "evil.txt", "twice.txt"}) {
    for (const std::string& folder : {dev_->root(), fs::path(dev_->root()).parent_path().string(), host_root}) {
      EXPECT_FALSE(fs::exists(folder + "/" + name)) << folder << "/" << name;
    }
  }
  fs::remove_all(outside);
}

TEST_F(RestoreTest, ACancelledRestoreLeavesNoPartialFileAndItsItemsNotDone) {
  Write(u"\\Data\\big.bin", NoiseData(300000, 1));
  Write(u"\\Data\\small.txt", "small");
  ASSERT_EQ(RunBackup(false), err::kOk);
  Write(u"\\Data\\big.bin", "current");
  ASSERT_EQ(dev_->device().files().DeleteFile(u"\\Data\\small.txt"), err::kOk);
  ProgressDisplay cancelled;
  cancelled.RequestCancel(err::kAborted);
  EXPECT_EQ(RunRestore(NewestSet(), {}, false, nullptr, {}, &cancelled), err::kAborted);
  EXPECT_TRUE(Restored()->aborted);
  for (const BackupItem* item : Restored()->restore_list) EXPECT_EQ(item->status, err::kAborted);
  EXPECT_EQ(dev_->ReadFile(u"\\Data\\big.bin"), "current");
  EXPECT_FALSE(dev_->Exists(u"\\Data\\small.txt"));
}

}  // namespace
}  // namespace talvo::testing
