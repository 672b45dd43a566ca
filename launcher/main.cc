// TBScheduler: started by an alarm or a start-up shortcut with the main program's path
// and its one argument; waits for the program file and starts it.
//
//   TBScheduler "PROGRAM" ARGUMENT

#include <cstdlib>
#include <memory>
#include <string>

#include "base/text.h"
#include "launcher/command_line_split.h"
#include "launcher/failure_bubble.h"
#include "launcher/launcher_main.h"
#include "platform/device.h"
#include "platform/notify/notification_service.h"
#include "platform/process/process_client.h"

namespace {

using namespace talvo;

// The bubbles go to the device's notification service, which shows them at their time.
class ServiceBubbles final : public launcher::BubbleSink {
 public:
  explicit ServiceBubbles(platform::Device& device) : device_(device) {}
  void Register(FileTime local_start, std::u16string_view title, std::u16string_view text) override {
    uint32_t handle = 0;
    (void)device_.notifications().Register(platform::TimeTrigger(local_start),
                                           platform::BubbleAction(std::u16string(title), std::u16string(text)),
                                           &handle);  // not checked: nothing else could tell the user
  }

 private:
  platform::Device& device_;
};

std::u16string ModulePath() {
  const char* image = std::getenv("TALVO_PROCESS_IMAGE");
  return image != nullptr && *image != '\0' ? FromUtf8(image) : u"\\TBScheduler.exe";
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<platform::Device> device;
  if (platform::Device::Open(platform::Device::DefaultRoot(), &device) != err::kOk) return 0;
  platform::SetCurrentDevice(device.get());
  ServiceBubbles bubbles(*device);
  const std::u16string command_line = platform::ProcessClient::CommandLine(argc, argv);
  (void)launcher::LauncherMain(*device, launcher::SplitCommandLine(ModulePath(), command_line), bubbles);
  platform::SetCurrentDevice(nullptr);
  return 0;
}
