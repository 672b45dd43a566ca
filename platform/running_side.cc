#include "platform/running_side.h"

namespace talvo::platform {

ProcessTable& Device::processes() { return running_->processes; }
NotificationService& Device::notifications() { return running_->notifications; }

}  // namespace talvo::platform
