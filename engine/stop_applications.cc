/*
 * Connects the operation's progress display to the device-level StopApps through a small adapter
 * that forwards percentages one way and the cancel request the other.
 */
#include "engine/stop_applications.h"

#include "device/program_location.h"
#include "device/stop_applications.h"
#include "engine/progress_display.h"
#include "platform/device.h"

namespace talvo {
namespace {

class DisplayProgress final : public StopAppsProgress {
 public:
  explicit DisplayProgress(ProgressDisplay* display) : display_(display) {}
  void SetPhasePercent(int percent) override {
    if (display_ != nullptr) display_->SetPhasePercent(percent);
  }
  // Without a display there is no source of a cancel request, so the work is never told to stop.
  ErrorCode CancelRequest() override { return display_ != nullptr ? display_->CancelRequest() : err::kOk; }

 private:
  ProgressDisplay* display_;
};

}  // namespace

ErrorCode StopApps(ProgressDisplay* progress) {
  platform::Device& device = *platform::CurrentDevice();
  DisplayProgress adapter(progress);
  return StopApps(device, &adapter, RunningProgramPath(device));
}

}  // namespace talvo
