// talvo-device: creates, configures and inspects the emulated device.
//
//   talvo-device [--device DIR] COMMAND [ARGS...]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/device.h"
#include "tools/common/version.h"
#include "tools/talvo-device/commands.h"
#include "tools/talvo-device/tool_context.h"

namespace talvo::devtool {
namespace {

// The commands, in the order the overview shows them.
const Command* const kCommands[] = {
    &kCreateCommand, &kInfoCommand, &kCardCommand, &kSetCommand, &kRegCommand,
    &kLsCommand,     &kPutCommand,  &kGetCommand,  &kRmCommand,  &kMkdirCommand, &kDbCommand, &kInstallCommand,
    &kNotifydCommand, &kNotifyCommand, &kTodayCommand,
    &kPowerCommand,  &kPhoneCommand, &kSimCommand,   &kResetCommand, &kPsCommand,   &kKillCommand,
};

void PrintOverview(FILE* out) {
  std::fputs(
      "usage: talvo-device [--device DIR] COMMAND [ARGS...]\n"
      "\n"
      "Creates, configures and inspects the emulated device that Talvo Backup works on.\n"
      "The device is the folder DIR, else $TALVO_DEVICE, else the per-user device\n"
      "($XDG_DATA_HOME/talvo-backup/device), which is created with sample content the\n"
      "first time it is needed.\n"
      "\n"
      "Commands:\n",
      out);
  for (const Command* c : kCommands) std::fprintf(out, "  %-8s %s\n", c->name, c->summary);
  std::fputs(
      "\n"
      "'talvo-device COMMAND --help' tells more about a command; --version prints the version.\n"
      "Exit codes: 0 success, 1 failure, 2 wrong usage. Errors name the device's error code.\n",
      out);
}

// Names are compared exactly, letter case included. Returns null for an unknown name, which Main()
// must check before it runs the command.
const Command* FindCommand(const std::string& name) {
  for (const Command* c : kCommands) {
    if (name == c->name) return c;
  }
  return nullptr;
}

// Options of the tool itself count only before the command name. The loop stops at the first word
// that is not an option, and everything after that word goes to the command unread, so "ls --help"
// reaches ls and "--help ls" prints the overview.
int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string root;
  bool root_given = false;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      PrintOverview(stdout);
      return kExitOk;
    }
    if (a == "--version") {
      std::printf("%s\n", tools::VersionLine("talvo-device").c_str());
      return kExitOk;
    }
    // Both "--device DIR" and "--device=DIR" are taken. If the option is repeated, the last folder
    // wins.
    if (a == "--device" || a.rfind("--device=", 0) == 0) {
      if (a == "--device") {
        if (i + 1 >= args.size()) {
          std::fprintf(stderr, "talvo-device: --device needs a folder\n");
          return kExitUsage;
        }
        // The extra step of i consumes the folder, so that the loop does not read it as the
        // command name.
        root = args[++i];
      } else {
        // 9 is the length of "--device=".
        root = a.substr(9);
      }
      if (root.empty()) {
        std::fprintf(stderr, "talvo-device: --device needs a folder\n");
        return kExitUsage;
      }
      root_given = true;
      continue;
    }
    // An empty argument is not an option: it passes this test, ends the loop and is later refused
    // as an unknown command.
    if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "talvo-device: unknown option '%s'\nTry 'talvo-device --help'.\n", a.c_str());
      return kExitUsage;
    }
    break;
  }
  // Without a command the overview goes to stderr with the usage exit code, while an explicit
  // --help prints it to stdout and succeeds.
  if (i >= args.size()) {
    PrintOverview(stderr);
    return kExitUsage;
  }
  if (!root_given) {
    // An empty TALVO_DEVICE counts as unset. The variable decides only root_given here; the path
    // is taken from DefaultRoot() in both cases.
    const char* env = std::getenv("TALVO_DEVICE");
    root_given = env && *env;
    root = platform::Device::DefaultRoot();
  }
  ToolContext context(root, root_given);
  std::string name = args[i];
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  // Turns "help NAME" into "NAME --help", so each command prints its own text: "help reg" runs reg
  // with the single argument --help. Words after NAME are dropped.
  if (name == "help") {
    if (rest.empty()) {
      PrintOverview(stdout);
      return kExitOk;
    }
    name = rest[0];
    rest = {"--help"};
  }
  const Command* command = FindCommand(name);
  // The lookup comes after the rewriting above, so "help" with an unknown name ends here too.
  if (!command) return context.Usage("unknown command '" + name + "'");
  return command->run(rest, context);
}

}  // namespace
}  // namespace talvo::devtool

int main(int argc, char** argv) { return talvo::devtool::Main(argc, argv); }
