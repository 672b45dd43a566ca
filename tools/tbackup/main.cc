// tbackup: the command-line front end of Talvo Backup, for scripts and terminals.
//
//   tbackup [--device DIR] [--json] COMMAND [ARGS...]
//
// The device is --device, else $TALVO_DEVICE, else the default device, which is created
// with sample content on first use so that a new user has something real to back up.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/card_list.h"
#include "core/error_text.h"
#include "core/options.h"
#include "core/random.h"
#include "platform/device.h"
#include "sample/sample_device.h"
#include "tools/tbackup/backup_command.h"
#include "tools/tbackup/command.h"
#include "tools/tbackup/crash_test_hook.h"
#include "tools/tbackup/device_command.h"
#include "tools/tbackup/ftp_command.h"
#include "tools/tbackup/project_commands.h"
#include "tools/tbackup/selection_commands.h"

namespace talvo::cli {
namespace {

std::vector<const Command*> AllCommands() {
  return {&BackupCommand(), &LogCommand(),    &DeviceCommand(), &ProjectsCommand(), &ProjectCommand(),
          &SetsCommand(),   &PinCommand(),    &UnpinCommand(),  &SelectCommand(),   &ItemsCommand(),
          &FtpCommand()};
}

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: tbackup [--device DIR] [--json] COMMAND [ARGS...]\n\n"
               "Backs up and restores an emulated handheld device.\n\n"
               "Options:\n"
               "  --device DIR  the device root (default: $TALVO_DEVICE, else %s)\n"
               "  --json        print results as JSON\n"
               "  --help        this text; COMMAND --help for a command's own\n\n"
               "Commands:\n",
               platform::Device::DefaultRoot().c_str());
  for (const Command* c : AllCommands()) std::fprintf(out, "  %-10s %s\n", c->name, c->summary);
  std::fprintf(out, "\nExit codes: 0 success, 1 failure, 2 usage, 3 some items failed.\n");
}

// Opens the device; the default one is created with sample content when it is missing.
ErrorCode OpenDevice(const std::string& explicit_root, std::unique_ptr<platform::Device>* device,
                     FILE* err) {
  const char* env = std::getenv("TALVO_DEVICE");
  const bool is_default = explicit_root.empty() && (env == nullptr || *env == '\0');
  const std::string root = explicit_root.empty() ? platform::Device::DefaultRoot() : explicit_root;
  if (platform::Device::Exists(root)) return platform::Device::Open(root, device);
  if (!is_default) {
    std::fprintf(err, "tbackup: no device at %s (create one with: talvo-device create %s)\n", root.c_str(),
                 root.c_str());
    return err::kFileNotFound;
  }
  std::fprintf(err, "tbackup: creating the default device at %s with sample content\n", root.c_str());
  return sample::CreateSampleDevice(root, device);
}

int Main(int argc, char** argv) {
  CommandContext ctx;
  ctx.interactive = isatty(STDIN_FILENO) != 0;
  std::string device_root;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--device" && i + 1 < argc) {
      device_root = argv[++i];
    } else if (a.rfind("--device=", 0) == 0) {
      device_root = a.substr(9);
    } else if (a == "--json") {
      ctx.json = true;
    } else if (a == "--help" || a == "-h") {
      PrintUsage(stdout);
      return kExitOk;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "tbackup: unknown option %s\n", a.c_str());
      PrintUsage(stderr);
      return kExitUsage;
    } else {
      break;
    }
  }
  if (i >= argc) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const std::string name = argv[i++];
  const Command* command = nullptr;
  for (const Command* c : AllCommands()) {
    if (name == c->name) command = c;
  }
  if (command == nullptr) {
    std::fprintf(stderr, "tbackup: unknown command %s\n", name.c_str());
    PrintUsage(stderr);
    return kExitUsage;
  }
  std::vector<std::string> args(argv + i, argv + argc);

  std::unique_ptr<platform::Device> device;
  if (ErrorCode e = OpenDevice(device_root, &device, stderr)) {
    std::fprintf(stderr, "tbackup: cannot open the device: %s\n", ToUtf8(ErrorText(e)).c_str());
    return kExitFailure;
  }
  platform::SetCurrentDevice(device.get());
  LoadOptions(&GlobalOptions());
  SeedRandom(device->clock().TickCount());
  RefreshCardList();
  InstallCrashTestHookFromEnvironment();
  const int rc = command->run(args, ctx);
  std::fflush(ctx.out);
  platform::SetCurrentDevice(nullptr);
  return rc;
}

}  // namespace
}  // namespace talvo::cli

int main(int argc, char** argv) { return talvo::cli::Main(argc, argv); }
