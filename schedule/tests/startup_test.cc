// The start-up sequence from the options to the end line, with windows that record what
// they were asked: the main window's normal end saves the options and writes "Version"
// and "Language"; a failed creation and a crash show their message and save nothing; a
// turn-off asked for during the run comes at the very end.
#include <csignal>

#include <gtest/gtest.h>

#include "core/error_text.h"
#include "core/options.h"
#include "core/registry_key.h"
#include "core/trace_log.h"
#include "schedule/startup.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

class RecordingWindows final : public StartupWindows {
 public:
  // kFailsToCreate makes RunMainWindow return before it calls on_created, kCrashes makes it raise
  // a signal after that call.
  enum class Frame { kRuns, kFailsToCreate, kCrashes };
  Frame frame = Frame::kRuns;
  std::vector<std::string> calls;
  std::u16string shown;

  void UseLanguageModule(const LanguageModule& module) override {
    calls.push_back(module.built_in ? "built-in resources" : "module");
  }
  void FreeLanguageModule() override { calls.push_back("free module"); }
  // Just the language name has a text here. The normal-end test finds this same "English" in the
  // registry value "Language".
  std::u16string ResourceString(uint32_t id) override { return id == kLanguageNameString ? u"English" : u""; }
  void RegisterControls() override { calls.push_back("register"); }
  void UnregisterControls() override { calls.push_back("unregister"); }
  bool DecideCountdown(StartRequest* request) override {
    calls.push_back("countdown");
    request->countdownPassed = 1;
    return true;
  }
  ErrorCode RunMainWindow(const StartRequest& request, void (*on_created)()) override {
    calls.push_back(request.isScheduled ? "scheduled frame" : "frame");
    // What the user changed while the program ran.
    GlobalOptions().AdvancedMode = 1;
    // Returns after the option has been changed, so this path also has a change that would show in
    // the registry if it were saved.
    if (frame == Frame::kFailsToCreate) return 1400;
    on_created();
    // Raised after the creation callback, so it is the crash of a window that already exists.
    // RunProgram is still expected to return 0.
    if (frame == Frame::kCrashes) std::raise(SIGSEGV);
    SetTurnOffOnExit(turn_off);
    return err::kOk;
  }
  void DestroyMainWindow() override { calls.push_back("destroy frame"); }
  void ShowErrorBox(std::u16string_view text) override { shown = std::u16string(text); }
  void ShowCrashBox(std::u16string_view name) override { shown = u"crashed: " + std::u16string(name); }
  // Set before RunProgram. RunMainWindow hands it on, true or false, just before its normal
  // return.
  bool turn_off = false;
};

class StartupTest : public testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    RegistryKey options(u"Software\\Talvo\\Backup\\Options");
    // Written before RunProgram so that the run finds the level among its stored options; the
    // tests need the log lines.
    ASSERT_TRUE(options.open(u"", true) && options.setDword(u"TraceLevel", 3));
  }
  void TearDown() override {
    // The threshold belongs to TraceLog and not to the fixture, so it would carry over into the
    // next test.
    TraceLog::set_threshold(0);
    DeviceTest::TearDown();
  }
  // 0xFFFFFFFF stands for a key or value that could not be read, so no test may store that number
  // as a real value.
  uint32_t Saved(std::u16string_view key, std::u16string_view name) {
    RegistryKey k(key);
    uint32_t value = 0xFFFFFFFF;
    if (k.open(u"", false)) k.getDword(name, &value);
    return value;
  }
  std::string Log() { return dev_->ReadFile(TraceLog::kPath); }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(StartupTest, NormalEndSavesTheOptionsAndWritesVersionAndLanguage) {
  RecordingWindows windows;
  EXPECT_EQ(RunProgram(u"", u"\\Program Files\\Talvo Backup\\TalvoBackup.exe", &windows), 0);
  // The whole list is compared, so an extra call fails too. Shut-down mirrors start-up: the frame
  // goes before the controls, the controls before the language module.
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"built-in resources", "register", "frame", "destroy frame",
                                                     "unregister", "free module"}));
  // AdvancedMode became 1 inside RunMainWindow, so finding it here shows that the options were
  // saved after the window had ended.
  EXPECT_EQ(Saved(u"Software\\Talvo\\Backup\\Options", u"AdvancedMode"), 1u);
  EXPECT_EQ(Saved(u"Software\\Talvo\\Backup", u"Version"), 210u);
  RegistryKey program(u"Software\\Talvo\\Backup");
  std::u16string language;
  ASSERT_TRUE(program.open(u"", false) && program.getString(u"Language", &language, 64));
  EXPECT_EQ(language, u"English");
  const std::string log = Log();
  EXPECT_TRUE(Has(log, "\n*****************************\n")) << log;
  // Searched as one string, so nothing may be logged between the two lines.
  EXPECT_TRUE(Has(log, "Save settings\nExiting\n")) << log;
  EXPECT_TRUE(Has(log, " - TBackup end\n")) << log;
}

TEST_F(StartupTest, FailedCreationAndCrashShowTheirMessageAndSaveNothing) {
  // SetUp runs once for both passes, so they share one device: options saved by the first pass
  // would also show in the second.
  for (const auto frame : {RecordingWindows::Frame::kFailsToCreate, RecordingWindows::Frame::kCrashes}) {
    RecordingWindows windows;
    windows.frame = frame;
    EXPECT_EQ(RunProgram(u"", u"\\TalvoBackup.exe", &windows), 0);
    EXPECT_EQ(Saved(u"Software\\Talvo\\Backup\\Options", u"AdvancedMode"), 0xFFFFFFFFu);
    // Shut-down goes on as after a normal end.
    EXPECT_EQ(windows.calls.back(), "free module");
    // Third from the end, before "unregister" and "free module". The frame is destroyed even when
    // its creation failed.
    EXPECT_EQ(windows.calls[windows.calls.size() - 3], "destroy frame");
    const std::string log = Log();
    EXPECT_FALSE(Has(log, "Save settings")) << log;
    EXPECT_TRUE(Has(log, "TBackup end")) << log;
    if (frame == RecordingWindows::Frame::kCrashes) {
      EXPECT_EQ(windows.shown, u"crashed: Access violation");
      EXPECT_TRUE(Has(log, "CRASH: Access violation\n")) << log;
    } else {
      EXPECT_EQ(windows.shown, ErrorText(1400));
      EXPECT_TRUE(Has(log, "CantCreateMainFrame -> ")) << log;
    }
  }
}

TEST_F(StartupTest, TurnOffAskedForDuringTheRunComesAtTheEnd) {
  RecordingWindows windows;
  windows.turn_off = true;
  RunProgram(u"", u"\\TalvoBackup.exe", &windows);
  const std::string log = Log();
  const size_t off = log.find(" - Turning off\n");
  // Must stop the test here: npos is the largest size_t, so the first comparison below would hold
  // even without the line.
  ASSERT_NE(off, std::string::npos) << log;
  EXPECT_LT(log.find("Exiting\n"), off);
  EXPECT_LT(off, log.find(" - TBackup end\n"));
}

}  // namespace
}  // namespace talvo
