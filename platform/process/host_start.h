#pragma once
// Starting the host program behind a device process. The program runs detached from its
// starter (its own session), so a device program outlives the tool or test that started
// it, as on the device. A small keeper process waits for it and writes its exit status
// to "PID-STARTTIME.exit" in `exit_folder` (a decimal exit code, or "s" and the signal
// number), because a program's exit code is otherwise known only to its parent.
//
// Nothing of the starter leaks into the program: every descriptor but the standard three
// is closed (file locks that the starter holds stay its own), the signal mask and
// dispositions are the defaults.
//
// Internal to the process service. Threading: any thread; safe in a threaded process
// (the children only make async-signal-safe calls before exec).

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/error_code.h"
#include "platform/process/host_process.h"

namespace talvo::platform {

struct HostStart {
  std::string program;                 // host path of the executable
  std::vector<std::string> arguments;  // argv[1...]
  std::vector<std::string> environment;  // complete, "NAME=VALUE"
  std::string working_folder;          // host path; empty keeps the starter's
  std::string exit_folder;             // where the keeper writes the exit status
};

// Starts the program; its identity (read before it can end, so also a program that
// ends at once has one), or the error of the exec (2 no such file, 5 not executable,
// 193 not a program).
[[nodiscard]] ErrorCode StartHostProgram(const HostStart& start, HostProcessId* started);

// The exit file of a process in `folder`.
std::string ExitFilePath(const std::string& folder, const HostProcessId& id);
// The exit code that a keeper's exit file records; false when there is none (yet).
bool ReadExitFile(const std::string& path, uint32_t* exit_code);

}  // namespace talvo::platform
