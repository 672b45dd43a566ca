// The device's process table against real device programs: the shell's start, windows
// and messages, exit codes, termination that reaches only the device's own processes,
// and the named mutexes and events.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/process/host_process.h"
#include "platform/process/process_client.h"
#include "platform/process/process_store.h"
#include "platform/process/process_table.h"
#include "platform/sync/named_mutex.h"
#include "tests/support/device_programs.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"

namespace talvo::platform {
namespace {

using talvo::testing::DeviceTest;
using talvo::testing::InstallProgram;
using talvo::testing::ReadHostFile;
using talvo::testing::WaitUntil;

constexpr const char* kProgram = TALVO_BIN_DIR "/device_test_program";

// A window handle as the test program logs it.
std::string Hex(uint32_t value) {
  // The "#" in the format adds 0x and there is no padding, so 0x1002a becomes "0x1002a". The log
  // searches below compare text, so this has to match the log's own format. Eight digits, the
  // prefix and the ending zero need 11 characters.
  char text[16];
  std::snprintf(text, sizeof text, "%#x", value);
  return text;
}

// Gives each test a device with the test program installed, and ends whatever programs are still
// running afterwards. The tests see a program from two sides: through the process table, and
// through the log it writes on the host.
class ProcessTableTest : public DeviceTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because device() reaches through dev_.
    DeviceTest::SetUp();
    InstallProgram(device(), kProgram, u"\\Windows\\testapp.exe");
  }
  // Programs are ended before the base tears the device down, since EndAll needs the device and a
  // test that stopped early may have left some running.
  void TearDown() override {
    (void)device().processes().EndAll();
    DeviceTest::TearDown();
  }
  Device& device() { return dev_->device(); }
  ProcessTable& table() { return device().processes(); }
  std::string LogPath(const std::string& name) { return dev_->root() + "/" + name + ".log"; }

  // Starts the test program and waits until its window of `cls` is there.
  uint32_t StartWithWindow(const std::string& cls, const std::string& options, uint32_t* hwnd) {
    uint32_t pid = 0;
    // The log is named after the class, so two programs in one test do not share a file. The
    // options come last, which lets a test append a second --class for another window.
    const std::string line = "--class " + cls + " --title T-" + cls + " --log " + LogPath(cls) + " " + options;
    EXPECT_EQ(table().Start(u"\\Windows\\testapp.exe", FromUtf8(line), &pid), 0u);
    // Start returns before the program has made its window, so the handle is polled for. Each try
    // stores its result, and after a time-out *hwnd is left at 0.
    EXPECT_TRUE(WaitUntil([&] { return (*hwnd = table().FindWindow(FromUtf8(cls))) != 0; }));
    return pid;
  }
};

TEST_F(ProcessTableTest, ShellStartsAProgramThatSeesItsCommandLineAndIsListed) {
  uint32_t hwnd = 0;
  const uint32_t pid = StartWithWindow("LISTED", "--exit 7", &hwnd);
  std::vector<ProcessEntry> snapshot;
  ASSERT_EQ(table().Snapshot(&snapshot), 0u);
  // Exactly one entry: the test process and other host processes do not appear in the device's
  // table.
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].pid, pid);
  EXPECT_EQ(snapshot[0].exe_name, u"testapp.exe");
  EXPECT_EQ(snapshot[0].image, u"\\Windows\\testapp.exe");
  WindowEntry window;
  ASSERT_EQ(table().GetWindow(hwnd, &window), 0u);
  EXPECT_EQ(window.pid, pid);
  EXPECT_EQ(window.title, u"T-LISTED");
  EXPECT_EQ(table().FindWindow(u"listed"), hwnd) << "classes compare without case";
  // The title is passed by pointer, which is why it needs a variable; the calls without it search
  // by class alone.
  const std::u16string_view wrong_title = u"other";
  EXPECT_EQ(table().FindWindow(u"LISTED", &wrong_title), 0u);
  // The program got the command line as one string and its own device path.
  EXPECT_NE(ReadHostFile(LogPath("LISTED")).find("start --class LISTED --title T-LISTED --log "), std::string::npos);
  EXPECT_NE(ReadHostFile(LogPath("LISTED")).find("|\\Windows\\testapp.exe"), std::string::npos);

  // WM_CLOSE to a program that obeys: its window goes, it ends with its own exit code.
  std::unique_ptr<ProcessHandle> handle;
  // The handle must be opened while the program runs. Once it has ended, Open refuses the pid, and
  // the exit code can be read only through a handle already held.
  ASSERT_EQ(table().Open(pid, &handle), 0u);
  EXPECT_EQ(handle->ExitCode(), kStillActive);
  ASSERT_EQ(table().PostMessage(hwnd, kWmClose, 0, 0), 0u);
  EXPECT_TRUE(handle->Wait(10000));
  EXPECT_EQ(handle->ExitCode(), 7u);
  EXPECT_FALSE(table().IsWindow(hwnd));
  ASSERT_EQ(table().Snapshot(&snapshot), 0u);
  EXPECT_TRUE(snapshot.empty());
  EXPECT_EQ(table().Open(pid, &handle), err::kInvalidParameter);
}

TEST_F(ProcessTableTest, MessagesReachTheWindowWithTheirDataAndResults) {
  uint32_t a = 0, b = 0;
  StartWithWindow("FIRST", "", &a);
  StartWithWindow("SECOND", "", &b);
  WindowMessage copy;
  copy.message = kWmCopyData;
  copy.lparam = 0;
  // Bytes 0 and 8 are set and those between stay 0, so the log must show 01, seven times 00 and
  // then ab. The reply's result of 24 matches the number of bytes assigned here.
  copy.data.assign(24, 0);
  copy.data[0] = 1;
  copy.data[8] = 0xAB;
  MessageReply reply;
  ASSERT_EQ(table().SendMessage(a, copy, kInfiniteWait, &reply), 0u);
  EXPECT_TRUE(reply.handled);
  EXPECT_EQ(reply.result, 24);
  ASSERT_EQ(table().PostMessage(a, kWmCommand, 40002, 0), 0u);
  // The log writes message numbers in hexadecimal and wparam in decimal, so 0xF2 is looked for as
  // 242.
  ASSERT_EQ(table().Broadcast(kWmWinIniChange, 0xF2, 0, 5000), 0u);
  // A posted message arrives before a later send returns.
  WindowMessage ping;
  ping.message = kWmUser + 1;
  // This send also makes the log of the first program ready to read: it returns after the posted
  // command has arrived. The program does not handle the message, and window_exists tells that
  // apart from a window that is gone.
  ASSERT_EQ(table().SendMessage(a, ping, 5000, &reply), 0u);
  EXPECT_FALSE(reply.handled);
  EXPECT_TRUE(reply.window_exists);
  const std::string log_a = ReadHostFile(LogPath("FIRST"));
  EXPECT_NE(log_a.find("msg 0x4a hwnd " + Hex(a) + " wparam 0 lparam 0 sent data 0100000000000000ab"),
            std::string::npos)
      << log_a;
  EXPECT_NE(log_a.find("msg 0x111 hwnd " + Hex(a) + " wparam 40002 lparam 0\n"), std::string::npos) << log_a;
  EXPECT_NE(log_a.find("msg 0x1a hwnd " + Hex(a) + " wparam 242 lparam 0 broadcast sent"), std::string::npos);
  EXPECT_LT(log_a.find("msg 0x111"), log_a.find("msg 0x401"));
  // The second program got no later send that would show it is done, so its log is polled.
  EXPECT_TRUE(WaitUntil([&] { return ReadHostFile(LogPath("SECOND")).find("msg 0x1a") != std::string::npos; }));
  EXPECT_EQ(table().PostMessage(0x7FFFFFF0, kWmClose, 0, 0), kErrorInvalidWindowHandle);
}

TEST_F(ProcessTableTest, TerminationGivesTheExitCodeAndAnOwnedWindowNamesItsOwner) {
  uint32_t hwnd = 0;
  // The program ignores both the request to close and the one to quit, so termination is the way
  // left to end it. The second --class gives it another window, owned by the first; hwnd is the
  // first one.
  const uint32_t pid = StartWithWindow("STUBBORN", "--close ignore --quit ignore --class STUB2 --owned", &hwnd);
  std::vector<WindowEntry> windows;
  ASSERT_TRUE(WaitUntil([&] { return table().FindWindow(u"STUB2") != 0; }));
  WindowEntry owned;
  ASSERT_EQ(table().GetWindow(table().FindWindow(u"STUB2"), &owned), 0u);
  EXPECT_EQ(owned.owner, hwnd);
  std::unique_ptr<PendingReply> pending;
  // With a place for a pending reply, the post still returns at once, and the program's answer is
  // fetched later from a descriptor.
  ASSERT_EQ(table().PostMessage(hwnd, kWmClose, 0, 0, &pending), 0u);
  ASSERT_TRUE(WaitUntil([&] {
    // A time-out of 0 just asks whether the reply is there; the waiting is done by WaitUntil.
    pollfd p{pending->fd(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }));
  MessageReply reply;
  ASSERT_EQ(pending->Read(&reply), 0u);
  EXPECT_TRUE(reply.handled);
  // Together the three flags describe a refusal: the program dealt with the message, kept its
  // window and is not on its way out.
  EXPECT_TRUE(reply.window_exists);
  EXPECT_FALSE(reply.quitting);
  std::unique_ptr<ProcessHandle> handle;
  ASSERT_EQ(table().Open(pid, &handle), 0u);
  EXPECT_FALSE(handle->Wait(50)) << "the device clock passes the time-out";
  ASSERT_EQ(handle->Terminate(0x1234), 0u);
  EXPECT_TRUE(handle->Wait(10000));
  EXPECT_EQ(handle->ExitCode(), 0x1234u);
  EXPECT_EQ(handle->Terminate(1), 0u) << "an ended process is no error";
  // The program had no chance to remove its window itself, so the table must stop listing the
  // windows of an ended process.
  EXPECT_EQ(table().FindWindow(u"STUBBORN"), 0u);
}

// A record that names a host process which is not the device's never lets the device
// touch it: a pid whose start time differs, or a process without the shell's mark.
TEST_F(ProcessTableTest, ProcessesOutsideTheDeviceAreNeverReached) {
  const pid_t outsider = fork();
  if (outsider == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit keeps the child from running on into the rest of the test
    // and from running the parent's exit handlers.
    _exit(127);
  }
  ASSERT_GT(outsider, 0);
  HostProcessId id;
  ASSERT_TRUE(WaitUntil([&] { return ReadHostProcessId(outsider, &id); }));
  ProcessStore* store = nullptr;
  ASSERT_EQ(table().store(&store), 0u);
  ProcessRecord forged;
  // The pid and start time are genuine here, so the token, which the sleep process does not carry,
  // is what has to give the record away.
  forged.host = id;
  forged.token = "0123456789abcdef01234567";
  forged.image = u"\\Windows\\sleep.exe";
  ASSERT_EQ(store->PutProcess(forged), 0u);
  std::unique_ptr<ProcessHandle> handle;
  EXPECT_EQ(table().Open(static_cast<uint32_t>(outsider), &handle), err::kInvalidParameter);
  forged.token.clear();
  // The host reuses pids, so a pid names a process only together with its start time; being off by
  // one is enough to make it another process.
  forged.host.start_time = id.start_time + 1;  // the pid of a process that ended long ago
  ASSERT_EQ(store->PutProcess(forged), 0u);
  EXPECT_EQ(table().Open(static_cast<uint32_t>(outsider), &handle), err::kInvalidParameter);
  // The forged record is still in the store at this point, so EndAll comes across it and has to
  // pass it over.
  ASSERT_EQ(table().EndAll(), 0u);
  EXPECT_TRUE(HostProcessRuns(id)) << "a restart of the device left the host process alone";
  // The outsider is the test's own child: it is killed so that it does not sleep on, and waited
  // for so that no zombie stays.
  kill(outsider, SIGKILL);
  waitpid(outsider, nullptr, 0);
}

TEST_F(ProcessTableTest, ProgramsThatCannotRunReportWhy) {
  uint32_t pid = 0;
  EXPECT_EQ(table().Start(u"\\Windows\\missing.exe", u"", &pid), err::kFileNotFound);
  dev_->WriteFile(u"\\Windows\\notes.exe", "just text, no program");
  // The file is there but is no program, which gets a code of its own, different from that of a
  // missing file.
  EXPECT_EQ(table().Start(u"\\Windows\\notes.exe", u"", &pid), 193u);
  // A path that climbs out of the device is refused as a path, not looked up and reported missing.
  EXPECT_EQ(table().Start(u"\\Windows\\..\\..\\bin\\sh", u"", &pid), err::kBadPathname);
  EXPECT_EQ(pid, 0u);
}

// The client answers what comes from the device; bytes that are no message are dropped
// and the program goes on.
TEST_F(ProcessTableTest, AProgramSurvivesGarbageOnItsSocket) {
  uint32_t hwnd = 0;
  const uint32_t pid = StartWithWindow("ROBUST", "", &hwnd);
  // The strings are built with a count because a literal would end at its first zero byte; size()
  // then sends the zeros too.
  for (const std::string& junk : {std::string("x"), std::string(40, '\xff'), std::string("TWM1") + std::string(60, '\0')}) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = table().proc_folder() + "/" + std::to_string(pid) + ".sock";
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    // Closing at once ends the stream right after the junk, without waiting for any answer.
    close(fd);
  }
  WindowMessage ping;
  ping.message = kWmUser;
  MessageReply reply;
  // A real message after the three bad connections shows that the program still runs and still
  // serves its socket.
  EXPECT_EQ(table().SendMessage(hwnd, ping, kInfiniteWait, &reply), 0u);
  EXPECT_TRUE(reply.window_exists);
}

TEST_F(ProcessTableTest, NamedMutexExcludesOtherHoldersAndReportsAnAbandonedOne) {
  const std::u16string name = u"TalvoNet\\TalvoBackup\\ScheduledBackup";
  std::unique_ptr<NamedMutex> first, second;
  // Starts as true so that the false expected below must have been written by Create.
  bool existed = true;
  ASSERT_EQ(NamedMutex::Create(device(), name, true, &first, &existed), 0u);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(first->owned());
  ASSERT_EQ(NamedMutex::Create(device(), name, true, &second, &existed), 0u);
  EXPECT_TRUE(existed);
  EXPECT_FALSE(second->owned()) << "an existing mutex is not owned by its creator";
  // Both handles are used by the same thread, yet the second has to wait: ownership belongs to the
  // handle, unlike a Win32 mutex, which its owning thread can take again.
  EXPECT_EQ(second->Wait(10), WaitResult::kTimeout);
  EXPECT_TRUE(first->Release());
  EXPECT_FALSE(first->Release());
  EXPECT_EQ(second->Wait(10), WaitResult::kObject0);
  // The second handle still owns the mutex when it is destroyed. That has to free it in the
  // ordinary way, or the peer below would not print 0.
  second.reset();
  first.reset();

  // An owner that ends without releasing leaves it abandoned to the next one.
  std::string out;
  // The peer takes the mutex and leaves through _exit, so no destructor runs and nothing releases
  // it.
  ASSERT_EQ(talvo::testing::RunTool({TALVO_BIN_DIR "/platform_test_peer", dev_->root(), "mutex", ToUtf8(name)}, &out), 0);
  EXPECT_EQ(out, "mutex 0\n");
  ASSERT_EQ(NamedMutex::Create(device(), name, false, &first, &existed), 0u);
  EXPECT_EQ(first->Wait(10), WaitResult::kAbandoned);
}

TEST_F(ProcessTableTest, NamedEventsSignalAcrossHandles) {
  std::unique_ptr<NamedEvent> a, b;
  bool existed = true;
  ASSERT_EQ(NamedEvent::Create(device(), u"PowerManager/ReloadActivityTimeouts", false, false, &a, &existed), 0u);
  EXPECT_FALSE(existed);
  ASSERT_EQ(NamedEvent::Create(device(), u"PowerManager/ReloadActivityTimeouts", false, false, &b, &existed), 0u);
  EXPECT_TRUE(existed);
  // Nothing has been set yet, so the first wait runs out. The one Set through the other handle
  // then satisfies a single wait, and the next runs out again.
  EXPECT_EQ(b->Wait(50), WaitResult::kTimeout);
  ASSERT_EQ(a->Set(), 0u);
  EXPECT_EQ(b->Wait(50), WaitResult::kObject0);
  EXPECT_EQ(b->Wait(50), WaitResult::kTimeout) << "an auto-reset event wakes one waiter";
  // Counts calls to Set, so the wait that used up the signal does not lower it. A name that was
  // not created gives 0 and no error.
  EXPECT_EQ(NamedEvent::SetCountOf(device(), u"PowerManager/ReloadActivityTimeouts"), 1u);
  EXPECT_EQ(NamedEvent::SetCountOf(device(), u"never made"), 0u);
}

}  // namespace
}  // namespace talvo::platform
