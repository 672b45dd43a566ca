// Stopping applications against real device programs: the exceptions file, closing and
// terminating, services, Today items, cancelling, and the e-mail client.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/text.h"
#include "core/trace_log.h"
#include "device/stop_applications.h"
#include "platform/process/process_table.h"
#include "platform/services/service_manager.h"
#include "tests/support/device_programs.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

using testing::InstallProgram;
using testing::ReadHostFile;
using testing::WaitUntil;

// One host binary plays every device program: Start installs it under the image name a test asks
// for, such as tmail.exe or pword.exe, and the options decide how it behaves. TALVO_BIN_DIR must
// be a string literal, because it is joined to the file name at compile time.
constexpr const char* kProgram = TALVO_BIN_DIR "/device_test_program";
constexpr const char16_t* kProgramPath = u"\\Program Files\\Talvo Backup\\TalvoBackup.exe";

TEST(StopExceptionsTest, SectionsCommentsAndHeaders) {
  // Each row holds a whole file and the two lists it must yield, in file order. Section names
  // match without regard to case, as [nostopapp] shows, but the header line must match to its end:
  // "[NoStopApp] " with a blank leaves ignored.exe in no section.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::u16string> processes, services;
  } cases[] = {
      {"both sections, CR LF, last line without LF",
       "[NoStopApp]\r\ntmail.exe\r\n#comment\r\n;also\r\n\r\n[NoStopService]\r\nHTTPD\r\nLast",
       {u"tmail.exe"},
       {u"HTTPD", u"Last"}},
      {"lines before any header are ignored", "early.exe\n[nostopapp]\nlate.exe\n", {u"late.exe"}, {}},
      {"a header with a trailing blank selects no section", "[NoStopApp] \nignored.exe\n[NoStopApp]\nkept.exe\n",
       {u"kept.exe"}, {}},
      {"an unknown header ends the section", "[NoStopApp]\na.exe\n[Other]\nb.exe\n", {u"a.exe"}, {}},
      {"blanks are kept", "[NoStopApp]\n tmail.exe\n", {u" tmail.exe"}, {}},
      {"an over-long line ends the reading",
       "[NoStopApp]\nfirst.exe\n" + std::string(4096, 'x') + "\nafter.exe\n", {u"first.exe"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StopExceptions e = ParseStopExceptions(c.text);
    EXPECT_EQ(e.processes, c.processes);
    EXPECT_EQ(e.services, c.services);
  }
}

TEST(StopExceptionsTest, TheDefaultFileProtectsNothing) {
  const std::string text = DefaultStopExceptionsText();
  // The text is pinned by its length, so any change of wording has to change this number too. The
  // 26 below is 24 characters of heading plus CR LF.
  EXPECT_EQ(text.size(), 897u);
  EXPECT_EQ(text.substr(0, 26), "#SAVE ALWAYS AS TXT FILE\r\n");
  // The names in the default file stand behind a #, so the parser takes them for comments and both
  // lists come out empty.
  EXPECT_NE(text.find("\r\n#KeyPad\r\n#PushInternetEngine\r\n#Trusted\r\n"), std::string::npos);
  const StopExceptions e = ParseStopExceptions(text);
  EXPECT_TRUE(e.processes.empty());
  EXPECT_TRUE(e.services.empty());
}

class StopAppsTest : public testing::DeviceTest {
 protected:
  // Answers every cancel request with the same code: 0 lets the work go on, anything else is
  // handed back as the reason to stop.
  struct Progress final : StopAppsProgress {
    void SetPhasePercent(int percent) override { percents.push_back(percent); }
    ErrorCode CancelRequest() override { return cancel; }
    std::vector<int> percents;
    ErrorCode cancel = 0;
  };

  void SetUp() override {
    DeviceTest::SetUp();
    TraceLog::set_threshold(3);
  }
  // Undoes SetUp in reverse order. The programs go first, while the device still exists, since a
  // test may leave one running that ignores requests to close. The threshold is static and would
  // otherwise carry over into the next test.
  void TearDown() override {
    (void)device().processes().EndAll();
    TraceLog::set_threshold(0);
    DeviceTest::TearDown();
  }
  platform::Device& device() { return dev_->device(); }
  // Before anything is traced there is no file; the empty string then lets a search simply find
  // nothing.
  std::string Log() { return dev_->Exists(TraceLog::kPath) ? dev_->ReadFile(TraceLog::kPath) : ""; }
  // This is the path Start passes with --log, so `name` must be the one given there.
  std::string ProgramLog(const std::string& name) { return ReadHostFile(dev_->root() + "/" + name + ".log"); }

  // Starts the test program as `image` with `options` (windows among them); waits for
  // the window of `cls` when one is given.
  uint32_t Start(std::u16string_view image, const std::string& name, const std::string& options,
                 const char16_t* cls = nullptr) {
    InstallProgram(device(), kProgram, image);
    uint32_t pid = 0;
    const std::string line = options + " --log " + dev_->root() + "/" + name + ".log";
    // EXPECT rather than ASSERT, because gtest's fatal checks need a function that returns void.
    EXPECT_EQ(device().processes().Start(image, FromUtf8(line), &pid), 0u);
    // Without this wait a test could look for a window that the new process has not created yet. A
    // program without a window class counts as ready once its log holds "start ".
    if (cls != nullptr) {
      EXPECT_TRUE(WaitUntil([&] { return device().processes().FindWindow(cls) != 0; }));
    } else {
      EXPECT_TRUE(WaitUntil([&] { return ProgramLog(name).find("start ") != std::string::npos; }));
    }
    return pid;
  }
  // A terminated process ends a moment later: the check waits for that.
  bool Ended(uint32_t pid) {
    // A process that can no longer be opened counts as ended; one that still opens gets a limited
    // wait to finish.
    std::unique_ptr<platform::ProcessHandle> h;
    return device().processes().Open(pid, &h) != err::kOk || h->Wait(5000);
  }
  // Looks at the present moment only and does not wait, so it suits programs expected to survive.
  bool Runs(uint32_t pid) {
    std::unique_ptr<platform::ProcessHandle> h;
    return device().processes().Open(pid, &h) == err::kOk && h->ExitCode() == platform::kStillActive;
  }
  // A failed ASSERT leaves only this helper; the test itself is marked as failed but goes on.
  void PutDword(std::u16string_view key, const char16_t* name, uint32_t value) {
    const auto data = platform::RegDwordData(value);
    ASSERT_EQ(device().registry().PutValue(platform::RegRoot::kLocalMachine, key, name, platform::kRegDword,
                                           data.data(), data.size()),
              0u);
  }
  void PutString(std::u16string_view key, const char16_t* name, std::u16string_view value) {
    const auto data = platform::RegStringData(value);
    ASSERT_EQ(device().registry().PutValue(platform::RegRoot::kLocalMachine, key, name, platform::kRegSz,
                                           data.data(), data.size()),
              0u);
  }
  // 0xDEAD tells of a missing value and 0xBAD of one that is not four bytes long, so neither is
  // mistaken for a stored 0. The low byte comes first: 03 00 00 00 reads as 3.
  uint32_t Dword(std::u16string_view key, const char16_t* name) {
    platform::RegValue v;
    if (device().registry().GetValue(platform::RegRoot::kLocalMachine, key, name, &v) != err::kOk) return 0xDEAD;
    return v.data.size() == 4 ? v.data[0] | v.data[1] << 8 : 0xBAD;
  }
};

TEST_F(StopAppsTest, ServicesWithoutPrefixOrExceptedStayAndTheRestAreDeregistered) {
  // One service for each outcome. Plain has no Index and answers as PLN0:, while Mine with Index 2
  // answers as MIN2:. The exception is given as "mine" to show that case does not matter.
  PutString(u"Services\\Plain", u"Prefix", u"PLN");
  PutString(u"Services\\Mine", u"Prefix", u"MIN");
  PutDword(u"Services\\Mine", u"Index", 2);
  PutString(u"Services\\HTTPD", u"Prefix", u"HTP");
  PutString(u"Services\\Bare", u"Dll", u"bare.dll");
  ASSERT_EQ(StopServices(device(), {u"mine"}), 0u);
  EXPECT_EQ(device().services().GetServiceHandle(u"PLN0:"), 0u) << "deregistered";
  EXPECT_NE(device().services().GetServiceHandle(u"MIN2:"), 0u) << "the user's exception";
  EXPECT_NE(device().services().GetServiceHandle(u"HTP0:"), 0u) << "never stopped";
  const std::string log = Log();
  EXPECT_NE(log.find("Plain  [PLN0:] Stopped\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Mine ExcludedByUser\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" HTTPD Skipped\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Bare NoPrefix(CantStop)\n"), std::string::npos) << log;
  // The registry key of Plain outlives its deregistration, so the second run meets it again, finds
  // no handle and still returns 0.
  ASSERT_EQ(StopServices(device(), {}), 0u);
  EXPECT_NE(Log().find("Plain  [PLN0:] ErrNoHandle\n"), std::string::npos) << "a stopped service has no handle";
  EXPECT_EQ(device().registry().DeleteKey(platform::RegKey::Root(platform::RegRoot::kLocalMachine), u"Services"),
            0u);
  EXPECT_EQ(StopServices(device(), {}), err::kFileNotFound);
}

TEST_F(StopAppsTest, TodayItemsThatAreEnabledAreDisabledForTheBroadcastAndRestored) {
  const std::u16string items = kTodayItemsKey;
  // The quotes are part of the key name. The value is 3 rather than 1 so that the check at the end
  // proves the old value came back, not just some enabled one.
  PutDword(items + u"\"Calendar\"", u"Enabled", 3);
  PutDword(items + u"Off", u"Enabled", 0);
  PutDword(items + u"NoValue", u"Order", 1);
  PutDword(items + u"\"\u30E2\u30FC\u30C9\u8A2D\u5B9A\"", u"Enabled", 1);
  // The program notes the Enabled values as it sees them when the message arrives. That is the
  // only trace of the temporary 0, because the values are restored by the time UnloadTodayItems
  // returns.
  Start(u"\\Windows\\shell32.exe", "today", "--class TODAY --log-today", u"TODAY");
  UnloadTodayItems(device());
  ASSERT_TRUE(WaitUntil([&] { return ProgramLog("today").find("msg 0x1a") != std::string::npos; }));
  const std::string seen = ProgramLog("today");
  EXPECT_NE(seen.find("msg 0x1a hwnd"), std::string::npos);
  EXPECT_NE(seen.find("wparam 242"), std::string::npos) << seen;
  EXPECT_NE(seen.find("today \"Calendar\"=0"), std::string::npos) << "disabled while the screen refreshes:\n" << seen;
  EXPECT_NE(seen.find("today Off=0"), std::string::npos) << seen;
  // Only the item with the Japanese name was stored as 1, so a 1 here must come from it.
  EXPECT_NE(seen.find("=1"), std::string::npos) << "the excluded item stays enabled:\n" << seen;
  EXPECT_EQ(Dword(items + u"\"Calendar\"", u"Enabled"), 3u);
  EXPECT_EQ(Dword(items + u"Off", u"Enabled"), 0u);
  EXPECT_EQ(Dword(items + u"NoValue", u"Enabled"), 0xDEADu) << "no value is written where there was none";
  // The trace log is single-byte text: the excluded item's name is there, if not its letters.
  EXPECT_NE(Log().find(" TS:Excluded \"\""), std::string::npos) << Log();
  // The name brings its own quotes and the log adds another pair. If the first and the last "
  // Stopped " are at the same position, there is just one.
  const size_t stopped = Log().find(" Stopped \"\"Calendar\"\" \n");
  EXPECT_NE(stopped, std::string::npos) << Log();
  EXPECT_EQ(stopped, Log().rfind(" Stopped ")) << "only \"Calendar\" is stopped";
}

TEST_F(StopAppsTest, NoBroadcastWhenNothingWasDisabled) {
  // An item already at 0 needs no disabling, so there is no change to announce.
  PutDword(std::u16string(kTodayItemsKey) + u"Off", u"Enabled", 0);
  Start(u"\\Windows\\shell32.exe", "quiet", "--class QUIET", u"QUIET");
  UnloadTodayItems(device());
  EXPECT_EQ(ProgramLog("quiet").find("msg 0x1a"), std::string::npos);
  EXPECT_EQ(Log().find("Broadcast WM_WININICHANGE"), std::string::npos);
}

TEST_F(StopAppsTest, CancelWhileClosingWindowsKillsNothingAndLeavesServices) {
  PutString(u"Services\\Plain", u"Prefix", u"PLN");
  // The program ignores both ways of asking, so only a kill could end it; that it still runs
  // proves none took place.
  const uint32_t pid = Start(u"\\Windows\\stubborn.exe", "stubborn", "--class STUBBORN --close ignore --quit ignore",
                             u"STUBBORN");
  Progress progress;
  // Set before the call, so the first cancel request already stops the work, ahead of the
  // services.
  progress.cancel = err::kAborted;
  EXPECT_EQ(StopApps(device(), &progress, kProgramPath), err::kAborted);
  EXPECT_TRUE(Runs(pid));
  EXPECT_NE(device().services().GetServiceHandle(u"PLN0:"), 0u);
  EXPECT_NE(Log().find("Aborted\n"), std::string::npos);
  EXPECT_EQ(Log().find("-- EndStopApps --"), std::string::npos);
}

TEST_F(StopAppsTest, TheEmailClientIsClosedAndReportedOnlyWhenKilled) {
  EXPECT_FALSE(StopEmailApps(device()));
  EXPECT_NE(Log().find("\nStopEmailApps() -> 0\n"), std::string::npos);
  const uint32_t other = Start(u"\\Windows\\pword.exe", "pword", "--class PWORD", u"PWORD");
  // Ignoring both requests forces the kill, the one case in which StopEmailApps returns true.
  const uint32_t mail = Start(u"\\Windows\\tmail.exe", "tmail", "--class TMAIL --close ignore --quit ignore", u"TMAIL");
  EXPECT_TRUE(StopEmailApps(device()));
  EXPECT_TRUE(Ended(mail));
  EXPECT_TRUE(Runs(other));
  EXPECT_NE(ProgramLog("tmail").find("msg 0x111 hwnd"), std::string::npos) << "asked to close first";
  EXPECT_NE(Log().find("tmail.exe -> killed\n"), std::string::npos) << Log();
  // A client that obeys the request ends by itself: it was not killed.
  const uint32_t obedient = Start(u"\\Windows\\tmail.exe", "tmail2", "--class TMAIL2", u"TMAIL2");
  EXPECT_FALSE(StopEmailApps(device()));
  EXPECT_TRUE(Ended(obedient));
}

std::vector<std::pair<std::u16string, std::u16string>> g_opened;
// Copies both views into strings, since they need not stay valid after the call.
void RecordOpen(std::u16string_view program, std::u16string_view file) { g_opened.emplace_back(program, file); }

TEST_F(StopAppsTest, EditingWritesTheDefaultFileOnlyWhenThereIsNoneAndOpensIt) {
  // The list is global and would keep entries if the test ran again in the same process.
  g_opened.clear();
  ASSERT_EQ(device().files().CreateDirectory(u"\\Apps"), 0u);
  // The file belongs in the folder of the program path: \Apps\TalvoBackup.exe leads to
  // \Apps\DontStopTheseApps.txt.
  EditStopExceptions(device(), u"\\Apps\\TalvoBackup.exe", RecordOpen);
  EXPECT_EQ(dev_->ReadFile(u"\\Apps\\DontStopTheseApps.txt"), DefaultStopExceptionsText());
  dev_->WriteFile(u"\\Apps\\DontStopTheseApps.txt", "[NoStopApp]\nmine.exe\n");
  EditStopExceptions(device(), u"\\Apps\\TalvoBackup.exe", RecordOpen);
  EXPECT_EQ(dev_->ReadFile(u"\\Apps\\DontStopTheseApps.txt"), "[NoStopApp]\nmine.exe\n") << "the user's file stays";
  // Fatal, because the next lines index into the list.
  ASSERT_EQ(g_opened.size(), 2u);
  EXPECT_EQ(g_opened[0].first, u"pword.exe");
  EXPECT_EQ(g_opened[0].second, u"\\Apps\\DontStopTheseApps.txt");
  EXPECT_EQ(LoadStopExceptions(device(), u"\\Apps\\TalvoBackup.exe").processes, std::vector<std::u16string>{u"mine.exe"});
  EXPECT_TRUE(LoadStopExceptions(device(), u"\\Elsewhere\\TalvoBackup.exe").processes.empty()) << "no file: nothing";
}

}  // namespace
}  // namespace talvo
