#include "platform/process/process_table.h"

#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <map>

#include "base/text.h"
#include "platform/device.h"
#include "platform/host_error.h"
#include "platform/process/device_wait.h"
#include "platform/process/host_process.h"
#include "platform/process/host_start.h"
#include "platform/process/message_wire.h"
#include "platform/process/process_store.h"

extern char** environ;

namespace talvo::platform {
namespace {

// A restart waits this long (device time) for the killed processes to be gone.
constexpr int kEndWaitMs = 5000;
// How long a reader waits (real time) for a keeper's exit file after the process ended.
constexpr int kExitFileWaitMs = 200;
// Exit and termination records are kept this long for handles still open elsewhere.
constexpr time_t kRecordKeepSeconds = 600;

// The names end in "=" so that one constant serves both to build an entry and to compare a prefix
// without matching a longer variable name.
constexpr const char* kEnvDevice = "TALVO_DEVICE=";
constexpr const char* kEnvToken = "TALVO_PROCESS_TOKEN=";
constexpr const char* kEnvImage = "TALVO_PROCESS_IMAGE=";
constexpr const char* kEnvParent = "TALVO_PROCESS_PARENT=";

// Twelve bytes become 24 hex digits, high half first, so a byte 0xAF gives "af". The fallback
// fills eight bytes and zeroes the other four, which keeps the length the same.
std::string NewToken() {
  uint8_t bytes[12];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const uint64_t fallback = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ULL ^
                              static_cast<uint64_t>(time(nullptr));
    std::memcpy(bytes, &fallback, 8);
    std::memset(bytes + 8, 0, 4);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (uint8_t b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Pid 812 with start time 5566 gives "812-5566.terminated". The start time keeps the code from
// being read for a later process with the same pid, and PruneEnded recognises the file by its
// suffix.
std::string TerminatedPath(const std::string& folder, const HostProcessId& id) {
  return folder + "/" + std::to_string(id.pid) + "-" + std::to_string(id.start_time) + ".terminated";
}

// Returns false and leaves *value alone when the file is missing or does not begin with a number.
bool ReadNumberFile(const std::string& path, uint32_t* value) {
  std::ifstream in(path);
  unsigned long v = 0;
  if (!(in >> v)) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// The start time of a running process does not change, so it is read once and cached; the static's
// initialisation runs once even when several threads arrive together.
HostProcessId SelfId() {
  static const HostProcessId self = [] {
    HostProcessId id;
    ReadHostProcessId(getpid(), &id);
    return id;
  }();
  // A forked child of this process has another pid: read afresh there.
  if (self.pid == getpid()) return self;
  HostProcessId id;
  ReadHostProcessId(getpid(), &id);
  return id;
}

}  // namespace

// Accepts both separators: "\Windows\a.exe" gives "a.exe", a path without a separator comes back
// whole, and one that ends in a separator gives an empty string.
std::u16string DevicePathLeaf(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// ---- ProcessHandle ----

ProcessHandle::~ProcessHandle() {
  if (pidfd_ >= 0) close(pidfd_);
}

// The sources are asked in a fixed order. A running process reports kStillActive; then a
// termination record wins over the exit file, because the code passed to Terminate is the one
// callers expect; with neither file the result is 0.
uint32_t ProcessHandle::ExitCode() {
  HostProcessId id{static_cast<pid_t>(pid_), start_time_};
  if (HostProcessRuns(id)) return kStillActive;
  const std::string& folder = device_->processes().proc_folder();
  uint32_t code = 0;
  if (ReadNumberFile(TerminatedPath(folder, id), &code)) return code;
  const std::string exit_file = ExitFilePath(folder, id);
  // An empty token marks a program that attached by itself rather than being started here, so
  // there is no keeper's file to wait for and one look is enough.
  if (token_.empty()) return ReadExitFile(exit_file, &code) ? code : 0;
  // The keeper writes the file just after the program ended.
  for (int waited = 0; waited <= kExitFileWaitMs; waited += 5) {
    // The file is tried at 0, 5, 10 and so on up to 200 ms, 41 times in all, before the code falls
    // back to 0.
    if (ReadExitFile(exit_file, &code)) return code;
    usleep(5000);
  }
  return 0;
}

// The code is written down before the kill, so whoever sees the process gone can already find it.
// A process that has ended before the call counts as success and gets no record.
ErrorCode ProcessHandle::Terminate(uint32_t exit_code) {
  HostProcessId id{static_cast<pid_t>(pid_), start_time_};
  if (!HostProcessRuns(id)) return err::kOk;
  const std::string path = TerminatedPath(device_->processes().proc_folder(), id);
  {
    // The enclosing block closes the stream, and so flushes the number to the file, before the
    // signal is sent.
    std::ofstream out(path, std::ios::trunc);
    out << exit_code << "\n";
  }
  ProcessStore* store = nullptr;
  // A store that fails here does not stop the termination; ExitCode takes the code from the file,
  // not from the table.
  if (device_->processes().store(&store) == err::kOk) (void)store->SetTerminateCode(id, exit_code);
  const ErrorCode e = SignalHostProcess(pidfd_, SIGKILL);
  if (e == err::kInvalidParameter) return err::kOk;  // it ended on its own meanwhile
  // The process lives on, so the file must go, or ExitCode would later report this code in place
  // of the program's own.
  if (e != err::kOk) unlink(path.c_str());
  return e;
}

// A pidfd turns readable when its process ends, so this returns true for an ended process and
// false when the device clock reaches the timeout first.
bool ProcessHandle::Wait(uint32_t timeout_ms) {
  return WaitForReadable(device_->clock(), {pidfd_}, timeout_ms) >= 0;
}

bool ProcessHandle::WaitTerminated(int real_ms) { return WaitForHostExit(pidfd_, real_ms); }

// ---- PendingReply ----

PendingReply::~PendingReply() {
  if (fd_ >= 0) close(fd_);
}

ErrorCode PendingReply::Read(MessageReply* reply) { return ReadReply(fd_, 1000, reply); }

// ---- ProcessTable ----

ProcessTable::ProcessTable(Device& device)
    : device_(device), proc_folder_(device.StatePath("run/proc")) {}

ProcessTable::~ProcessTable() = default;

// The first call creates the folder and opens the database under the lock; later calls return the
// same pointer and the same error. The table keeps ownership, and *out is null when opening
// failed.
ErrorCode ProcessTable::store(ProcessStore** out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!opened_) {
    // Set before the attempt, so a failure is remembered in open_error_ and not retried by this
    // object.
    opened_ = true;
    // Only the device's owner may enter the folder of the sockets and records.
    mkdir(device_.StatePath("run").c_str(), 0755);
    if (mkdir(proc_folder_.c_str(), 0700) != 0 && errno != EEXIST) {
      open_error_ = ErrorFromErrno(errno, true);
    } else {
      // Needed for a folder that already existed, whose mode mkdir leaves as it was.
      chmod(proc_folder_.c_str(), 0700);
      open_error_ = ProcessStore::Open(proc_folder_ + "/process.db", &store_);
    }
  }
  *out = store_.get();
  return open_error_;
}

// Resolves the device path to a host file and checks it before StartSpec does the work. A missing
// file gives the error of stat, a folder gives access denied.
ErrorCode ProcessTable::Start(std::u16string_view image, std::u16string_view command_line, uint32_t* pid) {
  *pid = 0;
  std::string host;
  if (ErrorCode e = device_.files().HostPath(image, &host)) return e;
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return ErrorFromErrno(errno);
  if (S_ISDIR(st.st_mode)) return err::kAccessDenied;
  // The host refuses to execute a file without an execute bit, so a ".exe" lacking the owner's bit
  // gets it: mode 0644 becomes 0744.
  if ((st.st_mode & S_IXUSR) == 0 && EndsWithNoCase(image, u".exe")) chmod(host.c_str(), st.st_mode | S_IXUSR);
  std::vector<std::string> arguments;
  // The whole command line travels as one argument, which the program reads back as one string. An
  // empty line adds no argument at all.
  if (!command_line.empty()) arguments.push_back(ToUtf8(command_line));
  return StartSpec(host, arguments, image, command_line, pid);
}

ErrorCode ProcessTable::StartHost(const std::string& host_program, const std::vector<std::string>& arguments,
                                  std::u16string_view exe_name, uint32_t* pid) {
  std::string line;
  // The joined line is just for the record; the program receives the arguments separately. No
  // quotes are added, so "-a" and "b c" are recorded as "-a b c".
  for (const std::string& a : arguments) line += (line.empty() ? "" : " ") + a;
  return StartSpec(host_program, arguments, exe_name, FromUtf8(line), pid);
}

// Opens the store before starting anything, so a table that cannot be opened fails the call while
// there is no process to clean up. *pid stays 0 until the record is stored.
ErrorCode ProcessTable::StartSpec(const std::string& host_program, const std::vector<std::string>& arguments,
                                  std::u16string_view image, std::u16string_view command_line, uint32_t* pid) {
  *pid = 0;
  ProcessStore* s = nullptr;
  if (ErrorCode e = store(&s)) return e;
  PruneEnded();
  const uint32_t parent = CurrentProcessId();
  HostStart start;
  start.program = host_program;
  start.arguments = arguments;
  start.working_folder = device_.StatePath("fs");
  start.exit_folder = proc_folder_;
  const std::string token = NewToken();
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // Drops the marks this process may have inherited. Left in, they would stand beside the new
    // entries under the same names, and the child could read its parent's token or image.
    if (StartsWith(*e, kEnvDevice) || StartsWith(*e, "TALVO_PROCESS_")) continue;
    start.environment.emplace_back(*e);
  }
  start.environment.push_back(kEnvDevice + device_.host_root());
  start.environment.push_back(kEnvToken + token);
  start.environment.push_back(kEnvImage + ToUtf8(image));
  start.environment.push_back(kEnvParent + std::to_string(parent));
  HostProcessId started;
  if (ErrorCode e = StartHostProgram(start, &started)) return e;
  ProcessRecord record;
  record.host = started;
  record.token = token;
  record.image = std::u16string(image);
  record.command_line = std::u16string(command_line);
  record.parent = parent;
  record.started_utc = static_cast<int64_t>(device_.clock().UtcNow());
  if (ErrorCode e = s->PutProcess(record)) {
    // A program the table cannot hold would run out of the device's reach: end it.
    int fd = -1;
    if (OpenHostProcess(started, &fd) == err::kOk) {
      (void)SignalHostProcess(fd, SIGKILL);
      close(fd);
    }
    return e;
  }
  *pid = static_cast<uint32_t>(started.pid);
  return err::kOk;
}

// Best effort: errors are skipped, and what stays behind is tried again at the next start. Rows
// are dropped by pid and start time, so a new process that took the pid in the meantime keeps its
// row.
void ProcessTable::PruneEnded() {
  ProcessStore* s = nullptr;
  if (store(&s) != err::kOk) return;
  std::vector<ProcessRecord> records;
  if (s->ListProcesses(&records) != err::kOk) return;
  for (const ProcessRecord& r : records) {
    if (!HostProcessRuns(r.host)) (void)s->DropProcess(r.host);
  }
  DIR* dir = opendir(proc_folder_.c_str());
  if (dir == nullptr) return;
  const time_t now = time(nullptr);
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const bool record_file = name.ends_with(".exit") || name.ends_with(".terminated") || name.ends_with(".tmp");
    const bool stale_socket = name.ends_with(".sock");
    if (!record_file && !stale_socket) continue;
    const std::string path = proc_folder_ + "/" + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) continue;
    // Age counts from the last write: a file written 601 seconds ago goes, one written 600 seconds
    // ago stays.
    if (record_file && now - st.st_mtime > kRecordKeepSeconds) unlink(path.c_str());
    if (stale_socket) {
      // The socket of a process that no longer runs.
      const pid_t owner = static_cast<pid_t>(std::atoi(name.c_str()));
      HostProcessId id;
      // The owner is the number at the start of the name; a name without one gives 0 and is left
      // alone. A socket also stays while another process has the pid, since this test does not
      // compare start times.
      if (owner > 0 && !ReadHostProcessId(owner, &id)) unlink(path.c_str());
    }
  }
  closedir(dir);
}

ErrorCode ProcessTable::Snapshot(std::vector<ProcessEntry>* out) {
  out->clear();
  ProcessStore* s = nullptr;
  if (ErrorCode e = store(&s)) return e;
  std::vector<ProcessRecord> records;
  if (ErrorCode e = s->ListProcesses(&records)) return e;
  for (const ProcessRecord& r : records) {
    // Ended processes are left out of the result but not removed from the table; PruneEnded does
    // that.
    if (!HostProcessRuns(r.host)) continue;
    ProcessEntry entry;
    entry.pid = static_cast<uint32_t>(r.host.pid);
    entry.parent = r.parent;
    entry.exe_name = DevicePathLeaf(r.image);
    entry.image = r.image;
    entry.command_line = r.command_line;
    out->push_back(std::move(entry));
  }
  return err::kOk;
}

// Builds a handle on the recorded process, tied to its start time. Any failed lookup, a database
// error included, is reported as an invalid parameter, as an unknown pid is.
ErrorCode ProcessTable::Open(uint32_t pid, std::unique_ptr<ProcessHandle>* out) {
  out->reset();
  ProcessStore* s = nullptr;
  if (ErrorCode e = store(&s)) return e;
  ProcessRecord record;
  if (s->GetProcess(pid, &record) != err::kOk) return err::kInvalidParameter;
  // A program the shell started carries its mark in its environment; a pid whose
  // process does not is another program's, whatever the table says.
  if (!record.token.empty() && !HostProcessEnvironmentHas(record.host, kEnvToken + record.token)) {
    return err::kInvalidParameter;
  }
  int pidfd = -1;
  if (ErrorCode e = OpenHostProcess(record.host, &pidfd)) return e;
  std::unique_ptr<ProcessHandle> handle(new ProcessHandle());
  // From here the handle owns the pidfd and closes it in its destructor. Token and start time are
  // copied because ExitCode still needs them after the row has been pruned.
  handle->device_ = &device_;
  handle->pid_ = pid;
  handle->start_time_ = record.host.start_time;
  handle->token_ = record.token;
  handle->image_ = record.image;
  handle->pidfd_ = pidfd;
  *out = std::move(handle);
  return err::kOk;
}

// Returns 0 when the caller is not in the table or the table cannot be read. The start time is
// compared because the row could be left from an earlier process with this pid. StartSpec uses the
// result as parent, Deliver as sender.
uint32_t ProcessTable::CurrentProcessId() {
  ProcessStore* s = nullptr;
  if (store(&s) != err::kOk) return 0;
  const HostProcessId self = SelfId();
  ProcessRecord record;
  if (s->GetProcess(static_cast<uint32_t>(self.pid), &record) != err::kOk) return 0;
  return record.host.start_time == self.start_time ? static_cast<uint32_t>(self.pid) : 0;
}

// Lists the windows of running processes in the store's order, and on request the distinct pids
// that own them.
ErrorCode ProcessTable::LiveWindows(std::vector<WindowEntry>* out, std::vector<uint32_t>* pids) {
  out->clear();
  ProcessStore* s = nullptr;
  if (ErrorCode e = store(&s)) return e;
  std::vector<WindowRecord> records;
  if (ErrorCode e = s->ListWindows(&records)) return e;
  std::map<std::pair<pid_t, uint64_t>, bool> runs;
  for (const WindowRecord& w : records) {
    auto key = std::make_pair(w.host.pid, w.host.start_time);
    auto found = runs.find(key);
    // The answer is remembered per process, so five windows of two processes cost two checks, and
    // all windows of one process are kept or dropped together.
    if (found == runs.end()) found = runs.emplace(key, HostProcessRuns(w.host)).first;
    if (!found->second) continue;
    WindowEntry entry;
    entry.hwnd = w.hwnd;
    entry.pid = static_cast<uint32_t>(w.host.pid);
    entry.class_name = w.class_name;
    entry.title = w.title;
    entry.owner = w.owner;
    out->push_back(std::move(entry));
  }
  if (pids != nullptr) {
    pids->clear();
    for (const auto& [key, running] : runs) {
      if (running) pids->push_back(static_cast<uint32_t>(key.first));
    }
  }
  return err::kOk;
}

ErrorCode ProcessTable::EnumWindows(std::vector<WindowEntry>* out) { return LiveWindows(out, nullptr); }

// The class is compared without regard to case, the title exactly. A null title accepts any window
// of the class, while a pointer to an empty title matches only untitled ones. With several matches
// the newest wins; 0 means none, or an unreadable table.
uint32_t ProcessTable::FindWindow(std::u16string_view class_name, const std::u16string_view* title) {
  std::vector<WindowEntry> windows;
  if (EnumWindows(&windows) != err::kOk) return 0;
  for (const WindowEntry& w : windows) {
    if (!EqualsNoCase(w.class_name, class_name)) continue;
    if (title != nullptr && w.title != *title) continue;
    return w.hwnd;
  }
  return 0;
}

bool ProcessTable::IsWindow(uint32_t hwnd) {
  WindowEntry entry;
  return GetWindow(hwnd, &entry) == err::kOk;
}

// Searches the live windows, so a handle whose process has ended is invalid even while its row is
// still in the table.
ErrorCode ProcessTable::GetWindow(uint32_t hwnd, WindowEntry* entry) {
  std::vector<WindowEntry> windows;
  if (ErrorCode e = EnumWindows(&windows)) return e;
  for (const WindowEntry& w : windows) {
    if (w.hwnd == hwnd) {
      *entry = w;
      return err::kOk;
    }
  }
  return kErrorInvalidWindowHandle;
}

// Common path of posted, sent and broadcast messages. The target handle and the sender's pid are
// filled in here and replace what the caller put there. On success the caller owns *fd and must
// close it; on failure it is -1.
ErrorCode ProcessTable::Deliver(uint32_t hwnd, const WindowMessage& message, int* fd) {
  *fd = -1;
  WindowEntry window;
  if (ErrorCode e = GetWindow(hwnd, &window)) return e;
  WindowMessage m = message;
  m.hwnd = hwnd;
  m.sender_pid = CurrentProcessId();
  int s = -1;
  if (ErrorCode e = ConnectTo(ProcessSocketPath(proc_folder_, window.pid), &s)) return e;
  if (ErrorCode e = WriteMessage(s, m)) {
    close(s);
    return e;
  }
  *fd = s;
  return err::kOk;
}

ErrorCode ProcessTable::PostMessage(uint32_t hwnd, uint32_t message, uint64_t wparam, int64_t lparam,
                                    std::unique_ptr<PendingReply>* pending) {
  WindowMessage m;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  int fd = -1;
  if (ErrorCode e = Deliver(hwnd, m, &fd)) return e;
  // The message is already written at this point. With `pending` the connection passes to the
  // PendingReply, which closes it; without, it is closed at once and no answer can be read.
  if (pending != nullptr) {
    pending->reset(new PendingReply(fd));
  } else {
    close(fd);
  }
  return err::kOk;
}

ErrorCode ProcessTable::SendMessage(uint32_t hwnd, const WindowMessage& message, uint32_t timeout_ms,
                                    MessageReply* reply) {
  WindowMessage m = message;
  m.sent = true;
  int fd = -1;
  if (ErrorCode e = Deliver(hwnd, m, &fd)) return e;
  // Stays the result when nothing arrives in time; *reply is then untouched, and closing the
  // socket abandons a late answer.
  ErrorCode e = err::kTimeout;
  if (WaitForReadable(device_.clock(), {fd}, timeout_ms) >= 0) e = ReadReply(fd, 1000, reply);
  close(fd);
  return e;
}

ErrorCode ProcessTable::Broadcast(uint32_t message, uint64_t wparam, int64_t lparam, uint32_t timeout_ms) {
  std::vector<WindowEntry> windows;
  if (ErrorCode e = EnumWindows(&windows)) return e;
  WindowMessage m;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  m.sent = true;
  m.broadcast = true;
  // Every window gets the message first, then the answers are collected against one
  // deadline, so one slow program does not take the others' time.
  std::vector<int> fds;
  for (const WindowEntry& w : windows) {
    int fd = -1;
    // A window that cannot be reached is passed over, and the broadcast goes on to the others.
    if (Deliver(w.hwnd, m, &fd) == err::kOk) fds.push_back(fd);
  }
  const uint32_t start = device_.clock().TickCount();
  for (int fd : fds) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. With a timeout of 1000 and 300 elapsed, 700 are left for this answer.
    const uint32_t elapsed = device_.clock().TickCount() - start;
    const uint32_t left = elapsed >= timeout_ms ? 0 : timeout_ms - elapsed;
    MessageReply reply;
    // Once the time is used up, the remaining sockets are closed without reading. The answers'
    // contents are discarded; reading them just gives each program its share of the time.
    if (left > 0 && WaitForReadable(device_.clock(), {fd}, left) >= 0) (void)ReadReply(fd, 1000, &reply);
    close(fd);
  }
  return err::kOk;
}

ErrorCode ProcessTable::EndAll() {
  ProcessStore* s = nullptr;
  if (ErrorCode e = store(&s)) return e;
  const uint32_t self = CurrentProcessId();
  std::vector<ProcessEntry> processes;
  if (ErrorCode e = Snapshot(&processes)) return e;
  std::vector<std::unique_ptr<ProcessHandle>> ending;
  for (const ProcessEntry& p : processes) {
    if (p.pid == self) continue;
    std::unique_ptr<ProcessHandle> handle;
    if (Open(p.pid, &handle) != err::kOk) continue;
    if (handle->Terminate(0) == err::kOk) ending.push_back(std::move(handle));
  }
  // A killed program ends in real time whatever the device clock does: on a clock that
  // moves only when a test moves it, a device-time wait would never end.
  for (auto& handle : ending) (void)handle->WaitTerminated(kEndWaitMs);
  if (self != 0) {
    std::vector<WindowEntry> windows;
    if (EnumWindows(&windows) == err::kOk) {
      for (const WindowEntry& w : windows) {
        if (w.pid == self) (void)PostMessage(w.hwnd, kWmQuit, 0, 0);
      }
    }
  }
  return s->Clear();
}

}  // namespace talvo::platform
