#pragma once
// tbackup's backup commands:
//   backup [--project NAME] [--update [SET]] [--password-file FILE] [--yes] [--no-progress]
//   log [--project NAME] [--html]
// backup backs the device up into a new set of the project (the current project when none
// is named; the default project is set up with its defaults when it does not exist yet),
// or with --update into the newest set or the set named. It shows the progress on a
// terminal, asks the set's password there without echo (or takes it from FILE or
// $TALVO_PASSWORD), prints the backup summary and exits 0 on success, 1 on failure and 3
// when single items failed. Ctrl-C aborts (12000) and leaves the set usable, if
// incomplete; a second Ctrl-C ends the program at once.
// log shows the project's operation log.

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& BackupCommand();
const Command& LogCommand();

}  // namespace talvo::cli
