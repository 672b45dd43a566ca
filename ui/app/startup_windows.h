#pragma once
// The program's windows as start-up needs them: the Qt application (made when the first
// window is needed, so that the modes that quit at once need no display), the language
// module's resources, the custom controls, the countdown, the main frame with its event
// loop, and the start-up's message boxes.
//
// Threading: the program's first thread.

#include <QApplication>

#include <memory>

#include "platform/process/process_client.h"
#include "schedule/startup.h"

namespace talvo::ui {

class DeviceWindowLink;
class MainFrame;

class QtStartupWindows final : public StartupWindows {
 public:
  // `client` (may be null) makes the main frame a window of the device's process table.
  QtStartupWindows(int& argc, char** argv, platform::ProcessClient* client);
  ~QtStartupWindows() override;

  void UseLanguageModule(const LanguageModule& module) override;
  void FreeLanguageModule() override;
  std::u16string ResourceString(uint32_t id) override;
  void RegisterControls() override;
  void UnregisterControls() override;
  bool DecideCountdown(StartRequest* request) override;
  ErrorCode RunMainWindow(const StartRequest& request, void (*on_created)()) override;
  void DestroyMainWindow() override;
  void ShowErrorBox(std::u16string_view text) override;
  void ShowCrashBox(std::u16string_view exception_name) override;

 private:
  void EnsureApplication();

  int& argc_;
  char** argv_;
  platform::ProcessClient* client_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<MainFrame> frame_;
  std::unique_ptr<DeviceWindowLink> link_;
};

}  // namespace talvo::ui
