#pragma once
// The front end's one entry: the table of commands, the global options, the overview and
// each command's help, and running the command a command line names.
//
//   tbackup [--device DIR] [--json] [-q|-v] [--no-progress] COMMAND [SUBCOMMAND] [ARGS...]
//
// The global options may stand anywhere on the line (before "--").
//
// Threading: the main thread.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tools/tbackup/command.h"

namespace talvo::cli {

// Every command, in the order the overview shows them.
std::span<const Command* const> AllCommands();

// Opens the device that --device (empty: $TALVO_DEVICE or the default) names and makes it
// current; 0 or the exit code, the failure reported through the context.
using DeviceOpener = std::function<int(const std::string& device_root, CommandContext& ctx)>;

// Runs the command line `args` (without the program's name). `ctx` comes with its
// streams and `interactive`; the global options fill the rest. `open_device` is called
// once the command is known and its arguments are right (null: the current device is
// used as it is, as the tests do).
int RunCommandLine(const std::vector<std::string>& args, CommandContext& ctx, const DeviceOpener& open_device);

}  // namespace talvo::cli
