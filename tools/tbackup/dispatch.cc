/*
 * Turns a command line into one call of a command's run function. RunCommandLine moves the global
 * options into the context, follows the next words through the command table and its subcommands,
 * parses what remains against the options of the command it reached, and checks the number of
 * arguments. The device is opened last, so help, the version and usage errors do not need one.
 * Mistakes in the line go through ctx.Usage, which names the command once ctx.command is set.
 */
#include "tools/tbackup/dispatch.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/device.h"
#include "tools/common/version.h"
#include "tools/tbackup/backup_command.h"
#include "tools/tbackup/device_command.h"
#include "tools/tbackup/ftp_command.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/project_commands.h"
#include "tools/tbackup/regdiff_command.h"
#include "tools/tbackup/restore_commands.h"
#include "tools/tbackup/schedule_commands.h"
#include "tools/tbackup/selection_commands.h"
#include "tools/tbackup/set_commands.h"
#include "tools/tbackup/verify_commands.h"

namespace talvo::cli {
namespace {

// This is a printf format whose one %s takes the default device folder, so any other percent sign
// added here must be doubled.
constexpr char kGlobalOptionsHelp[] =
    "Global options (anywhere on the line):\n"
    "  --device DIR   the device (default: $TALVO_DEVICE, else %s)\n"
    "  --json         print exactly one JSON document on stdout, also for errors; progress\n"
    "                 and notes as JSON lines on stderr\n"
    "  -q, --quiet    print only errors (and the requested listing)\n"
    "  -v, --verbose  tell every step, and every item a backup stores\n"
    "  --no-progress  no progress on stderr\n"
    "  -h, --help     help; 'tbackup COMMAND --help' for a command's own\n"
    "  --version      the version\n";

struct GlobalOptions {
  std::string device;
  bool help = false;
  bool version = false;
};

// Takes the global options out of `args`, wherever they stand before "--".
bool ExtractGlobals(std::vector<std::string>* args, CommandContext& ctx, GlobalOptions* globals) {
  // Words that are not global options keep their order: {"--json", "sets", "--device=/d", "x"}
  // leaves {"sets", "x"}. On a false return `args` is unchanged, but flags read so far are already
  // set, so a --json before a bad --device still gets its error as JSON.
  std::vector<std::string> rest;
  for (size_t i = 0; i < args->size(); ++i) {
    const std::string& a = (*args)[i];
    if (a == "--") {
      // The "--" is kept along with all that follows, so the command's own parsing still sees
      // where the options end.
      rest.insert(rest.end(), args->begin() + static_cast<std::ptrdiff_t>(i), args->end());
      break;
    }
    if (a == "--json") {
      ctx.json = true;
    } else if (a == "-q" || a == "--quiet") {
      ctx.quiet = true;
    } else if (a == "-v" || a == "--verbose") {
      ctx.verbose = true;
    } else if (a == "--no-progress") {
      ctx.show_progress = false;
    } else if (a == "--version") {
      globals->version = true;
    } else if (a == "-h" || a == "--help") {
      globals->help = true;
    } else if (a == "--device" || a.rfind("--device=", 0) == 0) {
      if (a == "--device") {
        if (i + 1 >= args->size()) return false;
        // The next word is taken whatever it looks like: in "--device --json" the folder is
        // "--json" and JSON mode stays off.
        globals->device = (*args)[++i];
      } else {
        // 9 is the length of "--device=".
        globals->device = a.substr(9);
      }
      // An empty folder must not get through, because the device opener reads an empty string as
      // "no --device given".
      if (globals->device.empty()) return false;
    } else {
      rest.push_back(a);
    }
  }
  *args = std::move(rest);
  return true;
}

// Matches whole names only, with no abbreviations. The caller decides what null means: an error
// for the first word, the end of the descent for a subcommand.
const Command* Find(std::span<const Command* const> commands, const std::string& name) {
  for (const Command* c : commands) {
    if (name == c->name) return c;
  }
  return nullptr;
}

// Four blanks take the place of a two-character short name with its comma and blank, so that the
// long names line up in the help.
std::string OptionLabel(const OptionSpec& o) {
  std::string label(o.short_name.empty() ? "    " : "");
  if (!o.short_name.empty()) {
    label.append(o.short_name);
    label.append(", ");
  }
  label.append(o.name);
  if (o.takes == OptionSpec::Takes::kValue) {
    label.push_back(' ');
    label.append(o.value_name);
  } else if (o.takes == OptionSpec::Takes::kOptionalValue) {
    label.append(" [");
    label.append(o.value_name);
    label.push_back(']');
  }
  return label;
}

void PrintOverview(FILE* out) {
  std::fprintf(out,
               "usage: tbackup [GLOBAL OPTIONS] COMMAND [ARGS...]\n\n"
               "Backs up and restores an emulated handheld device.\n\n"
               "Commands:\n");
  for (const Command* c : AllCommands()) std::fprintf(out, "  %-10s %s\n", c->name, c->summary);
  std::fprintf(out,
               "\nA project is named by its name, its folder or its number in 'tbackup projects'\n"
               "(--project; default: the current one, 'tbackup project use' sets it). A backup set\n"
               "is named by its name, its pinned name (\"=...\"), 'latest', or a beginning that\n"
               "only one set has.\n\n");
  std::fprintf(out, kGlobalOptionsHelp, platform::Device::DefaultRoot().c_str());
  std::fprintf(out, "\n%s", kExitCodesHelp);
}

void PrintHelp(FILE* out, const std::string& full_name, const Command& c) {
  // Synopsis and description may be empty but not null, since their first character is read to
  // decide whether they are printed.
  std::fprintf(out, "usage: tbackup %s%s%s\n", full_name.c_str(), *c.synopsis ? " " : "", c.synopsis);
  for (const Command* sub : c.subcommands) {
    std::fprintf(out, "       tbackup %s %s%s%s\n", full_name.c_str(), sub->name, *sub->synopsis ? " " : "",
                 sub->synopsis);
  }
  std::fprintf(out, "\n%s\n", c.summary);
  if (*c.description) std::fprintf(out, "\n%s", c.description);
  if (!c.subcommands.empty()) {
    std::fprintf(out, "\nSubcommands ('tbackup %s SUBCOMMAND --help' for more):\n", full_name.c_str());
    for (const Command* sub : c.subcommands) std::fprintf(out, "  %-8s %s\n", sub->name, sub->summary);
  }
  if (!c.options.empty()) {
    std::fprintf(out, "\nOptions:\n");
    // The labels are built twice: once to find the widest, once to print them padded to that
    // width.
    size_t width = 0;
    for (const OptionSpec& o : c.options) width = std::max(width, OptionLabel(o).size());
    for (const OptionSpec& o : c.options) {
      // The help text is printed with an explicit length, so it need not end in a zero byte.
      std::fprintf(out, "  %-*s  %.*s\n", static_cast<int>(width), OptionLabel(o).c_str(),
                   static_cast<int>(o.help.size()), o.help.data());
    }
  }
  std::fprintf(out, "\nGlobal options: --device DIR, --json, -q, -v, --no-progress (see 'tbackup --help').\n%s",
               kExitCodesHelp);
}

int PrintVersion(CommandContext& ctx) {
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("program");
    j.String("tbackup");
    j.Key("version");
    j.String(tools::VersionNumber());
    j.EndObject();
    j.Finish();
  } else {
    std::fprintf(ctx.out, "%s\n", tools::VersionLine("tbackup").c_str());
  }
  return kExitOk;
}

}  // namespace

std::span<const Command* const> AllCommands() {
  // The array is static because the returned span only points at it.
  static const Command* const commands[] = {
      &BackupCommand(),  &RestoreCommand(), &LsCommand(), &ExportCommand(), &SetsCommand(),  &ProjectsCommand(), &ProjectCommand(), &SelectCommand(),
      &ItemsCommand(),   &LogCommand(),   &PinCommand(),      &UnpinCommand(),   &DeviceCommand(),
      &FtpCommand(),     &VerifyCommand(),  &DiffCommand(),   &CompareCommand(), &CheckCommand(),  &RmCommand(),
      &RegdiffCommand(),
      &ScheduleCommand(), &NextCommand(),
  };
  return commands;
}

int RunCommandLine(const std::vector<std::string>& arguments, CommandContext& ctx, const DeviceOpener& open_device) {
  std::vector<std::string> args = arguments;
  GlobalOptions globals;
  if (!ExtractGlobals(&args, ctx, &globals)) return ctx.Usage("--device needs a folder");
  if (globals.version) return PrintVersion(ctx);
  // A leading "help" acts as --help for the words after it: "help sets" gives the same as "sets
  // --help", and "help" alone prints the overview.
  if (!args.empty() && args[0] == "help") {
    args.erase(args.begin());
    globals.help = true;
  }
  if (args.empty()) {
    if (globals.help) {
      PrintOverview(ctx.out);
      return kExitOk;
    }
    // The overview is plain text, so JSON mode reports the missing command as an error document
    // instead; the exit code is the same.
    if (ctx.json) return ctx.Usage("a command is needed");
    PrintOverview(ctx.err);
    return kExitUsage;
  }
  // A lone "-" gets past this test and is refused below as an unknown command.
  if (args[0].size() > 1 && args[0][0] == '-') return ctx.Usage("unknown option '" + args[0] + "' before the command");
  const Command* command = Find(AllCommands(), args[0]);
  if (command == nullptr) return ctx.Usage("unknown command '" + args[0] + "'");
  std::string full_name = command->name;
  args.erase(args.begin());
  // Goes down while the next word names a subcommand. "project use x" ends with full_name "project
  // use" and "x" left in `args`; a word that matches nothing stays there too, as an argument or
  // for the error messages below.
  while (!command->subcommands.empty() && !args.empty()) {
    const Command* sub = Find(command->subcommands, args[0]);
    if (sub == nullptr) break;
    command = sub;
    full_name += " " + args[0];
    args.erase(args.begin());
  }
  // Set before the remaining checks, so that their usage messages point to this command's own
  // help.
  ctx.command = full_name;
  if (globals.help) {
    PrintHelp(ctx.out, full_name, *command);
    return kExitOk;
  }
  // A command without a run function only groups subcommands, so arriving here means that none was
  // named or the name is unknown.
  if (command->run == nullptr) {
    if (args.empty()) return ctx.Usage("a subcommand is needed");
    return ctx.Usage("unknown subcommand '" + args[0] + "'");
  }
  CommandArgs parsed;
  std::string error;
  if (!tools::ParseArgs(args, command->options, &parsed, &error)) return ctx.Usage(error);
  if (parsed.help) {
    PrintHelp(ctx.out, full_name, *command);
    return kExitOk;
  }
  if (parsed.positional.size() > command->max_args) {
    // The index max_args is the first argument too many: with max_args 1 and the arguments "a" and
    // "b", `extra` is "b".
    const std::string& extra = parsed.positional[command->max_args];
    // Where a command has subcommands and takes no arguments itself, the extra word can only have
    // been meant as a subcommand.
    if (!command->subcommands.empty() && command->max_args == 0) {
      return ctx.Usage("unknown subcommand '" + extra + "'");
    }
    return ctx.Usage("unexpected argument '" + extra + "'");
  }
  if (parsed.positional.size() < command->min_args) {
    return ctx.Usage(std::string("missing argument: tbackup ") + full_name + " " + command->synopsis);
  }
  // An empty std::function tests false, which skips the opening. A nonzero result becomes the exit
  // code, and the command does not run.
  if (open_device) {
    if (const int rc = open_device(globals.device, ctx)) return rc;
  }
  return command->run(parsed, ctx);
}

}  // namespace talvo::cli
