#pragma once
// The services of the device's running side, held by the Device and opened on first
// use, so that a program that only reads files never creates the run-time databases.
// Internal to the platform: callers use the Device's accessors.

#include <memory>
#include <mutex>

#include "platform/device.h"
#include "platform/notify/notification_service.h"
#include "platform/process/process_table.h"

namespace talvo::platform {

struct Device::RunningSide {
  explicit RunningSide(Device& device) : processes(device), notifications(device) {}
  ProcessTable processes;
  NotificationService notifications;
};

}  // namespace talvo::platform
