#pragma once
// tbackup's backup-set commands:
//   sets [--project PROJECT]                 the sets, newest first
//   sets rm SET [--force]                    delete a set (a pinned one only with --force)
//   sets prune [--keep N] [--dry-run]        delete the oldest sets beyond N now
//   pin SET / unpin SET                      protect a set from rotation, or stop protecting it

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& SetsCommand();
const Command& PinCommand();
const Command& UnpinCommand();

}  // namespace talvo::cli
