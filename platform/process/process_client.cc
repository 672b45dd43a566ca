/*
 * Makes the running program a process of a device and serves the messages sent to its windows.
 * Attach finds or adds the process record and then opens the listening socket; from there Run
 * polls, Dispatch accepts connections, and Handle decides each reply. Windows are held twice, in
 * the device's process store and in windows_, which mutex_ guards and Owns consults.
 * PostQuitMessage only sets quit_, which Run tests between rounds. One client at a time may exist
 * in a host process.
 */
#include "platform/process/process_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "platform/device.h"
#include "platform/host_error.h"
#include "platform/process/host_process.h"
#include "platform/process/message_wire.h"
#include "platform/process/process_store.h"
#include "platform/process/process_table.h"

namespace talvo::platform {
namespace {

std::atomic<bool> g_attached{false};

// A sender writes its frame at once; one that does not is dropped after this.
constexpr int kReadTimeoutMs = 2000;

std::string EnvOr(const char* name, const std::string& fallback) {
  // A variable that is set but empty gives the empty string, not the fallback.
  const char* v = std::getenv(name);
  return v != nullptr ? v : fallback;
}

std::string HostExecutableName() {
  char path[4096];
  // readlink adds no terminating zero; the byte held back here leaves room for it.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "program";
  path[n] = 0;
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

std::u16string ProcessClient::CommandLine(int argc, char** argv) {
  return argc > 1 && argv[1] != nullptr ? FromUtf8(argv[1]) : std::u16string();
}

ErrorCode ProcessClient::Attach(Device& device, std::unique_ptr<ProcessClient>* out) {
  out->reset();
  // Test and set are one step, so of two threads attaching at once only one goes on. The other
  // leaves the flag alone, as it belongs to the winner.
  if (g_attached.exchange(true)) return err::kAlreadyExists;
  std::unique_ptr<ProcessClient> client(new ProcessClient());
  // The lambda gathers the early returns, so that each failure passes the one place below that
  // clears g_attached.
  ErrorCode e = [&]() -> ErrorCode {
    ProcessTable& table = device.processes();
    ProcessStore* store = nullptr;
    if (ErrorCode se = table.store(&store)) return se;
    HostProcessId self;
    if (!ReadHostProcessId(getpid(), &self)) return err::kGenFailure;
    // A plain pointer is kept, so the device must outlive the client, whose destructor still uses
    // it to drop windows.
    client->device_ = &device;
    client->pid_ = static_cast<uint32_t>(self.pid);
    client->start_time_ = self.start_time;
    ProcessRecord record;
    // The pid alone is not enough: a record left by an ended process with the same pid differs in
    // start time and is replaced.
    if (store->GetProcess(client->pid_, &record) != err::kOk || record.host.start_time != self.start_time) {
      // Not started by the shell: the program joins on its own.
      record = ProcessRecord();
      record.host = self;
      const std::string device_env = EnvOr("TALVO_DEVICE", "");
      // The token counts only if the environment names this very device; a program started for
      // another device joins without it.
      if (device_env == device.host_root()) record.token = EnvOr("TALVO_PROCESS_TOKEN", "");
      // Without the variable, a host program /usr/bin/calc gets the image "\calc".
      record.image = FromUtf8(EnvOr("TALVO_PROCESS_IMAGE", Concat({"\\", HostExecutableName()})));
      record.parent = static_cast<uint32_t>(std::strtoul(EnvOr("TALVO_PROCESS_PARENT", "0").c_str(), nullptr, 10));
      record.started_utc = static_cast<int64_t>(device.clock().UtcNow());
      if (ErrorCode pe = store->PutProcess(record)) return pe;
    }
    client->module_path_ = record.image;
    client->socket_path_ = ProcessSocketPath(table.proc_folder(), client->pid_);
    // Comes last, so the process record is in the store before anyone can connect.
    return ListenAt(client->socket_path_, &client->listen_fd_);
  }();
  if (e != err::kOk) {
    g_attached = false;
    return e;
  }
  *out = std::move(client);
  return err::kOk;
}

ProcessClient::~ProcessClient() {
  // windows() returns a copy, so DestroyWindow can erase from windows_ while this loop runs.
  for (uint32_t hwnd : windows()) (void)DestroyWindow(hwnd);
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(socket_path_.c_str());
  }
  g_attached = false;
}

ErrorCode ProcessClient::CreateWindow(std::u16string_view class_name, std::u16string_view title, uint32_t owner,
                                      uint32_t* hwnd) {
  *hwnd = 0;
  if (class_name.empty()) return err::kInvalidParameter;
  ProcessStore* store = nullptr;
  if (ErrorCode e = device_->processes().store(&store)) return e;
  WindowRecord record;
  record.host = HostProcessId{static_cast<pid_t>(pid_), start_time_};
  record.class_name = std::u16string(class_name);
  record.title = std::u16string(title);
  record.owner = owner;
  // The store hands out the handle; a window it refuses never enters windows_.
  if (ErrorCode e = store->AddWindow(record, hwnd)) return e;
  std::lock_guard<std::mutex> lock(mutex_);
  windows_.push_back(*hwnd);
  return err::kOk;
}

ErrorCode ProcessClient::SetWindowText(uint32_t hwnd, std::u16string_view title) {
  if (!Owns(hwnd)) return kErrorInvalidWindowHandle;
  ProcessStore* store = nullptr;
  if (ErrorCode e = device_->processes().store(&store)) return e;
  return store->SetWindowTitle(hwnd, std::u16string(title));
}

ErrorCode ProcessClient::DestroyWindow(uint32_t hwnd) {
  {
    // The lock ends with this block and is not held during the store call. Erasing first means
    // that a second call for the same handle fails here and does not reach the store.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(windows_.begin(), windows_.end(), hwnd);
    if (it == windows_.end()) return kErrorInvalidWindowHandle;
    windows_.erase(it);
  }
  ProcessStore* store = nullptr;
  if (ErrorCode e = device_->processes().store(&store)) return e;
  return store->DropWindow(hwnd);
}

std::vector<uint32_t> ProcessClient::windows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return windows_;
}

bool ProcessClient::Owns(uint32_t hwnd) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::find(windows_.begin(), windows_.end(), hwnd) != windows_.end();
}

void ProcessClient::PostQuitMessage(int exit_code) {
  quit_ = true;
  quit_code_ = exit_code;
}

MessageReply ProcessClient::Handle(const WindowMessage& message) {
  MessageReply reply;
  // For a window that is not ours, the handler is not called and only the quitting flag is filled
  // in.
  if (!Owns(message.hwnd)) {
    reply.quitting = quit_;
    return reply;
  }
  int64_t result = 0;
  // No lock is held here, so the handler may itself create or destroy windows.
  reply.handled = handler_ ? handler_(message, &result) : false;
  if (!reply.handled) {
    // Default actions run only if the handler declined. Closing one of two windows leaves the
    // program running; closing the last one quits with code 0.
    if (message.message == kWmClose) {
      (void)DestroyWindow(message.hwnd);
      if (windows().empty()) PostQuitMessage(0);
    } else if (message.message == kWmQuit) {
      PostQuitMessage(static_cast<int>(message.wparam));
    }
  }
  reply.result = result;
  // Asked again because the handler or the default close may have destroyed the window meanwhile.
  reply.window_exists = Owns(message.hwnd);
  reply.quitting = quit_;
  return reply;
}

ErrorCode ProcessClient::Dispatch() {
  for (;;) {
    // accept4 does not pass on the listener's non-blocking mode; the poll in ReadAll is what
    // limits the wait for a silent sender.
    const int connection = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return err::kOk;
      return ErrorFromErrno(errno);
    }
    WindowMessage message;
    // The user is checked before any byte is read; a refused peer or a bad frame gets no reply,
    // just the close below, and the loop goes on.
    if (PeerIsSameUser(connection) && ReadMessage(connection, kReadTimeoutMs, &message) == err::kOk) {
      const MessageReply reply = Handle(message);
      (void)WriteReply(connection, reply);  // a posting sender may have gone already
    }
    close(connection);
  }
}

int ProcessClient::Run() {
  while (!quit_) {
    pollfd p{listen_fd_, POLLIN, 0};
    const int n = poll(&p, 1, -1);
    // After a signal the loop goes on to Dispatch, which returns at once if nothing waits, and
    // quit_ is tested again.
    if (n < 0 && errno != EINTR) break;
    if (Dispatch() != err::kOk) break;
  }
  return quit_code_;
}

}  // namespace talvo::platform
