// Clusters created ahead of the walk: handed out in number order as new archives that take
// their names when finished; whatever is not taken leaves no file behind; a walk out of
// step gets nothing, and a creation that fails gives its error at its number.
#include "engine/clusters_ahead.h"

#include <algorithm>
#include <filesystem>

#include "base/text.h"
#include "core/device_paths.h"
#include "project/set_archives.h"
#include "tests/support/test_device.h"

namespace talvo::testing {
namespace {

constexpr char16_t kSet[] = u"\\Set\\";

class ClustersAheadTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Set"), err::kOk);
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Set\\smll"), err::kOk);
  }
  // The names of the files in the cluster folder, on the host side.
  std::vector<std::string> ClusterFolder() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dev_->HostPath(u"\\Set\\smll"))) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Takes the next cluster and names it empty.
void TakeAndName(ClustersAhead* ahead, uint32_t number) {
  std::unique_ptr<ZipArchive> cluster;
  ErrorCode error = err::kInvalidFunction;
  ASSERT_TRUE(ahead->Take(number, &cluster, &error));
  ASSERT_EQ(error, err::kOk);
  ASSERT_TRUE(cluster);
  EXPECT_EQ(cluster->path(), ArchivePath(kSet, number, false));
  EXPECT_EQ(DestroyZip(std::move(cluster), false), err::kOk);
}

std::string NameOf(uint32_t number) { return ToUtf8(ArchiveName(number)); }

TEST_F(ClustersAheadTest, HandsOutTheNumbersInOrderAndDeletesWhatIsNotTaken) {
  {
    std::unique_ptr<ClustersAhead> ahead = ClustersAhead::Start(kSet, 7, 100, 3);
    ASSERT_TRUE(ahead);
    TakeAndName(ahead.get(), 7);
    TakeAndName(ahead.get(), 8);
    std::unique_ptr<ZipArchive> cluster;
    ErrorCode error = err::kOk;
    EXPECT_FALSE(ahead->Take(11, &cluster, &error));  // out of step: the caller makes its own
    EXPECT_FALSE(cluster);
  }
  EXPECT_EQ(ClusterFolder(), (std::vector<std::string>{NameOf(7), NameOf(8)}));
}

TEST_F(ClustersAheadTest, ACreationThatFailsGivesItsErrorAtItsNumberAndEndsThePool) {
  dev_->WriteFile(ArchivePath(kSet, 3, false), "in the way");
  {
    std::unique_ptr<ClustersAhead> ahead = ClustersAhead::Start(kSet, 1, 100, 4);
    ASSERT_TRUE(ahead);
    TakeAndName(ahead.get(), 1);
    TakeAndName(ahead.get(), 2);
    std::unique_ptr<ZipArchive> cluster;
    ErrorCode error = err::kOk;
    ASSERT_TRUE(ahead->Take(3, &cluster, &error));
    EXPECT_EQ(error, err::kFileExists);
    EXPECT_FALSE(cluster);
    EXPECT_FALSE(ahead->Take(4, &cluster, &error));
  }
  EXPECT_EQ(ClusterFolder(), (std::vector<std::string>{NameOf(1), NameOf(2), NameOf(3)}));
}

TEST_F(ClustersAheadTest, CreatesNoMoreThanItIsAskedFor) {
  {
    std::unique_ptr<ClustersAhead> ahead = ClustersAhead::Start(kSet, 1, 2, 4);
    ASSERT_TRUE(ahead);
    TakeAndName(ahead.get(), 1);
    TakeAndName(ahead.get(), 2);
    std::unique_ptr<ZipArchive> cluster;
    ErrorCode error = err::kOk;
    EXPECT_FALSE(ahead->Take(3, &cluster, &error));
  }
  EXPECT_EQ(ClusterFolder(), (std::vector<std::string>{NameOf(1), NameOf(2)}));
}

}  // namespace
}  // namespace talvo::testing
