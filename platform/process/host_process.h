#pragma once
// What the device knows of the host processes behind its own: a host process is named
// by its pid together with its start time (clock ticks after the host's boot), so that a
// pid the host has meanwhile given to another process never counts as the device's.
// Signals go through a pidfd that was opened for the verified process, so nothing is sent
// to a process that took over the pid between the check and the signal.
//
// Threading: any thread. Only this file and the shell's start know /proc.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"

namespace talvo::platform {

struct HostProcessId {
  pid_t pid = 0;
  uint64_t start_time = 0;  // field 22 of /proc/PID/stat
  bool valid() const { return pid > 0 && start_time != 0; }
};

// The identity of a running process; false for a pid that does not run (a zombie counts
// as ended).
bool ReadHostProcessId(pid_t pid, HostProcessId* id);
bool HostProcessRuns(const HostProcessId& id);
// True when the process's start environment holds exactly `entry` ("NAME=VALUE").
bool HostProcessEnvironmentHas(const HostProcessId& id, std::string_view entry);

// A pidfd of the process `id` names, verified after opening; -1 with the error (87 when
// it no longer runs or is another process now).
[[nodiscard]] ErrorCode OpenHostProcess(const HostProcessId& id, int* pidfd);
// Sends `signal` through the pidfd.
[[nodiscard]] ErrorCode SignalHostProcess(int pidfd, int signal);
// Waits up to `real_ms` of host time for the process of the pidfd to end; true when it
// has.
bool WaitForHostExit(int pidfd, int real_ms);

}  // namespace talvo::platform
