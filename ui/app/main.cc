// TalvoBackup: the program the user of the device runs.
//
//   TalvoBackup [--device DIR] [--screen 240x320|480x640] [COMMAND LINE]
//
// The command line is what the device hands the program: empty for an interactive start,
// "install", "reschedule", "turnoff", "RestorePIN...", or the scheduled time of a
// scheduled backup. The device is --device, else $TALVO_DEVICE, else the default device,
// which is created with sample content on first use. The screen size is --screen, else
// the device's configuration.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/text.h"
#include "core/error_text.h"
#include "platform/device.h"
#include "platform/process/process_client.h"
#include "sample/sample_device.h"
#include "device/device_reset.h"
#include "device/program_location.h"
#include "schedule/command_line.h"
#include "schedule/startup.h"
#include "ui/app/startup_windows.h"
#include "ui/framework/screen_metrics.h"

namespace {

using namespace talvo;

ErrorCode OpenDevice(const std::string& explicit_root, std::unique_ptr<platform::Device>* device) {
  const char* env = std::getenv("TALVO_DEVICE");
  const bool is_default = explicit_root.empty() && (env == nullptr || *env == '\0');
  const std::string root = explicit_root.empty() ? platform::Device::DefaultRoot() : explicit_root;
  if (platform::Device::Exists(root)) return platform::Device::Open(root, device);
  if (!is_default) {
    std::fprintf(stderr, "TalvoBackup: no device at %s (create one with: talvo-device create %s)\n", root.c_str(),
                 root.c_str());
    return err::kFileNotFound;
  }
  std::fprintf(stderr, "TalvoBackup: creating the default device at %s with sample content\n", root.c_str());
  return sample::CreateSampleDevice(root, device);
}

// The device path of the program file: as the device's shell started it, else where the
// installation put it.
std::u16string ProgramPath(const platform::ProcessClient* client) {
  if (client != nullptr && EndsWithNoCase(client->module_path(), u".exe")) return client->module_path();
  return InstalledProgramPath(*platform::CurrentDevice());
}

}  // namespace

int main(int argc, char** argv) {
  std::string device_root;
  std::string screen;
  int first = 1;
  while (first < argc) {
    const std::string a = argv[first];
    if (a == "--device" && first + 1 < argc) {
      device_root = argv[first + 1];
      first += 2;
    } else if (a.rfind("--device=", 0) == 0) {
      device_root = a.substr(9);
      ++first;
    } else if (a == "--screen" && first + 1 < argc) {
      screen = argv[first + 1];
      first += 2;
    } else if (a.rfind("--screen=", 0) == 0) {
      screen = a.substr(9);
      ++first;
    } else {
      break;
    }
  }
  const std::u16string command_line = JoinArguments(argc, argv, first);

  std::unique_ptr<platform::Device> device;
  if (const ErrorCode e = OpenDevice(device_root, &device)) {
    std::fprintf(stderr, "TalvoBackup: cannot open the device: %s\n", ToUtf8(ErrorText(e)).c_str());
    return 1;
  }
  platform::SetCurrentDevice(device.get());
  QSize size = ui::ParseScreenSize(QString::fromStdString(screen));
  if (size.isEmpty()) size = ui::ConfiguredScreenSize(*device);
  ui::SetScreenSize(size);

  // The program joins the device's process table, so that its window can be found.
  std::unique_ptr<platform::ProcessClient> client;
  if (const ErrorCode e = platform::ProcessClient::Attach(*device, &client)) {
    std::fprintf(stderr, "TalvoBackup: not in the device's process table: %s\n", ToUtf8(ErrorText(e)).c_str());
  }
  int qt_argc = 1;
  int rc = 0;
  {
    ui::QtStartupWindows windows(qt_argc, argv, client.get());
    rc = RunProgram(command_line, ProgramPath(client.get()), &windows);
  }
  client.reset();
  // A turn-off still waiting for its five seconds ends with the program: its timer must
  // not outlive the device.
  CancelPendingTurnOff();
  platform::SetCurrentDevice(nullptr);
  return rc;
}
