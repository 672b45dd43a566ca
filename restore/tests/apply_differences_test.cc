// Acting on a verify's findings: which items each direction picks, what the device and
// the set hold afterwards, the second comparison on each processed item, and an empty
// pick.
#include "restore/apply_differences.h"

#include <algorithm>

#include "base/text.h"
#include "platform/device.h"
#include "restore/tests/verify_test_support.h"
#include "restore/differences_operation.h"
#include "restore/verify_operation.h"
#include "restore/verify_start.h"
#include "tests/support/scripted_prompter.h"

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

TEST_F(ApplyDifferencesTest, ACancelledQuestionKeepsTheListAndAnAppliedCheckCanBeAppliedAgain) {
  const std::u16string set = BackUpSample();
  const std::string b_before = dev_->ReadFile(u"\\Data\\Docs\\b.txt");
  Write(u"\\Data\\Docs\\b.txt", "changed");
  Write(u"\\Data\\new.txt", "new");
  ASSERT_EQ(Finish(StartDifferences(driver_.get(), dev_->device(), set, false, u"", nullptr)), 0u);
  const size_t listed = Last<DifferencesOperation>().items.size();
  ASSERT_GT(listed, 0u);

  ScriptedPrompter user;
  user.message_answers = {kIdCancel};
  EXPECT_EQ(StartApplyDifferences(driver_.get(), dev_->device(), ApplyDirection::kToDevice, &user),
            err::kCancelledBeforeStart);
  EXPECT_EQ(Last<DifferencesOperation>().items.size(), listed);

  // Only the new file goes into the set; then, on the same list, the changed one comes back.
  for (auto& item : Last<DifferencesOperation>().items) item->selected = item->path == u"\\Data\\new.txt";
  ASSERT_EQ(Apply(ApplyDirection::kToSet), 0u);
  EXPECT_EQ(Processed(), std::vector<std::string>{"\\Data\\new.txt=equal"});
  const std::u16string updated = Last<ApplyDifferencesOperation>().result_set;
  ASSERT_EQ(Last<ApplyDifferencesOperation>().items.size(), listed);
  for (auto& item : Last<ApplyDifferencesOperation>().items) item->selected = item->path == u"\\Data\\Docs\\b.txt";
  ASSERT_EQ(Apply(ApplyDirection::kToDevice), 0u);
  EXPECT_EQ(Processed(), std::vector<std::string>{"\\Data\\Docs\\b.txt=equal"});
  EXPECT_EQ(dev_->ReadFile(u"\\Data\\Docs\\b.txt"), b_before);
  EXPECT_EQ(Last<ApplyDifferencesOperation>().set_path, updated.empty() ? set : updated);
}

}  // namespace
}  // namespace talvo::testing
