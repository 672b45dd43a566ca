#include "platform/process/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/host_error.h"

namespace talvo::platform {
namespace {

bool ReadSmallFile(const std::string& path, std::string* text, size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text->clear();
  char buffer[4096];
  while (text->size() < limit) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace

bool ReadHostProcessId(pid_t pid, HostProcessId* id) {
  if (pid <= 0) return false;
  std::string stat;
  if (!ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", &stat, 4096)) return false;
  // "PID (COMM) STATE PPID ..." where COMM may hold blanks and parentheses: the fields
  // after the last ')' are fixed.
  const size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat.size()) return false;
  const char state = stat[close_paren + 2];
  if (state == 'Z' || state == 'X' || state == 'x') return false;
  // Field 3 is the state; the start time is field 22, 19 fields further on.
  size_t at = close_paren + 2;
  for (int field = 3; field < 22; ++field) {
    at = stat.find(' ', at);
    if (at == std::string::npos) return false;
    ++at;
  }
  const uint64_t start = std::strtoull(stat.c_str() + at, nullptr, 10);
  if (start == 0) return false;
  id->pid = pid;
  id->start_time = start;
  return true;
}

bool HostProcessRuns(const HostProcessId& id) {
  HostProcessId now;
  return id.valid() && ReadHostProcessId(id.pid, &now) && now.start_time == id.start_time;
}

bool HostProcessEnvironmentHas(const HostProcessId& id, std::string_view entry) {
  std::string environ_text;
  if (!ReadSmallFile("/proc/" + std::to_string(id.pid) + "/environ", &environ_text, 1 << 20)) return false;
  if (!HostProcessRuns(id)) return false;  // the pid was given to another process meanwhile
  size_t at = 0;
  while (at < environ_text.size()) {
    size_t end = environ_text.find('\0', at);
    if (end == std::string::npos) end = environ_text.size();
    if (std::string_view(environ_text).substr(at, end - at) == entry) return true;
    at = end + 1;
  }
  return false;
}

ErrorCode OpenHostProcess(const HostProcessId& id, int* pidfd) {
  *pidfd = -1;
  if (!id.valid()) return err::kInvalidParameter;
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, id.pid, 0));
  if (fd < 0) return errno == ESRCH ? err::kInvalidParameter : ErrorFromErrno(errno);
  // The pidfd names whatever process had the pid when it was opened; once that is the
  // process we know, later signals through it can reach no other.
  if (!HostProcessRuns(id)) {
    close(fd);
    return err::kInvalidParameter;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  *pidfd = fd;
  return err::kOk;
}

ErrorCode SignalHostProcess(int pidfd, int signal) {
  if (syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0) return err::kOk;
  return errno == ESRCH ? err::kInvalidParameter : ErrorFromErrno(errno);
}

bool WaitForHostExit(int pidfd, int real_ms) {
  pollfd p{pidfd, POLLIN, 0};
  for (;;) {
    const int n = poll(&p, 1, real_ms);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return false;
  }
}

}  // namespace talvo::platform
