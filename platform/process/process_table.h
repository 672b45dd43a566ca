#pragma once
// The device's process table: the programs running on the device, their top-level
// windows, and the messages that reach them.
//
// A device program is a host process started through the device's shell (Start, with
// the device in its environment), or a program that attached itself with a
// ProcessClient. Each has the executable's device path ("\Windows\tmail.exe"), its
// command line, and an exit code once it ended. Its windows (class, title, owner) are
// registered by the program's ProcessClient; messages reach them over the program's
// socket in run/proc/, a folder only the device's owner may enter.
//
// Termination reaches only processes of this device: a process is known by its host pid
// together with its start time, one started by the shell also by its mark in its own
// environment, and signals go through a pidfd opened for the verified process. A pid in
// the table that the host gave to another process meanwhile is never touched.
//
// Errors: 87 for a process id that is not one of the device's (or no longer runs),
// 1400 for a window that does not exist, 1460 when a sent message is not answered in
// time, 2/5/193 when a program cannot be started.
// Threading: every method may be called from any thread. Sending a message to a window
// of the calling process must not come from the thread that dispatches its messages.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "platform/process/device_wait.h"
#include "platform/process/window_message.h"

namespace talvo::platform {

class Device;
class ProcessStore;
struct ProcessRecord;

inline constexpr uint32_t kStillActive = 259;
inline constexpr ErrorCode kErrorInvalidWindowHandle = 1400;

// One process of a snapshot.
struct ProcessEntry {
  uint32_t pid = 0;
  uint32_t parent = 0;
  std::u16string exe_name;  // the file name of the executable ("tmail.exe")
  std::u16string image;     // its device path
  std::u16string command_line;
};

struct WindowEntry {
  uint32_t hwnd = 0;
  uint32_t pid = 0;
  std::u16string class_name;
  std::u16string title;
  uint32_t owner = 0;  // the owner window, 0 for none
};

// An open process: it keeps the process's identity, so its exit code can be read after
// it ended and a termination can reach no other process.
class ProcessHandle {
 public:
  ~ProcessHandle();
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  uint32_t pid() const { return pid_; }
  const std::u16string& image() const { return image_; }
  // kStillActive while it runs, then its exit code.
  uint32_t ExitCode();
  // Ends the process at once with `exit_code`; 0 also when it had ended already.
  [[nodiscard]] ErrorCode Terminate(uint32_t exit_code);
  // Waits up to `timeout_ms` of device time (kInfiniteWait: for ever) for the end; true
  // when it ended.
  bool Wait(uint32_t timeout_ms);
  // Waits up to `real_ms` of host time: for a process that was terminated, whose end does
  // not wait for the device clock (which, shared by a test, may move only when the waiter
  // itself moves it).
  bool WaitTerminated(int real_ms);
  // Readable once the process ended, for waits on several things.
  int fd() const { return pidfd_; }

 private:
  friend class ProcessTable;
  ProcessHandle() = default;
  Device* device_ = nullptr;
  uint32_t pid_ = 0;
  uint64_t start_time_ = 0;
  std::string token_;
  std::u16string image_;
  int pidfd_ = -1;
};

// The answer to a posted message, for a sender that wants to know when it was handled.
class PendingReply {
 public:
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // Readable once the program answered (or went away).
  int fd() const { return fd_; }
  // Reads the answer; call when fd() is readable. 109 when the program ended without one.
  [[nodiscard]] ErrorCode Read(MessageReply* reply);

 private:
  friend class ProcessTable;
  explicit PendingReply(int fd) : fd_(fd) {}
  int fd_;
};

class ProcessTable {
 public:
  explicit ProcessTable(Device& device);
  ~ProcessTable();
  ProcessTable(const ProcessTable&) = delete;
  ProcessTable& operator=(const ProcessTable&) = delete;

  // The shell's start: runs the device program at `image` (a device path) with
  // `command_line`, which the program receives as one string. A program file named
  // ".exe" is made executable for the host first, as every program file is one on the
  // device.
  [[nodiscard]] ErrorCode Start(std::u16string_view image, std::u16string_view command_line, uint32_t* pid);
  // Starts a host program (the desktop's opener, a configured helper) as a device
  // process named `exe_name`, with its arguments as they stand.
  [[nodiscard]] ErrorCode StartHost(const std::string& host_program, const std::vector<std::string>& arguments,
                                    std::u16string_view exe_name, uint32_t* pid);

  // The running processes, oldest first.
  [[nodiscard]] ErrorCode Snapshot(std::vector<ProcessEntry>* out);
  // Opens a running device process; 87 when `pid` is none of them.
  [[nodiscard]] ErrorCode Open(uint32_t pid, std::unique_ptr<ProcessHandle>* out);
  // The calling process's id when it is one of the device's, else 0.
  uint32_t CurrentProcessId();

  // The top-level windows of running processes, the newest first (the top of the
  // window stack).
  [[nodiscard]] ErrorCode EnumWindows(std::vector<WindowEntry>* out);
  // The first window with the class (and, when given, the title), compared exactly as
  // the device does (case ignored); 0 for none.
  uint32_t FindWindow(std::u16string_view class_name, const std::u16string_view* title = nullptr);
  bool IsWindow(uint32_t hwnd);
  [[nodiscard]] ErrorCode GetWindow(uint32_t hwnd, WindowEntry* entry);

  // Puts the message in the window's queue and returns; with `pending`, the caller can
  // wait for the program's answer.
  [[nodiscard]] ErrorCode PostMessage(uint32_t hwnd, uint32_t message, uint64_t wparam, int64_t lparam,
                                      std::unique_ptr<PendingReply>* pending = nullptr);
  // Delivers the message (with WM_COPYDATA's bytes in `message.data`) and waits up to
  // `timeout_ms` of device time for the result; 1460 when it does not come in time.
  [[nodiscard]] ErrorCode SendMessage(uint32_t hwnd, const WindowMessage& message, uint32_t timeout_ms,
                                      MessageReply* reply);
  // Sends the message to every top-level window, waiting at most `timeout_ms` in all.
  [[nodiscard]] ErrorCode Broadcast(uint32_t message, uint64_t wparam, int64_t lparam, uint32_t timeout_ms);

  // Ends every process of the device but the caller's (a restart); the caller, when it
  // is one of them, gets WM_QUIT. Forgets every process and window.
  [[nodiscard]] ErrorCode EndAll();

  // For the process client and the device's other services.
  [[nodiscard]] ErrorCode store(ProcessStore** out);
  const std::string& proc_folder() const { return proc_folder_; }
  Device& device() { return device_; }

 private:
  [[nodiscard]] ErrorCode StartSpec(const std::string& host_program, const std::vector<std::string>& arguments,
                                    std::u16string_view image, std::u16string_view command_line, uint32_t* pid);
  [[nodiscard]] ErrorCode LiveWindows(std::vector<WindowEntry>* out, std::vector<uint32_t>* pids);
  [[nodiscard]] ErrorCode Deliver(uint32_t hwnd, const WindowMessage& message, int* fd);
  void PruneEnded();

  Device& device_;
  std::string proc_folder_;
  std::mutex mutex_;
  std::unique_ptr<ProcessStore> store_;  // guarded by mutex_ while it is opened
  ErrorCode open_error_ = 0;             // guarded by mutex_
  bool opened_ = false;                  // guarded by mutex_
};

// The file name part of a device path ("tmail.exe" of "\Windows\tmail.exe").
std::u16string DevicePathLeaf(std::u16string_view path);

}  // namespace talvo::platform
