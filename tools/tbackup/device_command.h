#pragma once
// `tbackup device`: what the device holds (volumes, folders, files, registry).

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& DeviceCommand();

}  // namespace talvo::cli
