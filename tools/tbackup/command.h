#pragma once
// One tbackup subcommand: `tbackup [--device DIR] [--json] NAME ARGS...`. The front end
// opens the device, makes it current and calls the command's Run with the arguments after
// its name. Exit codes: 0 success, 1 failure, 2 usage, 3 some items failed.

#include <cstdio>
#include <string>
#include <vector>

namespace talvo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPartial = 3;

struct CommandContext {
  bool json = false;        // --json: one JSON document on stdout
  bool interactive = true;  // stdin is a terminal
  FILE* out = stdout;
  FILE* err = stderr;
};

struct Command {
  const char* name;     // "ftp", "backup", ...
  const char* summary;  // one line for --help
  int (*run)(const std::vector<std::string>& args, CommandContext& context);
};

}  // namespace talvo::cli
