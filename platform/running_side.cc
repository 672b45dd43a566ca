#include "platform/running_side.h"

namespace talvo::platform {

ProcessTable& Device::processes() { return running_->processes; }

}  // namespace talvo::platform
