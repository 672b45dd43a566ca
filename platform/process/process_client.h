#pragma once
// The device program's side of the process table: a program (the main program, a test
// program) attaches to the device to have top-level windows that other programs find,
// and to receive and answer the messages sent or posted to them.
//
// How a program uses it:
//
//   std::unique_ptr<Device> device;   // Device::Open(Device::DefaultRoot(), &device)
//   std::unique_ptr<ProcessClient> client;
//   ProcessClient::Attach(*device, &client);
//   uint32_t hwnd = 0;
//   client->CreateWindow(u"MY_CLASS", u"My Title", 0, &hwnd);
//   client->SetHandler([&](const WindowMessage& m, int64_t* result) {
//     if (m.message == kWmCopyData) { ...m.data...; *result = 1; return true; }
//     return false;  // the default: WM_CLOSE destroys the window (the last one ends the
//   });              // loop), WM_QUIT ends the loop
//   return client->Run();  // blocking loop for programs without an event loop of their own
//
// A program with its own event loop watches fd() instead of calling Run, and calls
// Dispatch when it is readable (with Qt: a QSocketNotifier on fd(), activated ->
// Dispatch()), and ends when quit_requested() turns true.
//
// Programs started through the device's shell get their command line as one string
// (CommandLine(argc, argv)) and their device path in module_path().
//
// Only processes of the device's owner can reach the program's socket (a folder only the
// owner may enter, and the peer's credentials are checked on every connection).
//
// Threading: one client per process. The handler runs on the thread that calls Dispatch
// or Run; windows are created and destroyed from that thread too.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "platform/process/window_message.h"

namespace talvo::platform {

class Device;

class ProcessClient {
 public:
  // Answers a message: true when the program handled it (with *result for sent
  // messages), false for the default processing.
  using Handler = std::function<bool(const WindowMessage& message, int64_t* result)>;

  // Joins the device as the calling process (already in the table when the shell
  // started it) and opens its message socket. 183 when this process attached already.
  [[nodiscard]] static ErrorCode Attach(Device& device, std::unique_ptr<ProcessClient>* out);
  // Destroys the program's windows and closes its socket.
  ~ProcessClient();
  ProcessClient(const ProcessClient&) = delete;
  ProcessClient& operator=(const ProcessClient&) = delete;

  uint32_t process_id() const { return pid_; }
  // The executable's device path ("\Program Files\Talvo Backup\TalvoBackup.exe").
  const std::u16string& module_path() const { return module_path_; }
  // The command line that the device's shell handed to the program.
  static std::u16string CommandLine(int argc, char** argv);

  // A top-level window of this program; `owner` is another window or 0.
  [[nodiscard]] ErrorCode CreateWindow(std::u16string_view class_name, std::u16string_view title, uint32_t owner,
                                       uint32_t* hwnd);
  [[nodiscard]] ErrorCode SetWindowText(uint32_t hwnd, std::u16string_view title);
  [[nodiscard]] ErrorCode DestroyWindow(uint32_t hwnd);
  std::vector<uint32_t> windows() const;

  void SetHandler(Handler handler) { handler_ = std::move(handler); }
  // Readable when messages wait.
  int fd() const { return listen_fd_; }
  // Handles every message that waits, without blocking.
  [[nodiscard]] ErrorCode Dispatch();
  // Handles messages until the loop is asked to end; returns the quit code.
  int Run();
  void PostQuitMessage(int exit_code);
  bool quit_requested() const { return quit_; }
  int quit_code() const { return quit_code_; }

 private:
  ProcessClient() = default;
  MessageReply Handle(const WindowMessage& message);
  bool Owns(uint32_t hwnd) const;

  Device* device_ = nullptr;
  uint32_t pid_ = 0;
  uint64_t start_time_ = 0;
  std::u16string module_path_;
  std::string socket_path_;
  int listen_fd_ = -1;
  Handler handler_;
  bool quit_ = false;
  int quit_code_ = 0;
  mutable std::mutex mutex_;
  std::vector<uint32_t> windows_;  // guarded by mutex_
};

}  // namespace talvo::platform
