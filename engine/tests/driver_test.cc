// The operation driver as a window uses it: one operation at a time, the completion
// reported from the worker thread, the phases shown on the progress display.
#include <mutex>
#include <thread>

#include "base/format.h"
#include "core/options.h"
#include "core/trace_log.h"
#include "engine/backup_start.h"
#include "engine/completion_queue.h"
#include "engine/tests/engine_test_support.h"
#include "platform/device.h"

namespace talvo::testing {
namespace {

struct RecordingView : ProgressView {
  std::mutex mutex;
  std::vector<std::u16string> phases;
  std::vector<std::u16string> names;
  void ShowBar(int, int) override {}
  void ShowText(int index, std::u16string_view text) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (index == kProgressPhaseText) phases.emplace_back(text);
    if (index == kProgressProjectName || index == kProgressSetName) names.emplace_back(text);
  }
  void ShowMode(int) override {}
};

class RecordingListener : public OperationListener {
 public:
  void OnOperationCompleted(ErrorCode result) override {
    worker = std::this_thread::get_id();
    queue.OnOperationCompleted(result);
  }
  std::thread::id worker;
  CompletionQueue queue;
};

using DriverTest = EngineTest;

TEST_F(DriverTest, TheWorkerReportsItsEndAndOnlyOneOperationRunsAtATime) {
  Write(u"\\Data\\a.txt", "a");
  ASSERT_EQ(StartBackup(driver_.get(), false, u"", u"", nullptr), 0u);
  EXPECT_TRUE(driver_->running());
  EXPECT_EQ(StartBackup(driver_.get(), false, u"", u"", nullptr), err::kBusy);
  RecordingView view;
  ProgressDisplay display(&view);
  RecordingListener listener;
  driver_->AttachAndRun(&listener, &display);
  EXPECT_EQ(listener.queue.Wait(), 0u);
  driver_->Join();
  EXPECT_FALSE(driver_->running());
  EXPECT_NE(listener.worker, std::this_thread::get_id());
  EXPECT_EQ(view.phases.front(), u"Analyzing...");
  EXPECT_NE(std::find(view.phases.begin(), view.phases.end(), u"Small files"), view.phases.end());
  EXPECT_EQ(view.phases.back(), u"Cleaning up...");
  EXPECT_EQ(view.names.front(), u"Test");
  EXPECT_EQ(backup().last_set, NewestSet());
  EXPECT_EQ(display.overall_done(), display.grand_total());
}

// The window may change the options while a backup runs; the backup keeps to those it
// started with (here: the progress display stays on).
TEST_F(DriverTest, ABackupKeepsTheOptionsItStartedWith) {
  const struct Restored {
    Options saved = GlobalOptions();
    ~Restored() { GlobalOptions() = saved; }
  } restored;
  for (int i = 0; i < 3; ++i) Write(Format(u"\\Data\\f%d.txt", i), "content");
  GlobalOptions().Flags &= ~kOptionFlagNoProgress;
  ASSERT_EQ(StartBackup(driver_.get(), false, u"", u"", nullptr), 0u);
  GlobalOptions().Flags |= kOptionFlagNoProgress;  // the worker is suspended until attached
  ProgressDisplay display;
  CompletionQueue done;
  driver_->AttachAndRun(&done, &display);
  EXPECT_EQ(done.Wait(), 0u);
  driver_->Join();
  EXPECT_EQ(backup().options.Flags & kOptionFlagNoProgress, 0u);
  EXPECT_GT(display.overall_done(), 0u);

  // Started with the switch on, the backup shows nothing of its files.
  NextMinute();
  ProgressDisplay quiet;
  ASSERT_EQ(RunStarted(StartBackup(driver_.get(), false, u"", u"", nullptr), &quiet), 0u);
  EXPECT_EQ(quiet.overall_done(), 0u);
}

// Whatever its kind, the driver runs the body of the operation it is given on its worker,
// tells the listener its result and keeps what it leaves behind.
TEST_F(DriverTest, TheDriverRunsTheBodyOfTheOperationItIsGiven) {
  struct Probe final : Operation {
    Probe() : Operation(OperationKind::kVerify) {}
    ErrorCode Run(OperationDriver& driver) override {
      worker = std::this_thread::get_id();
      project = driver.project();
      return err::kItemDiffers;
    }
    std::thread::id worker;
    Project* project = nullptr;
  };
  ASSERT_EQ(driver_->StartWorker(std::make_unique<Probe>()), 0u);
  EXPECT_EQ(driver_->StartWorker(std::make_unique<Probe>()), err::kBusy);
  CompletionQueue done;
  driver_->AttachAndRun(&done, nullptr);
  EXPECT_EQ(done.Wait(), err::kItemDiffers);
  driver_->Join();
  const Probe* probe = driver_->operation_as<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_NE(probe->worker, std::this_thread::get_id());
  EXPECT_EQ(probe->project, &project_);
  EXPECT_EQ(driver_->operation_as<BackupOperation>(), nullptr);
}

TEST_F(DriverTest, AWorkerThatNeverRunsIsReleasedWithTheDriver) {
  ASSERT_EQ(StartBackup(driver_.get(), false, u"", u"", nullptr), 0u);
  driver_.reset();  // joins without running the backup
  EXPECT_TRUE(SetNames().empty());
}

TEST_F(DriverTest, ANewSetRotatesEvenWhenSingleFilesFailed) {
  project_.record.max_sets = 1;
  Write(u"\\Data\\a.txt", "a");
  ASSERT_EQ(RunBackup(false), 0u);
  NextMinute();
  std::unique_ptr<platform::File> held;
  ASSERT_EQ(dev_->device().files().CreateFile(u"\\Data\\a.txt", platform::kGenericRead, platform::kShareNone,
                                              platform::CreateDisposition::kOpenExisting, 0, &held),
            0u);
  Write(u"\\Data\\b.txt", "b");
  EXPECT_EQ(RunBackup(false), err::kSharingViolation);
  EXPECT_EQ(SetNames().size(), 1u);
}

}  // namespace
}  // namespace talvo::testing
