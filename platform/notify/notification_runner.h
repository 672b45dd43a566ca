#pragma once
// The runner of the device's notification service (`talvo-device notifyd`): at the
// device clock's time it takes the due entries, starts each entry's program with its
// arguments through the device's shell, records each bubble, and logs what it did.
//
// Threading: one runner per device at a time is the intended use; two would not act on
// one entry twice (entries are taken in a transaction).

#include <atomic>
#include <vector>

#include "base/error_code.h"
#include "platform/notify/notification_service.h"

namespace talvo::platform {

class Device;

// Acts on every entry due at the device clock's local now; what it did goes to the
// service's fired log and bubbles and, when given, to `fired`. A program that cannot be
// started is recorded with its error and does not stop the others.
[[nodiscard]] ErrorCode RunDueNotifications(Device& device, std::vector<FiredNotification>* fired = nullptr);

// Runs due entries until `stop` is set, sleeping on the device clock between passes (at
// most `poll_ms`, less when an entry falls due sooner). Returns the error that ended it.
[[nodiscard]] ErrorCode RunNotificationLoop(Device& device, const std::atomic<bool>& stop, uint32_t poll_ms = 1000);

}  // namespace talvo::platform
