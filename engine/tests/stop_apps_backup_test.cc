// A backup of a project that stops applications, against real device programs: what it
// closes, terminates, deregisters and leaves alone.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/text.h"
#include "core/trace_log.h"
#include "device/stop_applications.h"
#include "engine/tests/engine_test_support.h"
#include "platform/device.h"
#include "platform/process/process_table.h"
#include "platform/services/service_manager.h"
#include "tests/support/device_programs.h"

namespace talvo::testing {
namespace {

// One program plays every application in the test. It is installed under different image names,
// and its options decide whether it has a window and obeys requests to close.
constexpr const char* kProgram = TALVO_BIN_DIR "/device_test_program";

class StopAppsBackupTest : public EngineTest {
 protected:
  // Runs even when a check fails midway, so no device program outlives its test. The trace
  // threshold is static and would otherwise carry over into the next test.
  void TearDown() override {
    (void)dev_->device().processes().EndAll();
    TraceLog::set_threshold(0);
    EngineTest::TearDown();
  }
  platform::ProcessTable& table() { return dev_->device().processes(); }
  std::string ProgramLog(const std::string& name) { return ReadHostFile(dev_->root() + "/" + name + ".log"); }
  // Returns only once the program is up: its window exists or, for a program without one, its log
  // has a "start " line. Without this wait the backup could look for windows before they are
  // there.
  uint32_t Start(std::u16string_view image, const std::string& name, const std::string& options,
                 const char16_t* cls) {
    InstallProgram(dev_->device(), kProgram, image);
    uint32_t pid = 0;
    EXPECT_EQ(table().Start(image, FromUtf8(options + " --log " + dev_->root() + "/" + name + ".log"), &pid), 0u);
    EXPECT_TRUE(WaitUntil([&] {
      return cls != nullptr ? table().FindWindow(cls) != 0 : ProgramLog(name).find("start ") != std::string::npos;
    }));
    return pid;
  }
  // A terminated process ends a moment later: the check waits for that.
  bool Ended(uint32_t pid) {
    std::unique_ptr<platform::ProcessHandle> h;
    // A process that can no longer be opened counts as ended; otherwise it gets up to five seconds
    // to finish.
    return table().Open(pid, &h) != err::kOk || h->Wait(5000);
  }
  bool Runs(uint32_t pid) {
    std::unique_ptr<platform::ProcessHandle> h;
    // Opening alone is not enough, because a process object can outlast its process; the exit code
    // must still say active.
    return table().Open(pid, &h) == err::kOk && h->ExitCode() == platform::kStillActive;
  }
  void Put(std::u16string_view key, const char16_t* name, uint32_t type, const std::vector<uint8_t>& data) {
    ASSERT_EQ(dev_->device().registry().PutValue(platform::RegRoot::kLocalMachine, key, name, type, data.data(),
                                                 data.size()),
              0u);
  }
};

TEST_F(StopAppsBackupTest, ABackupThatStopsApplicationsClearsTheDeviceButWhatItMustKeep) {
  project_.record.flags |= kProjectFlagStopApps;
  Write(u"\\Data\\a.txt", "a");
  // Names one application and one service to spare. They are keepme.exe and Mine below, and the
  // trace must count one of each.
  dev_->WriteFile(u"\\Program Files\\Talvo Backup\\DontStopTheseApps.txt",
                  "[NoStopApp]\r\nkeepme.exe\r\n[NoStopService]\r\nMine\r\n");
  Put(u"Services\\Plain", u"Prefix", platform::kRegSz, platform::RegStringData(u"PLN"));
  Put(u"Services\\Mine", u"Prefix", platform::kRegSz, platform::RegStringData(u"MIN"));
  // HTTPD is not in the exclusion file, yet its service must survive like Mine; only Plain is to
  // be deregistered.
  Put(u"Services\\HTTPD", u"Prefix", platform::kRegSz, platform::RegStringData(u"HTP"));
  // The item starts enabled. During the backup keepme.exe must see it as 0, and afterwards the
  // registry must hold 1 again.
  Put(u"SOFTWARE\\Microsoft\\Today\\Items\\\"Calendar\"", u"Enabled", platform::kRegDword, platform::RegDwordData(1));

  const uint32_t obeys = Start(u"\\Windows\\obeys.exe", "obeys", "--class OBEYS", u"OBEYS");
  // Refuses both the close and the quit request, so only termination can end it.
  const uint32_t ignores =
      Start(u"\\Windows\\ignores.exe", "ignores", "--class IGNORES --close ignore --quit ignore", u"IGNORES");
  const uint32_t windowless = Start(u"\\Windows\\hidden.exe", "hidden", "", nullptr);
  // Also absent from the exclusion file, but it must keep running.
  const uint32_t system = Start(u"\\Windows\\gwes.exe", "gwes", "--class GWES", u"GWES");
  const uint32_t kept = Start(u"\\Windows\\keepme.exe", "keepme", "--class KEEPME --log-today", u"KEEPME");
  // A host process started by fork, not through the device's process table, so the backup has no
  // business with it.
  const pid_t outsider = fork();
  if (outsider == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves at once, so the child does not run the test
    // program's exit handlers.
    _exit(127);
  }

  // Set before the backup, because the last checks read what it traces.
  TraceLog::set_threshold(3);
  ASSERT_EQ(RunBackup(false), 0u);
  EXPECT_TRUE(backup().apps_stopped);
  EXPECT_EQ(Item(u"\\Data\\a.txt")->status, err::kItemDone);

  EXPECT_TRUE(Ended(obeys));
  // The program logs "end" when it leaves in an orderly way; a terminated one never gets to write
  // it.
  EXPECT_NE(ProgramLog("obeys").find("end"), std::string::npos) << "closed by WM_CLOSE, not killed";
  EXPECT_TRUE(Ended(ignores));
  EXPECT_EQ(ProgramLog("ignores").find("\nend"), std::string::npos) << "terminated";
  EXPECT_TRUE(Ended(windowless));
  EXPECT_TRUE(Runs(system));
  EXPECT_TRUE(Runs(kept));
  EXPECT_EQ(kill(outsider, 0), 0) << "the host process outside the device runs on";
  kill(outsider, SIGKILL);
  // Collects the killed child so that no zombie is left behind.
  waitpid(outsider, nullptr, 0);

  platform::ServiceManager& services = dev_->device().services();
  // A service is looked up by its prefix, an index and a colon, so PLN becomes PLN0:, and a handle
  // of 0 means it is not registered.
  EXPECT_EQ(services.GetServiceHandle(u"PLN0:"), 0u);
  EXPECT_NE(services.GetServiceHandle(u"MIN0:"), 0u);
  EXPECT_NE(services.GetServiceHandle(u"HTP0:"), 0u);

  EXPECT_NE(ProgramLog("keepme").find("today \"Calendar\"=0"), std::string::npos) << ProgramLog("keepme");
  platform::RegValue enabled;
  ASSERT_EQ(dev_->device().registry().GetValue(platform::RegRoot::kLocalMachine,
                                               u"SOFTWARE\\Microsoft\\Today\\Items\\\"Calendar\"", u"Enabled",
                                               &enabled),
            0u);
  EXPECT_EQ(enabled.data, platform::RegDwordData(1));

  const std::string log = dev_->ReadFile(TraceLog::kPath);
  EXPECT_NE(log.find("UserExcluded 1 apps, 1 serv"), std::string::npos) << log;
  EXPECT_NE(log.find("obeys.exe, hWnd:"), std::string::npos) << log;
  EXPECT_NE(log.find("WM_CLOSEd"), std::string::npos) << log;
  EXPECT_NE(log.find("can't close by WM_CLOSE/WM_QUIT"), std::string::npos) << log;
  // The line breaks on both sides make this match a whole trace line.
  EXPECT_NE(log.find("\nZAP \\Windows\\ignores.exe -> killed\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nZAP \\Windows\\hidden.exe -> killed\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n-- EndStopApps --\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace talvo::testing
