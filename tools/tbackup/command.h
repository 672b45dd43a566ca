#pragma once
// One tbackup command and what every command works with. The conventions all commands
// keep are made here and in the few files next to it, never in a command:
//
//   command line   `tbackup [GLOBAL OPTIONS] COMMAND [SUBCOMMAND] [OPTIONS] [ARGS]`; the
//                  global options (--device, --json, -q, -v, --no-progress, --help,
//                  --version) may stand anywhere on the line (dispatch.cc). A command
//                  declares its own options as OptionSpecs; the shared ones below keep one
//                  spelling and one help line everywhere.
//   names          a project by name, folder or index (project_ref.h), a set by name,
//                  pinned name, "latest" or a unique prefix (set_ref.h).
//   passwords      --password-file FILE, $TALVO_PASSWORD, the terminal (password_source.h).
//   output         results on stdout, as text or with --json as exactly one JSON document
//                  (json_writer.h: snake_case names, sizes in bytes, times ISO 8601 with the
//                  device's offset, kinds and states as lowercase words); progress and
//                  messages on stderr (progress_output.h), as JSON lines with --json.
//   errors         CommandContext::Fail and Usage: one line that names the wrong argument,
//                  in words with the device's error name in parentheses, and how to get
//                  help; with --json the error document {"error": {...}} on stdout.
//   exit codes     exit_codes.h.
//
// Adding a command: write `const Command& XCommand()` in a source file of its own (a
// static Command with name, summary, synopsis, description, options and run), add it to
// the table in dispatch.cc, and test it in-process (tests/command_runner.h) and as a
// process (tests/cli_conventions_test.cc checks its --json documents). A group of
// subcommands ("sets rm") is a Command whose `subcommands` lists them; its own run, if
// any, is what the group does without a subcommand.

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "tools/common/arguments.h"
#include "tools/tbackup/exit_codes.h"

namespace talvo::cli {

class TerminalLine;

using OptionSpec = tools::OptionSpec;
using CommandArgs = tools::ParsedArgs;

// Options that several commands take.
inline constexpr OptionSpec kProjectOption{
    "--project", "-p", OptionSpec::Takes::kValue, "PROJECT",
    "the project: its name, its folder, or its number in 'tbackup projects' (default: the current project)"};
inline constexpr OptionSpec kPasswordFileOption{
    "--password-file", "", OptionSpec::Takes::kValue, "FILE",
    "the password is the first line of FILE (- reads stdin); else $TALVO_PASSWORD, else the terminal asks"};
inline constexpr OptionSpec kYesOption{"--yes", "-y", OptionSpec::Takes::kNothing, "",
                                       "answer Yes to questions (a script has nobody to ask)"};

// What a command works with: the global options, the streams, and the reports every
// command gives in the same form.
//
// Threading: the main thread.
struct CommandContext {
  bool json = false;           // --json: exactly one JSON document on stdout
  bool quiet = false;          // -q: no progress, no notes, no summary; errors only
  bool verbose = false;        // -v: notes of every step, every item of a backup
  bool show_progress = true;   // --no-progress clears it
  bool interactive = true;     // stdin is a terminal: questions and passwords may be asked
  FILE* out = stdout;
  FILE* err = stderr;
  std::string command;         // "backup", "sets rm": names the command in messages
  TerminalLine* line = nullptr;  // while a progress line is drawn: notes clear it first

  // Reports a failure: "tbackup: WHAT: WORDS (ERROR_NAME)" on stderr, or the error document
  // with --json; returns the exit code that `code` maps to (ExitCodeFor).
  int Fail(ErrorCode code, std::string_view what);
  // The same with a given exit code.
  int Fail(int exit_code, ErrorCode code, std::string_view what);
  // A failure told in a whole sentence of its own ("tbackup: MESSAGE"); `code` goes into
  // the error document.
  int FailMessage(int exit_code, ErrorCode code, std::string_view message);
  // A wrong command line: "tbackup COMMAND: PROBLEM" and "Try 'tbackup COMMAND --help'.";
  // returns kExitUsage.
  int Usage(std::string_view problem);

  // A line for the user on stderr (not with -q): what the program does or waits for.
  // With --json it is a JSON line {"type": "note", "message": ...}.
  void Note(std::string_view message);
  // A note only with -v.
  void Detail(std::string_view message);
};

struct Command {
  const char* name;         // "backup", or "rm" inside its group
  const char* summary;      // one line for the overview
  const char* synopsis;     // what follows the name in the usage line: "[--update [SET]]"
  const char* description;  // the paragraphs of --help (may be empty)
  std::vector<OptionSpec> options;
  // The positional arguments the command takes; kAnyCount for no upper limit.
  size_t min_args = 0;
  size_t max_args = 0;
  // Runs the command on the current device; the exit code. Null for a group that needs
  // a subcommand.
  int (*run)(const CommandArgs& args, CommandContext& ctx) = nullptr;
  std::vector<const Command*> subcommands = {};
};

inline constexpr size_t kAnyCount = static_cast<size_t>(-1);

// The value of an option, "" when it was not given.
inline std::string OptionValue(const CommandArgs& args, std::string_view name) {
  const std::string* value = args.Value(name);
  return value != nullptr ? *value : std::string();
}

}  // namespace talvo::cli
