#pragma once
// tbackup's backup commands:
//   backup [--project PROJECT] [--update [SET]] [--password-file FILE] [--yes]
//   log [--project PROJECT] [--html]
// backup backs the device up into a new set of the project, or with --update into the
// newest set or the set named; log shows the project's operation log. The help texts of
// the commands say the rest.

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& BackupCommand();
const Command& LogCommand();

}  // namespace talvo::cli
