// The deep check, verify and restore of one set with one thread and with every processor:
// the same items with the same codes in the same order, and the same device afterwards,
// on the sample device (plain, traditional and AES) intact and damaged on the medium.
// With one processor both runs use one thread and agree trivially.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "base/byte_order.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/registry_key.h"
#include "engine/move_file_aside.h"
#include "project/item_kinds.h"
#include "project/set_archives.h"
#include "restore/integrity_operation.h"
#include "restore/tests/restore_test_support.h"
#include "restore/tests/verify_test_support.h"
#include "restore/verify_operation.h"
#include "restore/verify_start.h"
#include "tests/support/held_file.h"

namespace talvo::testing {
namespace {

// What a report row shows of an item, and where the item lies.
using Row = std::tuple<std::string, uint32_t, ErrorCode, uint32_t, uint32_t, uint64_t, uint32_t, uint32_t, uint32_t>;

std::vector<Row> Rows(const ItemList& items) {
  std::vector<Row> rows;
  for (const auto& item : items) {
    rows.emplace_back(ToUtf8(item->path), item->kind, item->status, item->content_state, item->date_state,
                      item->info.size, item->info.crc, item->archive_id, item->own_archive);
  }
  return rows;
}

// The host paths of a set's archives.
struct SetHosts {
  std::vector<std::string> clusters;
  std::vector<std::string> large;
};

struct Damage {
  const char* name;
  std::function<void(const SetHosts& set)> apply;
};

// The ways a set is damaged on a medium: none, a flipped byte in the data of a cluster's
// first entry, a cluster cut in half, a large-file archive gone.
const Damage kDamages[] = {
    {"intact", [](const SetHosts&) {}},
    {"a flipped byte",
     [](const SetHosts& set) {
       const std::string host = set.clusters.at(1);
       uint8_t header[30] = {};
       std::ifstream(host, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
       const uint64_t data = 30 + GetLe16(header + 26) + GetLe16(header + 28);
       ASSERT_GT(GetLe32(header + 18), 20u);  // compressed size: there is data to damage
       VerifyTest::PatchFile(host, data + 10, "\x5A\xA5");
     }},
    {"a truncated cluster",
     [](const SetHosts& set) {
       const std::string host = set.clusters.at(2);
       VerifyTest::TruncateFile(host, std::filesystem::file_size(host) / 2);
     }},
    {"a missing large-file archive",
     [](const SetHosts& set) {
       ASSERT_FALSE(set.large.empty());
       std::filesystem::remove(set.large.front());
     }},
};

class ParallelReadTest : public RestoreTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    UseSampleProject(GetParam());
    // More small files than one cluster holds, so that several clusters are read at once.
    for (int i = 0; i < 24; ++i) Write(u"\\Data\\Many\\f" + ToU16(i) + u".txt", TextData(9000 + 500 * i, i));
    ASSERT_EQ(RunBackup(false), err::kOk);
    NextMinute();
    set_ = NewestSet();
    ASSERT_GE(Clusters(set_).size(), 4u);
  }

  SetHosts HostsOf(const std::u16string& set) {
    SetHosts hosts;
    for (const std::u16string& name : Clusters(set)) {
      hosts.clusters.push_back(Host(JoinPath(JoinPath(set, kClusterFolderName), name)));
    }
    for (const std::u16string& name : LargeArchives(set)) hosts.large.push_back(Host(JoinPath(set, name)));
    return hosts;
  }

  std::u16string Password() const { return GetParam() > 0 ? u"pass word" : u""; }

  static void SetThreadCap(uint32_t cap) {
    RegistryKey key(u"Software\\Talvo\\Backup");
    ASSERT_TRUE(key.open(u"", true));
    ASSERT_TRUE(key.setDword(u"CompressionThreads", cap));
  }

  // Sets of their own for each damage, the fixture's first among them.
  std::vector<std::u16string> SetPerDamage() {
    std::vector<std::u16string> sets = {set_};
    while (sets.size() < std::size(kDamages)) {
      EXPECT_EQ(RunBackup(false), err::kOk);
      NextMinute();
      sets.push_back(NewestSet());
    }
    return sets;
  }

  // The deep check's result and rows with `cap` threads.
  std::pair<ErrorCode, std::vector<Row>> DeepCheck(uint32_t cap) {
    SetThreadCap(cap);
    ProgressDisplay display;
    const ErrorCode result = RunStarted(StartIntegrityCheck(driver_.get(), set_, Password(), nullptr), &display);
    return {result, Rows(driver_->operation_as<IntegrityOperation>()->items)};
  }
  std::pair<ErrorCode, std::vector<Row>> Verify(uint32_t cap) {
    SetThreadCap(cap);
    ProgressDisplay display;
    const ErrorCode result =
        RunStarted(StartVerify(driver_.get(), dev_->device(), set_, false, Password(), nullptr), &display);
    return {result, Rows(driver_->operation_as<VerifyOperation>()->items)};
  }

  // Runs an operation with one thread and with all, whose results and rows must agree;
  // the number of rows that did not pass.
  static size_t SameWithOneThreadAndAll(const std::function<std::pair<ErrorCode, std::vector<Row>>(uint32_t)>& run) {
    const auto alone = run(1);
    const auto helped = run(0);
    EXPECT_EQ(helped.first, alone.first);
    EXPECT_GT(helped.second.size(), 40u);
    EXPECT_TRUE(helped.second == alone.second);
    size_t failed = 0;
    for (const Row& row : helped.second) failed += std::get<2>(row) != err::kItemDone;
    return failed;
  }

  std::u16string set_;
};

TEST_P(ParallelReadTest, TheDeepCheckAndVerifyGiveTheSameRowsWithOneThreadAndWithAll) {
  const std::vector<std::u16string> sets = SetPerDamage();
  // Differences for verify: a changed file, a file another program holds, one gone.
  Write(u"\\Data\\Many\\f3.txt", TextData(9000 + 1500, 99));
  ASSERT_EQ(dev_->device().files().DeleteFile(u"\\Data\\Many\\f5.txt"), err::kOk);
  std::unique_ptr<platform::File> held;
  ASSERT_EQ(dev_->device().files().CreateFile(u"\\Data\\Many\\f7.txt", platform::kGenericRead, platform::kShareNone,
                                              platform::CreateDisposition::kOpenExisting, 0, &held),
            err::kOk);
  for (size_t i = 0; i < std::size(kDamages); ++i) {
    SCOPED_TRACE(kDamages[i].name);
    set_ = sets[i];
    kDamages[i].apply(HostsOf(set_));
    // A missing archive is not in the set any more: nothing fails.
    EXPECT_EQ(SameWithOneThreadAndAll([&](uint32_t cap) { return DeepCheck(cap); }) > 0, i == 1 || i == 2);
    EXPECT_GE(SameWithOneThreadAndAll([&](uint32_t cap) { return Verify(cap); }), 3u);
  }
}

// What a restore leaves: its result and rows, and the device it restored onto.
struct RestoreOutcome {
  ErrorCode result = err::kOk;
  std::vector<std::tuple<std::string, uint32_t, ErrorCode>> rows;  // in the order restored
  std::vector<std::pair<std::string, ErrorCode>> problems;
  uint32_t restored = 0;
  bool reset_needed = false;
  std::pair<uint64_t, uint64_t> bytes;  // done and in all, as the progress display counted them
  std::map<std::u16string, DeviceFile> files;  // the deletion folder apart, by content only
  std::multiset<std::string> moved_aside;
  std::vector<std::vector<std::string>> registry;
};

void ExpectSame(const RestoreOutcome& a, const RestoreOutcome& b) {
  EXPECT_EQ(a.result, b.result);
  EXPECT_TRUE(a.rows == b.rows);
  EXPECT_EQ(a.problems, b.problems);
  EXPECT_EQ(a.restored, b.restored);
  EXPECT_EQ(a.reset_needed, b.reset_needed);
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_EQ(a.moved_aside, b.moved_aside);
  EXPECT_TRUE(a.registry == b.registry);
  ASSERT_EQ(a.files.size(), b.files.size());
  for (auto x = a.files.begin(), y = b.files.begin(); x != a.files.end(); ++x, ++y) {
    SCOPED_TRACE(ToUtf8(x->first));
    EXPECT_EQ(x->first, y->first);
    EXPECT_TRUE(x->second.bytes == y->second.bytes);
    EXPECT_EQ(x->second.last_write, y->second.last_write);
    EXPECT_EQ(x->second.attributes, y->second.attributes);
  }
}

TEST_P(ParallelReadTest, ARestoreGivesTheSameRowsAndDeviceWithOneThreadAndWithAll) {
  const std::vector<std::u16string> sets = SetPerDamage();
  for (size_t i = 0; i < std::size(kDamages); ++i) kDamages[i].apply(HostsOf(sets[i]));

  // Onto a fresh device whose copy of one file another program holds.
  const auto restore = [&](const std::u16string& set, uint32_t cap) {
    RestoreOutcome out;
    platform::Device& fresh = MakeFreshDeviceWithSet(set);
    SetThreadCap(cap);
    fresh_->WriteFile(u"\\Data\\Many\\f7.txt", "held by another program");
    HeldFile peer(fresh_->root(), "\\Data\\Many\\f7.txt", platform::kGenericRead | platform::kGenericWrite,
                  platform::kShareNone);
    EXPECT_TRUE(peer.held());
    ProgressDisplay display;
    out.result = RunRestore(set, {}, false, nullptr, {}, &display, Password());
    out.bytes = {display.overall_done(), display.grand_total()};
    peer.Release();
    const RestoreOperation* op = Restored();
    for (const BackupItem* item : op->restore_list) out.rows.emplace_back(ToUtf8(item->path), item->kind, item->status);
    for (const SetProblem& p : op->problems) out.problems.emplace_back(ToUtf8(p.name), p.error);
    out.restored = op->restored;
    out.reset_needed = op->reset_needed;
    for (auto& [path, file] : WalkDevice(fresh, u"\\", {std::u16string(kProjectFolder)})) {
      // The object store's volumes and the message files carry the identifiers that each
      // device gives anew.
      if ((EndsWithNoCase(path, u".vol") && !EqualsNoCase(path, u"\\pim.vol")) ||
          StartsWithNoCase(path, u"\\Windows\\Messaging\\")) {
        continue;
      }
      if (StartsWithNoCase(path, DeletionFolder())) {
        out.moved_aside.insert(file.bytes);
      } else {
        out.files.emplace(path, std::move(file));
      }
    }
    // Besides the thread cap: what a restore leaves as the device has it, and the values
    // that name records of the object store.
    const std::vector<std::u16string> skip = {u"\\Software\\Talvo\\Backup", u"\\System\\State",
                                              u"\\Drivers\\Active", u"\\Drivers\\BuiltIn",
                                              u"\\Software\\Microsoft\\Clock", u"\\Software\\MobiMate",
                                              u"\\Performance", u"\\Comm\\Security\\Crypto\\UserKeys"};
    for (platform::RegRoot root : {platform::RegRoot::kLocalMachine, platform::RegRoot::kCurrentUser,
                                   platform::RegRoot::kClassesRoot, platform::RegRoot::kUsers}) {
      out.registry.push_back(DumpRegistry(fresh, root, skip));
    }
    return out;
  };
  for (size_t i = 0; i < std::size(kDamages); ++i) {
    SCOPED_TRACE(kDamages[i].name);
    const RestoreOutcome alone = restore(sets[i], 1);
    const RestoreOutcome helped = restore(sets[i], 0);
    ExpectSame(helped, alone);
    EXPECT_GT(alone.rows.size(), 40u);
    EXPECT_GT(alone.files.size(), 40u);
    EXPECT_EQ(alone.moved_aside, std::multiset<std::string>{"held by another program"});
    EXPECT_TRUE(alone.reset_needed);
    EXPECT_EQ(alone.bytes.first, alone.bytes.second);
    size_t failed = alone.problems.size();
    for (const auto& row : alone.rows) failed += std::get<2>(row) != err::kItemDone && std::get<2>(row) != err::kOk;
    EXPECT_EQ(failed > 0, i == 1 || i == 2);  // a missing archive is not in the set any more
  }
}

// Cancels the operation once it has reported `after` items.
class CancellingView final : public ProgressView {
 public:
  explicit CancellingView(size_t after) : after_(after) {}
  void Watch(ProgressDisplay* display) { display_ = display; }
  void ShowBar(int, int) override {}
  void ShowText(int, std::u16string_view) override {}
  void ShowMode(int) override {}
  void ShowItemDone(std::u16string_view, ErrorCode) override {
    if (++done_ == after_) display_->RequestCancel(err::kAborted);
  }

 private:
  ProgressDisplay* display_ = nullptr;
  size_t after_;
  size_t done_ = 0;
};

TEST_P(ParallelReadTest, ACancelledRestoreReportsExactlyTheFilesItWrote) {
  const auto source = WalkDevice(dev_->device(), u"\\", {std::u16string(kProjectFolder)});
  for (const uint32_t cap : {1u, 0u}) {
    SCOPED_TRACE(cap);
    platform::Device& fresh = MakeFreshDeviceWithSet(set_);
    SetThreadCap(cap);
    CancellingView view(12);
    ProgressDisplay display(&view);
    view.Watch(&display);
    EXPECT_EQ(RunRestore(set_, {}, false, nullptr, {}, &display, Password()), err::kAborted);
    const auto restored = WalkDevice(fresh, u"\\", {std::u16string(kProjectFolder)});
    size_t done = 0, undone = 0;
    for (const BackupItem* item : Restored()->restore_list) {
      if (KindCategory(item->kind) != kKindFile) continue;
      SCOPED_TRACE(ToUtf8(item->path));
      const auto found = restored.find(item->path);
      if (item->status == err::kItemDone) {
        ++done;
        ASSERT_NE(found, restored.end());
        EXPECT_TRUE(found->second.bytes == source.at(item->path).bytes);
      } else {
        EXPECT_EQ(item->status, err::kAborted);
        ++undone;
        EXPECT_EQ(found, restored.end());
      }
    }
    EXPECT_GE(done, 5u);
    EXPECT_GT(undone, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Encryption, ParallelReadTest, ::testing::Values(0, 1, 2), [](const auto& param_info) {
  return std::string(param_info.param == 0 ? "Plain" : param_info.param == 1 ? "Traditional" : "Aes");
});

}  // namespace
}  // namespace talvo::testing
