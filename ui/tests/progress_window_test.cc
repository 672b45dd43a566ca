// The progress window around an operation: what opening it does to the device (on top,
// the Start icon, ActiveSync, the keep-alive) and gives back when it closes, an incoming
// call that stops a running backup, and the abort command of user-started and scheduled
// runs.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/options.h"
#include "core/prompter.h"
#include "engine/backup_operation.h"
#include "engine/backup_start.h"
#include "engine/operation_driver.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_service.h"
#include "project/project_list.h"
#include "schedule/start_request.h"
#include "tests/support/error_matchers.h"
#include "ui/framework/message_box.h"
#include "ui/framework/page_window.h"
#include "ui/framework/window_prompter.h"
#include "ui/main/backup_completion.h"
#include "ui/main/command_ids.h"
#include "ui/main/main_view.h"
#include "ui/main/progress_window.h"
#include "ui/main/scheduled_run_link.h"
#include "ui/tests/ui_test_support.h"

namespace talvo::ui {
namespace {

using talvo::testing::HasError;
using testing::ModalScript;

constexpr uint32_t kRinging = 0x10000;

// Runs until the window asks it to stop and ends with that request, so that the test
// decides when it ends. Reports no progress: only the keep-alive touches the idle timer.
class UntilCancelled final : public Operation {
 public:
  UntilCancelled() : Operation(OperationKind::kVerify) {}
  ErrorCode Run(OperationDriver& driver) override {
    for (int i = 0; i < 2000; ++i) {
      if (const ErrorCode code = driver.progress()->CancelRequest()) return code;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return err::kTimeout;
  }
};

// Lets the window thread run until `done` holds (false after ten seconds).
bool WaitUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

ProgressWindow* ProgressOf(QWidget* modal) {
  auto* window = qobject_cast<PageWindow*>(modal);
  return window ? qobject_cast<ProgressWindow*>(window->page()) : nullptr;
}

class ProgressWindowTest : public testing::MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    dev().WriteFile(u"\\My Documents\\Notes\\today.txt", "a note");
    ASSERT_NO_FATAL_FAILURE(OpenMainFrame());
    ASSERT_NE(Projects().current(), nullptr);
  }

  platform::Registry& registry() { return dev().device().registry(); }
  void PutStateDword(const char16_t* key, const char16_t* name, uint32_t value) {
    ASSERT_EQ(registry().PutValue(platform::RegRoot::kLocalMachine, key, name, platform::kRegDword, &value, 4), 0u);
  }
  uint32_t StateDword(const char16_t* key, const char16_t* name) {
    platform::RegValue value;
    if (registry().GetValue(platform::RegRoot::kLocalMachine, key, name, &value) != err::kOk) return 0;
    uint32_t v = 0;
    std::memcpy(&v, value.data.data(), std::min<size_t>(4, value.data.size()));
    return v;
  }
  bool StartIconShown() {
    bool shown = false;
    EXPECT_EQ(dev().device().shell().StartIconShown(&shown), 0u);
    return shown;
  }
  uint32_t LastIdleReset() { return dev().device().last_idle_reset(); }
  void SetCardCapacity(uint64_t bytes) {
    platform::DeviceConfig config = dev().device().config();
    std::vector<std::string> cards;
    for (const platform::ConfigSection* card : config.Sections("card")) cards.push_back(card->argument);
    for (const std::string& card : cards) config.GetOrAddSection("card", card).Set("capacity", std::to_string(bytes));
    ASSERT_EQ(dev().device().UpdateConfig(config), 0u);
  }
};

TEST_F(ProgressWindowTest, OpeningTakesTheDeviceAndClosingGivesItBack) {
  PutStateDword(platform::kActiveSyncKey, u"Synchronizing", 1);
  OperationDriver driver(Projects().current());
  ASSERT_EQ(driver.StartWorker(std::make_unique<UntilCancelled>()), 0u);
  ProgressWindow progress(&driver, kProgressShowAll, true, &frame());
  ModalScript script;
  bool keep_alive_ticked = false;
  script.Then([&](QWidget* modal) {
    EXPECT_TRUE(modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(StartIconShown());
    EXPECT_EQ(StateDword(platform::kActiveSyncKey, u"Synchronizing"), 0u);
    EXPECT_EQ(progress.MenuBar().left.id, kCommandCancel);
    EXPECT_EQ(progress.MenuBar().left.text, QStringLiteral("Cancel"));
    // Ten seconds of device time without any progress: the keep-alive resets the idle timer.
    clock()->Advance(10000);
    keep_alive_ticked = WaitUntil([&] { return LastIdleReset() == clock()->TickCount(); });
    progress.SendCommand(kCommandCancel);
  });
  EXPECT_THAT(progress.Run(), HasError(err::kAborted));
  EXPECT_TRUE(keep_alive_ticked);
  EXPECT_TRUE(StartIconShown());
  // The keep-alive went with the window.
  const uint32_t last = LastIdleReset();
  clock()->Advance(20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(LastIdleReset(), last);
}

TEST_F(ProgressWindowTest, AnIncomingCallStopsTheRunningBackupSilently) {
  // A card with little room left: the backup asks about the free space from its worker
  // and waits for the answer, and the phone rings while it waits.
  Project* project = Projects().current();
  ASSERT_EQ(project->folder.rfind(u"\\Storage Card\\", 0), 0u) << "the project is on the card";
  SetCardCapacity(uint64_t{1} << 30);
  platform::DiskSpace space;
  ASSERT_EQ(dev().device().files().GetDiskFreeSpace(project->folder, &space), 0u);
  SetCardCapacity((uint64_t{1} << 30) - space.free_bytes_available + 16 * 1024);
  dev().WriteFile(u"\\My Documents\\Notes\\big.txt", std::string(256 * 1024, 'x'));
  ModalScript script;
  ProgressWindow* progress = nullptr;
  ErrorCode cancel_seen = 0;
  script.Then([&](QWidget* modal) { progress = ProgressOf(modal); });
  script.Then([&](QWidget* modal) {
    auto* box = qobject_cast<MessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(progress, nullptr);
    PutStateDword(u"System\\State\\Phone", u"Status", kRinging);
    WaitUntil([&] { return progress->display()->CancelRequest() != 0; });
    cancel_seen = progress->display()->CancelRequest();
    box->Answer(kIdYes);  // go on: the backup stops at its next look at the request
  });
  // As the main window's Backup runs it.
  WindowPrompter prompter(&frame());
  OperationDriver driver(project);
  ASSERT_EQ(StartBackup(&driver, false, u"", project->password(), &prompter), 0u);
  ErrorCode result = 0;
  {
    ProgressWindow window(&driver, kProgressNoPhaseBar, true, &frame());
    result = window.Run();
  }
  EXPECT_EQ(cancel_seen, err::kOperationAbortedByCall);
  EXPECT_EQ(result, err::kOperationAbortedByCall);
  EXPECT_TRUE(StartIconShown());
  ASSERT_EQ(script.seen().size(), 2u);
  EXPECT_EQ(script.seen()[1].kind, QStringLiteral("message"));
  // The completion shows nothing for a cancel code.
  EXPECT_FALSE(BackupCompletion(project, result, driver.operation_as<BackupOperation>(), &prompter, &frame()));
  EXPECT_EQ(script.seen().size(), 2u);
}

TEST_F(ProgressWindowTest, EveryProgressReportResetsTheIdleTimer) {
  ModalScript script;
  script.Then([&](QWidget*) {});
  clock()->Advance(60000);
  const uint32_t before = clock()->TickCount();
  QTest::mouseClick(frame().view()->button(ctl::kBackup), Qt::LeftButton);
  ASSERT_EQ(script.seen().size(), 1u);
  // The manual clock stands still: the keep-alive never ticked, the reports did it.
  EXPECT_EQ(LastIdleReset(), before);
}

TEST_F(ProgressWindowTest, AScheduledRunHasCancelOnlyWithTheAbortOption) {
  StartRequest request;
  request.isScheduled = 1;
  request.scheduledTime = ScheduleFullBackupNow(*Projects().current());
  for (const uint32_t no_abort : {0u, 1u}) {
    SCOPED_TRACE(no_abort);
    GlobalOptions().NoAbort = no_abort;
    ModalScript script;
    MenuBarSpec keys;
    int mode = -1;
    script.Then([&](QWidget* modal) {
      ASSERT_NE(ProgressOf(modal), nullptr);
      keys = ProgressOf(modal)->MenuBar();
      mode = ProgressOf(modal)->mode();
    });
    RunScheduledBackups(request, &frame(), true);
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(keys.left.id, no_abort ? 0u : kCommandCancel);
    EXPECT_EQ(keys.right.id, 0u);
    EXPECT_EQ(mode, kProgressShowAll);
    clock()->Advance(60000);  // the next slot is another run
  }
}

}  // namespace
}  // namespace talvo::ui
