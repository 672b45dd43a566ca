#include "platform/running_side.h"

namespace talvo::platform {

ProcessTable& Device::processes() { return running_->processes; }
NotificationService& Device::notifications() { return running_->notifications; }
PowerService& Device::power() { return running_->power; }
SimCard& Device::sim() { return running_->sim; }
ServiceManager& Device::services() { return running_->services; }
ShellService& Device::shell() { return running_->shell; }
SoundService& Device::sounds() { return running_->sounds; }

void Device::ResetIdleTimer() {
  const uint32_t now = clock_->TickCount();
  last_idle_reset_.store(now);
  // Other processes learn of it through the state database, at most once a second so
  // that a busy operation does not write it with every progress step.
  const uint32_t published = idle_reset_published_.load();
  if (published != 0 && now - published < 1000) return;
  idle_reset_published_.store(now == 0 ? 1 : now);
  (void)running_->power.NoteIdleReset(now);  // the in-process value still holds
}

}  // namespace talvo::platform
