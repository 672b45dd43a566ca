// The committer that makes finished clusters durable and names them off the worker
// thread: names in the order handed over, an archive that cannot take its name is
// deleted and reported, and after a stop nothing more is named.
#include "engine/archive_committer.h"

#include <string>
#include <vector>

#include "archive/zip_archive.h"
#include "base/format.h"
#include "base/text.h"
#include "engine/archive_commit_hook.h"
#include "platform/device.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"

namespace talvo::testing {
namespace {

std::vector<std::u16string> g_named;
void RecordName(std::u16string_view path) { g_named.emplace_back(path); }

// Says stop once `allowed` archives have been asked about.
class StopAfter final : public OperationProgress {
 public:
  explicit StopAfter(int allowed) : allowed_(allowed) {}
  ErrorCode StopCode() override { return asked_++ < allowed_ ? err::kOk : err::kAborted; }
  void Advance(uint64_t) override {}

 private:
  int allowed_;
  int asked_ = 0;
};

class ArchiveCommitterTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Out"), 0u);
    g_named.clear();
    SetArchiveCommitHook(&RecordName);
  }
  void TearDown() override {
    SetArchiveCommitHook(nullptr);
    DeviceTest::TearDown();
  }

  static std::u16string PathOf(int n) { return Format(u"\\Out\\a%d.zip", n); }

  // A written archive of one entry, not yet durable or named.
  std::unique_ptr<UnnamedArchive> Written(int n) {
    std::unique_ptr<ZipArchive> zip;
    EXPECT_EQ(CreateZip(PathOf(n), true, &zip), 0u);
    ZipEntryStream* stream = nullptr;
    EXPECT_EQ(zip->AddEntry(u"entry.txt", ZipFileInfo{}, u"", 6, true, false, &stream), 0u);
    const std::string data = "archive " + std::to_string(n);
    EXPECT_EQ(stream->Write(data.data(), static_cast<uint32_t>(data.size())), 0u);
    EXPECT_EQ(zip->CloseEntry(stream), 0u);
    std::unique_ptr<UnnamedArchive> unnamed;
    EXPECT_EQ(FinishNewZip(std::move(zip), &unnamed), 0u);
    EXPECT_NE(unnamed, nullptr);
    EXPECT_FALSE(dev_->Exists(PathOf(n)));  // no name before it is durable
    return unnamed;
  }

  // The files of \Out (temporary ones included).
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (int n = 0; n < 12; ++n) {
      if (dev_->Exists(PathOf(n))) names.push_back(ToUtf8(PathOf(n)));
    }
    std::string listing;
    RunTool({"ls", dev_->HostPath(u"\\Out")}, &listing);
    EXPECT_EQ(listing.find("REXP"), std::string::npos) << listing;
    return names;
  }
};

TEST_F(ArchiveCommitterTest, NamesInOrderAndReportsAnArchiveThatCannotTakeItsName) {
  std::unique_ptr<ArchiveCommitter> committer = ArchiveCommitter::Start(4, nullptr);
  ASSERT_NE(committer, nullptr);
  for (int n = 0; n < 10; ++n) {
    std::unique_ptr<UnnamedArchive> archive = Written(n);
    if (n == 4) dev_->WriteFile(PathOf(4), "in the way");  // another file took the name meanwhile
    committer->Submit(std::move(archive));
  }
  const std::vector<ErrorCode> outcomes = committer->Finish();
  std::vector<ErrorCode> expected(10, err::kOk);
  expected[4] = err::kAlreadyExists;
  EXPECT_EQ(outcomes, expected);
  std::vector<std::u16string> order;
  for (int n = 0; n < 10; ++n) {
    if (n != 4) order.push_back(PathOf(n));
  }
  EXPECT_EQ(g_named, order);
  EXPECT_EQ(dev_->ReadFile(PathOf(4)), "in the way");
  EXPECT_EQ(Files().size(), 10u);
  std::string out;
  EXPECT_EQ(RunTool({"unzip", "-t", dev_->HostPath(PathOf(9))}, &out), 0) << out;
}

TEST_F(ArchiveCommitterTest, AfterAStopNothingMoreIsNamedAndNothingIsLeftBehind) {
  StopAfter progress(3);
  std::unique_ptr<ArchiveCommitter> committer = ArchiveCommitter::Start(4, &progress);
  ASSERT_NE(committer, nullptr);
  for (int n = 0; n < 8; ++n) committer->Submit(Written(n));
  const std::vector<ErrorCode> outcomes = committer->Finish();
  EXPECT_EQ(outcomes, (std::vector<ErrorCode>{0, 0, 0, err::kAborted, err::kAborted, err::kAborted,
                                              err::kAborted, err::kAborted}));
  EXPECT_EQ(g_named, (std::vector<std::u16string>{PathOf(0), PathOf(1), PathOf(2)}));
  EXPECT_EQ(Files().size(), 3u);
}

TEST_F(ArchiveCommitterTest, DestroyedBeforeFinishItDeletesWhatIsUnnamed) {
  {
    std::unique_ptr<ArchiveCommitter> committer = ArchiveCommitter::Start(2, nullptr);
    ASSERT_NE(committer, nullptr);
    for (int n = 0; n < 5; ++n) committer->Submit(Written(n));
  }
  // Whatever got its name is complete; the rest is gone.
  for (const std::string& name : Files()) {
    std::string out;
    EXPECT_EQ(RunTool({"unzip", "-t", dev_->HostPath(FromUtf8(name))}, &out), 0) << out;
  }
}

}  // namespace
}  // namespace talvo::testing
