// reset, ps, kill: the device's restart and its running programs.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/power/device_restart.h"
#include "platform/process/process_table.h"
#include "platform/services/service_manager.h"
#include "tools/talvo-device/arguments.h"
#include "tools/talvo-device/commands.h"

namespace talvo::devtool {
namespace {

constexpr const char* kResetHelp =
    "usage: talvo-device reset\n"
    "\n"
    "Soft-resets the device: every program of the device ends, the registry is made\n"
    "durable, the services run again, a SIM with its PIN lock on waits for its PIN, and the\n"
    "shortcuts of the Startup folder run. Prints what they started.\n";

constexpr const char* kPsHelp =
    "usage: talvo-device ps [--services]\n"
    "\n"
    "Lists the device's running programs (process id, parent, program, command line) and\n"
    "their top-level windows (handle, class, title, owner); --services lists the services\n"
    "of HKLM\\Services and whether they run.\n";

constexpr const char* kKillHelp =
    "usage: talvo-device kill PID [--exit CODE]\n"
    "\n"
    "Terminates the device's program PID with exit code CODE (default 0). Only the\n"
    "device's own programs can be reached.\n";

// Shared start of the three commands. Returns -1 to go on, or an exit code of 0 or more that the
// caller must return at once. The number of positional arguments has to match exactly, so "kill"
// alone and "kill 5 6" are both refused.
int Parse(const std::vector<std::string>& args, std::initializer_list<std::string_view> with_value,
          std::initializer_list<std::string_view> flags, const char* name, const char* help, size_t positional,
          ToolContext& context, ParsedArgs* p) {
  std::string error;
  if (!ParseArgs(args, with_value, flags, p, &error)) return context.Usage(error, name);
  if (p->help) {
    std::fputs(help, context.out());
    return kExitOk;
  }
  if (p->positional.size() != positional) {
    // The wording knows two cases, no arguments or a process id. A command that expects anything
    // else needs its own message here.
    return context.Usage(positional == 0 ? std::string(name) + " takes no arguments"
                                         : std::string(name) + " needs the process id",
                         name);
  }
  return -1;
}

int RunReset(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {}, {}, "reset", kResetHelp, 0, context, &p); rc >= 0) return rc;
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::RestartReport report;
  // An error code means that the restart itself failed. Shortcuts that could not run are listed in
  // the report instead and leave the exit code at success.
  if (ErrorCode e = platform::RestartDevice(*device, &report)) return context.Fail("reset", e);
  for (const std::u16string& line : report.started) std::fprintf(context.out(), "started %s\n", ToUtf8(line).c_str());
  // These go to stderr, so the standard output holds only what was started.
  for (const auto& [path, error] : report.failed) {
    std::fprintf(context.err(), "talvo-device: reset: %s could not run: error %u\n", ToUtf8(path).c_str(), error);
  }
  return kExitOk;
}

int RunPs(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {}, {"--services"}, "ps", kPsHelp, 0, context, &p); rc >= 0) return rc;
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  FILE* out = context.out();
  // With --services only the services are printed, and the process table is not read.
  if (p.Has("--services")) {
    std::vector<platform::ServiceEntry> services;
    if (ErrorCode e = device->services().List(&services)) return context.Fail("ps", e);
    for (const platform::ServiceEntry& s : services) {
      // A service without a device name shows "-" and "no prefix". Its running state is not looked
      // at, because the empty name is tested first.
      std::fprintf(out, "%s\t%s\t%s\n", ToUtf8(s.key_name).c_str(),
                   s.device_name.empty() ? "-" : ToUtf8(s.device_name).c_str(),
                   s.device_name.empty() ? "no prefix" : s.running ? "running" : "stopped");
    }
    return kExitOk;
  }
  std::vector<platform::ProcessEntry> processes;
  // Processes and windows are read by two separate calls, so the device can change in between.
  // Both finish before the first line is printed, and a failure of either leaves no partial list.
  if (ErrorCode e = device->processes().Snapshot(&processes)) return context.Fail("ps", e);
  std::vector<platform::WindowEntry> windows;
  if (ErrorCode e = device->processes().EnumWindows(&windows)) return context.Fail("ps", e);
  for (const platform::ProcessEntry& proc : processes) {
    std::fprintf(out, "%u\t%u\t%s\t%s\n", proc.pid, proc.parent, ToUtf8(proc.image).c_str(),
                 ToUtf8(proc.command_line).c_str());
    // Scans all windows for each process, so that a window appears below its program. A window
    // whose process is not in the first list is not printed.
    for (const platform::WindowEntry& w : windows) {
      if (w.pid != proc.pid) continue;
      // The # flag puts 0x before a nonzero handle, while zero prints as plain 0: a window without
      // an owner reads "owner 0".
      std::fprintf(out, "  window %#x\t%s\t%s\towner %#x\n", w.hwnd, ToUtf8(w.class_name).c_str(),
                   ToUtf8(w.title).c_str(), w.owner);
    }
  }
  return kExitOk;
}

int RunKill(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {"--exit"}, {}, "kill", kKillHelp, 1, context, &p); rc >= 0) return rc;
  // Both numbers are held in 64 bits, so that the ranges can be checked before they are narrowed
  // to uint32_t. code stays 0 when --exit is not given.
  int64_t pid = 0, code = 0;
  // Accepts 1 to 0x7FFFFFFF. Zero and negative numbers are stopped here, as the later cast would
  // turn -1 into 4294967295.
  if (!ParseSigned(p.positional[0], &pid) || pid <= 0 || pid > 0x7FFFFFFF) {
    return context.Usage("bad process id '" + p.positional[0] + "'", "kill");
  }
  // An exit code may use all 32 bits unsigned: 4294967295 is accepted, -1 and 4294967296 are
  // refused.
  if (const std::string* v = p.Value("--exit"); v && (!ParseSigned(*v, &code) || code < 0 || code > 0xFFFFFFFFLL)) {
    return context.Usage("bad exit code '" + *v + "'", "kill");
  }
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  // Owns the handle once Open() succeeds and releases it on each return below, also when
  // Terminate() fails.
  std::unique_ptr<platform::ProcessHandle> process;
  if (ErrorCode e = device->processes().Open(static_cast<uint32_t>(pid), &process)) {
    return context.Fail("kill " + p.positional[0], e);
  }
  if (ErrorCode e = process->Terminate(static_cast<uint32_t>(code))) return context.Fail("kill " + p.positional[0], e);
  return kExitOk;
}

}  // namespace

extern const Command kResetCommand = {"reset", "soft-resets the device (programs end, Startup shortcuts run)",
                                      kResetHelp, RunReset};
extern const Command kPsCommand = {"ps", "lists the device's programs, windows and services", kPsHelp, RunPs};
extern const Command kKillCommand = {"kill", "terminates one of the device's programs", kKillHelp, RunKill};

}  // namespace talvo::devtool
