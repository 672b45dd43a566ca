#pragma once
// The services of the device's running side, held by the Device and opened on first
// use, so that a program that only reads files never creates the run-time databases.
// Internal to the platform: callers use the Device's accessors.

#include <memory>
#include <mutex>

#include "platform/device.h"
#include "platform/notify/notification_service.h"
#include "platform/power/power_service.h"
#include "platform/power/sim_card.h"
#include "platform/power/state_db.h"
#include "platform/process/process_table.h"
#include "platform/services/service_manager.h"
#include "platform/shell/shell_service.h"
#include "platform/sound/sound_service.h"

namespace talvo::platform {

struct Device::RunningSide {
  explicit RunningSide(Device& device)
      : processes(device),
        state(device.StatePath("state.db")),
        power(device, state),
        sim(state),
        services(device, state),
        shell(device, state),
        sounds(device, state),
        notifications(device) {}
  ProcessTable processes;
  LazyStateDb state;
  PowerService power;
  SimCard sim;
  ServiceManager services;
  ShellService shell;
  SoundService sounds;
  NotificationService notifications;
};

}  // namespace talvo::platform
