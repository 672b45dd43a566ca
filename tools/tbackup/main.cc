// tbackup: the command-line front end of Talvo Backup, for scripts and terminals. The
// commands and their conventions: dispatch.h and command.h.
//
// The device is --device, else $TALVO_DEVICE, else the default device, which is created
// with sample content on first use so that a new user has something real to back up.

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/card_list.h"
#include "core/options.h"
#include "core/random.h"
#include "platform/device.h"
#include "sample/sample_device.h"
#include "tools/tbackup/crash_test_hook.h"
#include "tools/tbackup/dispatch.h"

namespace talvo::cli {
namespace {

// The device of this process: opened once, current until the program ends.
std::unique_ptr<platform::Device> g_device;

int OpenDevice(const std::string& explicit_root, CommandContext& ctx) {
  const char* env = std::getenv("TALVO_DEVICE");
  const bool is_default = explicit_root.empty() && (env == nullptr || *env == '\0');
  const std::string root =
      !explicit_root.empty() ? explicit_root : (is_default ? platform::Device::DefaultRoot() : std::string(env));
  ErrorCode e = err::kOk;
  if (platform::Device::Exists(root)) {
    e = platform::Device::Open(root, &g_device);
  } else if (!is_default) {
    return ctx.FailMessage(kExitNotFound, err::kPathNotFound,
                           "--device " + root + ": there is no device (ERROR_PATH_NOT_FOUND); 'talvo-device create " +
                               root + "' makes one");
  } else {
    ctx.Note("creating the default device at " + root + " with sample content");
    e = sample::CreateSampleDevice(root, &g_device);
  }
  if (e != err::kOk) return ctx.Fail(e, "cannot open the device at " + root);
  platform::SetCurrentDevice(g_device.get());
  LoadOptions(&GlobalOptions());
  SeedRandom(g_device->clock().TickCount());
  RefreshCardList();
  InstallCrashTestHookFromEnvironment();
  return kExitOk;
}

int Main(int argc, char** argv) {
  CommandContext ctx;
  ctx.interactive = isatty(STDIN_FILENO) != 0;
  const int rc = RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), ctx, &OpenDevice);
  std::fflush(ctx.out);
  platform::SetCurrentDevice(nullptr);
  g_device.reset();
  return rc;
}

}  // namespace
}  // namespace talvo::cli

int main(int argc, char** argv) { return talvo::cli::Main(argc, argv); }
