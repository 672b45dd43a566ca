// Acting on a verify's findings: which items each direction picks, what the device and
// the set hold afterwards, the second comparison on each processed item, and an empty
// pick.
#include "restore/apply_differences.h"

#include <algorithm>

#include "base/text.h"
#include "platform/device.h"
#include "restore/tests/verify_test_support.h"
#include "restore/verify_operation.h"
#include "restore/verify_start.h"

namespace talvo::testing {
namespace {

class ApplyDifferencesTest : public VerifyTest {
 protected:
  ErrorCode Verify(std::u16string_view set) {
    return Finish(StartVerify(driver_.get(), dev_->device(), set, false, u"", nullptr));
  }
  ErrorCode Apply(ApplyDirection direction) {
    return Finish(StartApplyDifferences(driver_.get(), dev_->device(), direction, nullptr));
  }
  std::vector<std::string> Processed() {
    std::vector<std::string> out;
    for (const BackupItem* item : Last<ApplyDifferencesOperation>().processed) {
      const bool equal = item->status == err::kItemDone && item->date_state == kStateEqual &&
                         item->content_state == kStateEqual;
      out.push_back(Concat({ToUtf8(item->path), "=", equal ? "equal" : std::to_string(item->status)}));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ApplyDifferencesTest, AfterAVerifyEachDirectionPicksWhatItCanActOn) {
  const std::u16string set = BackUpSample();
  const std::string b_before = dev_->ReadFile(u"\\Data\\Docs\\b.txt");
  Write(u"\\Data\\Docs\\b.txt", "changed");
  Write(u"\\Data\\new.txt", "new");
  ASSERT_EQ(dev_->device().files().DeleteFile(u"\\Data\\a.txt"), 0u);

  // Restoring: only what differs (a file the device lost is not a difference of content).
  ASSERT_EQ(Verify(set), 0u);
  EXPECT_EQ(Last<VerifyOperation>().kind(), OperationKind::kVerify);
  ASSERT_EQ(Apply(ApplyDirection::kToDevice), 0u);
  EXPECT_EQ(Last<ApplyDifferencesOperation>().kind(), OperationKind::kRestoreDifferences);
  EXPECT_EQ(Processed(), std::vector<std::string>{"\\Data\\Docs\\b.txt=equal"});
  EXPECT_EQ(dev_->ReadFile(u"\\Data\\Docs\\b.txt"), b_before);
  EXPECT_FALSE(dev_->Exists(u"\\Data\\a.txt"));

  // Backing up: also what the set lacks; the copy of the lost file stays in the set.
  Write(u"\\Data\\Docs\\b.txt", "changed again");
  ASSERT_EQ(Verify(set), 0u);
  ASSERT_EQ(Apply(ApplyDirection::kToSet), 0u);
  EXPECT_EQ(Last<ApplyDifferencesOperation>().kind(), OperationKind::kBackupDifferences);
  EXPECT_EQ(Processed(), (std::vector<std::string>{"\\Data\\Docs\\b.txt=equal", "\\Data\\new.txt=equal"}));
  const std::u16string updated = Last<ApplyDifferencesOperation>().result_set;
  ASSERT_EQ(Verify(updated), 0u);
  EXPECT_EQ(Differences(Last<VerifyOperation>().items), std::vector<std::string>{"\\Data\\a.txt=NotInDevice"});

  // Nothing left that a backup would act on.
  ASSERT_EQ(Verify(updated), 0u);
  EXPECT_EQ(Apply(ApplyDirection::kToSet), err::kAborted);
  EXPECT_TRUE(Last<ApplyDifferencesOperation>().processed.empty());
  // Only a verify or a differences check can be acted on.
  EXPECT_EQ(StartApplyDifferences(driver_.get(), dev_->device(), ApplyDirection::kToSet, nullptr),
            err::kInvalidParameter);
}

}  // namespace
}  // namespace talvo::testing
