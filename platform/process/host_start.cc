#include "platform/process/host_start.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/host_error.h"

namespace talvo::platform {
namespace {

constexpr ErrorCode kBadExeFormat = 193;

// Exit codes of programs ended by a signal, as the device reports a crash.
uint32_t ExitCodeOfSignal(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS: return 0xC0000005u;  // access violation
    case SIGILL: return 0xC000001Du;  // illegal instruction
    case SIGFPE: return 0xC0000094u;  // integer division by zero
    case SIGABRT: return 3;           // abort()
    default: return 0xC000013Au;      // ended from outside
  }
}

void CloseFrom(int first, int keep) {
  // close_range is one system call; the loop covers kernels without it.
  if (keep >= first) {
    if (keep > first) syscall(SYS_close_range, first, keep - 1, 0);
    if (syscall(SYS_close_range, keep + 1, ~0U, 0) == 0) return;
  } else if (syscall(SYS_close_range, first, ~0U, 0) == 0) {
    return;
  }
  for (int fd = first; fd < 1024; ++fd) {
    if (fd != keep) close(fd);
  }
}

// Async-signal-safe decimal text of `value` into `out` (at least 24 bytes); its length.
size_t FormatDecimal(uint64_t value, char* out) {
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

void WriteFully(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<size_t>(n);
  }
}

ssize_t ReadFully(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

[[noreturn]] void RunProgram(const char* program, char* const* argv, char* const* envp,
                             const char* folder, int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
  if (folder != nullptr && chdir(folder) != 0) {
    // A missing working folder is no reason not to start.
  }
  execve(program, argv, envp);
  const int e = errno;
  WriteFully(report_fd, &e, sizeof e);
  _exit(127);
}

// Async-signal-safe: the start time of `pid` from /proc (0 when it cannot be read).
uint64_t ReadStartTime(pid_t pid) {
  char path[48] = "/proc/";
  size_t length = 6 + FormatDecimal(static_cast<uint64_t>(pid), path + 6);
  const char tail[] = "/stat";
  for (size_t i = 0; i < sizeof tail; ++i) path[length + i] = tail[i];
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  const ssize_t n = ReadFully(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  ssize_t at = n - 1;
  while (at >= 0 && text[at] != ')') --at;
  if (at < 0) return 0;
  // After ") " come the state (field 3) and the fields up to the start time (22).
  int field = 2;
  for (ssize_t i = at + 1; i < n; ++i) {
    if (text[i] != ' ') continue;
    if (++field == 22) {
      uint64_t value = 0;
      for (ssize_t j = i + 1; j < n && text[j] >= '0' && text[j] <= '9'; ++j) {
        value = value * 10 + static_cast<uint64_t>(text[j] - '0');
      }
      return value;
    }
  }
  return 0;
}

// Async-signal-safe: "FOLDER/PID-START.exit" (and ".tmp" after it when `tmp`).
void BuildExitPath(const char* folder, pid_t pid, uint64_t start, bool tmp, char* out, size_t capacity) {
  size_t length = 0;
  auto append = [&](const char* text) {
    while (*text && length + 1 < capacity) out[length++] = *text++;
  };
  char digits[24];
  append(folder);
  append("/");
  digits[FormatDecimal(static_cast<uint64_t>(pid), digits)] = 0;
  append(digits);
  append("-");
  digits[FormatDecimal(start, digits)] = 0;
  append(digits);
  append(".exit");
  if (tmp) append(".tmp");
  out[length] = 0;
}

struct KeeperReport {
  int32_t pid = 0;
  int32_t error = 0;  // errno of the fork or exec
  uint64_t start_time = 0;
};

// The keeper: starts the program, tells the starter its identity (or the exec's errno),
// waits for it and writes its exit status.
[[noreturn]] void RunKeeper(const char* program, char* const* argv, char* const* envp, const char* folder,
                            const char* exit_folder, int report_fd) {
  CloseFrom(3, report_fd);
  KeeperReport report;
  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
    report.error = errno;
    WriteFully(report_fd, &report, sizeof report);
    _exit(1);
  }
  const pid_t child = fork();
  if (child == 0) {
    close(exec_pipe[0]);
    close(report_fd);
    RunProgram(program, argv, envp, folder, exec_pipe[1]);
  }
  close(exec_pipe[1]);
  if (child < 0) {
    report.error = errno;
  } else {
    // The child cannot be gone yet: only this process may reap it.
    report.pid = child;
    report.start_time = ReadStartTime(child);
    int exec_errno = 0;
    if (ReadFully(exec_pipe[0], &exec_errno, sizeof exec_errno) == sizeof exec_errno) report.error = exec_errno;
  }
  close(exec_pipe[0]);
  WriteFully(report_fd, &report, sizeof report);
  close(report_fd);
  if (child <= 0) _exit(0);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (report.error != 0) _exit(0);  // it never ran: nothing to record
  char text[32];
  size_t length = 0;
  if (WIFSIGNALED(status)) {
    text[length++] = 's';
    length += FormatDecimal(static_cast<uint64_t>(WTERMSIG(status)), text + length);
  } else {
    length = FormatDecimal(static_cast<uint64_t>(WEXITSTATUS(status)), text);
  }
  char path[4200];
  char tmp[4200];
  BuildExitPath(exit_folder, child, report.start_time, false, path, sizeof path);
  BuildExitPath(exit_folder, child, report.start_time, true, tmp, sizeof tmp);
  const int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    WriteFully(fd, text, length);
    close(fd);
    rename(tmp, path);
  }
  _exit(0);
}

std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ErrorCode StartHostProgram(const HostStart& start, HostProcessId* started) {
  *started = HostProcessId{};
  if (access(start.program.c_str(), F_OK) != 0) return ErrorFromErrno(errno);
  if (access(start.program.c_str(), X_OK) != 0) return err::kAccessDenied;
  // Everything the children use is built before the fork.
  std::vector<std::string> argv_strings;
  argv_strings.push_back(start.program);
  argv_strings.insert(argv_strings.end(), start.arguments.begin(), start.arguments.end());
  std::vector<std::string> env_strings = start.environment;
  std::vector<char*> argv = PointerArray(argv_strings);
  std::vector<char*> envp = PointerArray(env_strings);
  const char* folder = start.working_folder.empty() ? nullptr : start.working_folder.c_str();

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return ErrorFromErrno(errno);
  const pid_t first = fork();
  if (first < 0) {
    const ErrorCode e = ErrorFromErrno(errno);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return e;
  }
  if (first == 0) {
    // Detach: a new session, and a keeper that is not the starter's child, so the
    // starter never has to reap it.
    close(pipe_fds[0]);
    setsid();
    const pid_t keeper = fork();
    if (keeper != 0) _exit(keeper < 0 ? 1 : 0);
    RunKeeper(start.program.c_str(), argv.data(), envp.data(), folder, start.exit_folder.c_str(), pipe_fds[1]);
  }
  close(pipe_fds[1]);
  int status = 0;
  while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  KeeperReport report;
  const ssize_t n = ReadFully(pipe_fds[0], &report, sizeof report);
  close(pipe_fds[0]);
  if (n != sizeof report) return err::kGenFailure;  // the keeper could not start
  if (report.error != 0) return report.error == ENOEXEC ? kBadExeFormat : ErrorFromErrno(report.error);
  started->pid = report.pid;
  started->start_time = report.start_time;
  return err::kOk;
}

std::string ExitFilePath(const std::string& folder, const HostProcessId& id) {
  return folder + "/" + std::to_string(id.pid) + "-" + std::to_string(id.start_time) + ".exit";
}

bool ReadExitFile(const std::string& path, uint32_t* exit_code) {
  std::ifstream in(path);
  std::string text;
  if (!in || !std::getline(in, text) || text.empty()) return false;
  if (text[0] == 's') {
    *exit_code = ExitCodeOfSignal(std::atoi(text.c_str() + 1));
    return true;
  }
  *exit_code = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

}  // namespace talvo::platform
