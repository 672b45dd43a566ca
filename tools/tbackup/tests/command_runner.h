#pragma once
// Runs one tbackup command line in-process, as the front end would, on the current device
// (the test's), with its output captured and without a terminal.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/tbackup/command.h"
#include "tools/tbackup/dispatch.h"

namespace talvo::cli {

struct CommandResult {
  int rc = -1;
  std::string out;
  std::string err;
};

inline std::string ReadAndClose(FILE* f) {
  std::string text;
  std::fflush(f);
  std::rewind(f);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

// `tbackup COMMAND ARGS... [--json]`; stdout and stderr kept apart unless `merged`.
inline CommandResult RunCommand(const Command& command, const std::vector<std::string>& args,
                                bool json = false, bool merged = false) {
  std::vector<std::string> line{command.name};
  line.insert(line.end(), args.begin(), args.end());
  if (json) line.push_back("--json");
  CommandContext ctx;
  ctx.interactive = false;
  ctx.out = std::tmpfile();
  ctx.err = merged ? ctx.out : std::tmpfile();
  CommandResult r;
  r.rc = RunCommandLine(line, ctx, nullptr);
  r.out = ReadAndClose(ctx.out);
  if (!merged) r.err = ReadAndClose(ctx.err);
  return r;
}

}  // namespace talvo::cli
