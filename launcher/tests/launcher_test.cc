// The launcher: its command-line splitting, the wait for a program file on the device
// clock, the start through the device's shell, and the bubbles of its failures; and the
// real TBScheduler program started through the shell.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/text.h"
#include "launcher/command_line_split.h"
#include "launcher/failure_bubble.h"
#include "launcher/launcher_main.h"
#include "platform/notify/notification_service.h"
#include "platform/power/power_service.h"
#include "platform/process/process_table.h"
#include "tests/support/device_programs.h"
#include "tests/support/test_device.h"

namespace talvo::launcher {
namespace {

using testing::InstallProgram;
using testing::ReadHostFile;
using testing::WaitUntil;

// TALVO_BIN_DIR has to be a string literal, as the compiler joins it to the program's name.
constexpr const char* kProgram = TALVO_BIN_DIR "/device_test_program";
constexpr const char* kLauncher = TALVO_BIN_DIR "/TBScheduler";

struct Bubble {
  FileTime start;
  std::u16string title, text;
};

// Copies both texts, because the views may point into a temporary string of the caller that is
// gone once Register returns.
class RecordingSink final : public BubbleSink {
 public:
  void Register(FileTime local_start, std::u16string_view title, std::u16string_view text) override {
    bubbles.push_back(Bubble{local_start, std::u16string(title), std::u16string(text)});
  }
  std::vector<Bubble> bubbles;
};

TEST(SplitCommandLineTest, QuotesBlanksAndTheModulePath) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> tokens;  // after the module path
  } cases[] = {
      {u"\"\\Storage Card\\Talvo Backup\\TalvoBackup.exe\" 01D9A0B1C2D3E4F5",
       {u"\\Storage Card\\Talvo Backup\\TalvoBackup.exe", u"01D9A0B1C2D3E4F5"}},
      {u"  a\tb\u3000c  ", {u"a", u"b", u"c"}},
      {u"x\"y z\"w \"\" q", {u"xy zw", u"", u"q"}},
      {u"\\a\\\"b\" \\", {u"\\a\\b", u"\\"}},
      {u"", {}},
      {u"\"unterminated quote", {u"unterminated quote"}},
  };
  for (const Case& c : cases) {
    // Names the command line in a failure message, since the cases share one EXPECT.
    SCOPED_TRACE(ToUtf8(c.line));
    std::vector<std::u16string> expected{u"\\Windows\\TBScheduler.exe"};
    expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
    EXPECT_EQ(SplitCommandLine(u"\\Windows\\TBScheduler.exe", c.line), expected);
  }
}

class LauncherTest : public testing::DeviceTest {
 protected:
  // Ends the programs a test has started while the device is still there to do it; the base
  // class's TearDown therefore comes last.
  void TearDown() override {
    (void)device().processes().EndAll();
    DeviceTest::TearDown();
  }
  platform::Device& device() { return dev_->device(); }
  std::vector<std::u16string> Args(std::u16string_view line) { return SplitCommandLine(u"\\TBScheduler.exe", line); }
  std::string LogOf(const std::string& name) { return ReadHostFile(dev_->root() + "/" + name + ".log"); }
  // The real launcher program, installed and started through the device's shell.
  void StartLauncher(std::u16string_view command_line, std::unique_ptr<platform::ProcessHandle>* launcher) {
    InstallProgram(device(), kLauncher, u"\\Program Files\\Talvo Backup\\TBScheduler.exe");
    uint32_t pid = 0;
    // A failed ASSERT leaves only this helper, not the test that called it, so the callers check
    // the handle again before they use it.
    ASSERT_EQ(device().processes().Start(u"\\Program Files\\Talvo Backup\\TBScheduler.exe", command_line, &pid), 0u);
    ASSERT_EQ(device().processes().Open(pid, launcher), 0u);
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed query
  // is recorded and the test goes on.
  uint32_t PowerFlags() {
    std::u16string name;
    uint32_t flags = 0;
    EXPECT_EQ(device().power().GetSystemPowerState(&name, &flags), 0u);
    return flags;
  }
};

TEST_F(LauncherTest, AMissingProgramGivesUpAfter120TriesWithABubbleAndThePowerStateBack) {
  // Idle differs from the state that LauncherMain sets, so the last check passes only if the saved
  // state was put back.
  ASSERT_EQ(device().power().SetSystemPowerState(u"useridle", platform::kPowerStateIdle), 0u);
  RecordingSink sink;
  const uint32_t start = dev_->clock()->TickCount();
  EXPECT_EQ(LauncherMain(device(), Args(u"\"\\Storage Card\\No Card\\TalvoBackup.exe\" turnoff"), sink), 0);
  EXPECT_EQ(dev_->clock()->TickCount() - start, 120000u) << "120 tries a second apart";
  ASSERT_EQ(sink.bubbles.size(), 1u);
  EXPECT_EQ(sink.bubbles[0].title, u"Talvo Backup");
  EXPECT_EQ(sink.bubbles[0].text, u"Unable to find \\Storage Card\\No Card\\TalvoBackup.exe");
  // Nothing sleeps after the bubble is registered, so the clock still shows the time from which
  // its start was worked out.
  EXPECT_EQ(sink.bubbles[0].start, dev_->device().clock().LocalNow() + 10000000ULL);
  EXPECT_EQ(PowerFlags(), platform::kPowerStateIdle);
}

// Args puts the module path first, so a single token makes two arguments, one short of the three
// that LauncherMain needs. The unchanged tick shows that it did not wait for the file either.
TEST_F(LauncherTest, FewerThanTwoArgumentsDoNothing) {
  RecordingSink sink;
  const uint32_t start = dev_->clock()->TickCount();
  EXPECT_EQ(LauncherMain(device(), Args(u"\\Windows\\TalvoBackup.exe"), sink), 0);
  EXPECT_TRUE(sink.bubbles.empty());
  EXPECT_EQ(dev_->clock()->TickCount(), start);
}

// Both files exist, so the wait ends at the first try and the failure comes from Start. The second
// name has no dot, which covers the branch that keeps the whole file name.
TEST_F(LauncherTest, AProgramThatCannotStartLeavesABubbleWithItsName) {
  dev_->WriteFile(u"\\Windows\\notaprogram.dat", "not a program");
  dev_->WriteFile(u"\\Windows\\NoDot", "not a program either");
  RecordingSink sink;
  EXPECT_EQ(LauncherMain(device(), Args(u"\\Windows\\notaprogram.dat x"), sink), 0);
  EXPECT_EQ(LauncherMain(device(), Args(u"\\Windows\\NoDot x"), sink), 0);
  ASSERT_EQ(sink.bubbles.size(), 2u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the error number after the bracket is left open.
  EXPECT_EQ(sink.bubbles[0].text.rfind(u"notaprogram: Scheduler failed to start [", 0), 0u) << ToUtf8(sink.bubbles[0].text);
  EXPECT_EQ(sink.bubbles[1].text.rfind(u"NoDot: Scheduler failed to start [", 0), 0u) << ToUtf8(sink.bubbles[1].text);
  EXPECT_EQ(PowerFlags(), platform::kPowerStateOn) << "a failed start leaves the device on";
}

// The program's card is mounted a few seconds after the launcher started: the next
// one-second test finds it.
TEST_F(LauncherTest, AProgramThatAppearsLaterIsStartedWithItsOneArgument) {
  platform::SharedClock* clock = dev_->UseSharedClock();
  RecordingSink sink;
  // Written by the launcher thread and read by the polling below, hence atomic. The sink has no
  // such protection and is read only after the join.
  std::atomic<bool> done{false};
  std::thread launcher([&] {
    (void)LauncherMain(device(), Args(u"\"\\Storage Card\\My Apps\\late.exe\" 0123456789ABCDEF extra"), sink);
    done = true;
  });
  // Five seconds use up only a few of the 120 tries, so plenty remain once the file is installed.
  for (int second = 0; second < 5; ++second) {
    // A sleep counts from the tick at which it begins, so time advanced before the launcher sleeps
    // would not shorten its wait.
    ASSERT_TRUE(WaitUntil([&] { return clock->Sleepers() == 1; }));
    clock->Advance(1000);
  }
  InstallProgram(device(), kProgram, u"\\Storage Card\\My Apps\\late.exe");
  // The next test finds it; a second moves on whenever the launcher sleeps until then.
  ASSERT_TRUE(WaitUntil([&] {
    // Advances only while the launcher sleeps; once it has found the file it returns without
    // another sleep and sets done.
    if (!done && clock->Sleepers() == 1) clock->Advance(1000);
    return done.load();
  }));
  launcher.join();
  EXPECT_TRUE(sink.bubbles.empty());
  std::vector<platform::ProcessEntry> running;
  ASSERT_EQ(device().processes().Snapshot(&running), 0u);
  // LauncherMain runs on a thread of the test here, so the started program is the only process in
  // the table.
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].image, u"\\Storage Card\\My Apps\\late.exe");
  // The third token, "extra", is dropped.
  EXPECT_EQ(running[0].command_line, u"0123456789ABCDEF");
}

TEST_F(LauncherTest, TheLauncherProgramStartsTheProgramThroughTheShell) {
  InstallProgram(device(), kProgram, u"\\Program Files\\Test App\\testapp.exe");
  std::unique_ptr<platform::ProcessHandle> launcher;
  StartLauncher(u"\"\\Program Files\\Test App\\testapp.exe\" turnoff second", &launcher);
  ASSERT_TRUE(launcher);
  const uint32_t pid = launcher->pid();
  // Once the launcher has exited, only the program it started should remain in the snapshot below.
  ASSERT_TRUE(launcher->Wait(20000));
  EXPECT_EQ(launcher->ExitCode(), 0u);
  std::vector<platform::ProcessEntry> running;
  ASSERT_EQ(device().processes().Snapshot(&running), 0u);
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].exe_name, u"testapp.exe");
  EXPECT_EQ(running[0].command_line, u"turnoff");
  // Shows that the launcher process itself made the start, not the test.
  EXPECT_EQ(running[0].parent, pid);
}

// The real program on the clock the device's processes share: after its 120 tries the
// bubble is in the device's notification service, due a second later.
TEST_F(LauncherTest, TheLauncherProgramLeavesItsBubbleWithTheNotificationService) {
  platform::SharedClock* clock = dev_->UseSharedClock();
  std::unique_ptr<platform::ProcessHandle> launcher;
  StartLauncher(u"\"\\Storage Card\\Gone\\TalvoBackup.exe\" 0123456789ABCDEF", &launcher);
  ASSERT_TRUE(launcher);
  // The test has not advanced the clock yet, so this is still the tick at which the launcher was
  // started.
  const uint32_t start = clock->TickCount();
  ASSERT_TRUE(WaitUntil([&] {
    // The condition also drives the clock: each poll either sees that the launcher has ended or
    // moves time on by a second while it sleeps.
    if (launcher->ExitCode() != platform::kStillActive) return true;
    if (clock->Sleepers() == 1) clock->Advance(1000);
    return false;
  }, 60000));
  // At least, not exactly: a woken launcher holds its slot until it has run, so a poll in between
  // can add a second to the same sleep.
  EXPECT_GE(clock->TickCount() - start, 120000u);
  std::vector<platform::NotificationEntry> entries;
  ASSERT_EQ(device().notifications().List(&entries), 0u);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action.flags, platform::kNotificationDialog);
  EXPECT_EQ(entries[0].action.title, u"Talvo Backup");
  EXPECT_EQ(entries[0].action.text, u"Unable to find \\Storage Card\\Gone\\TalvoBackup.exe");
  EXPECT_TRUE(entries[0].trigger.application.empty());
}

}  // namespace
}  // namespace talvo::launcher
