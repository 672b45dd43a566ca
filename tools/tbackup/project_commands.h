#pragma once
// tbackup's project commands:
//   projects                     the project list
//   project new NAME [options]   a new project (or the default project, NAME "Default")
//   project show [PROJECT]       a project's settings
//   sets [PROJECT]               the backup sets of a project
//   pin SET / unpin SET          protect a set from rotation, or stop protecting it
// PROJECT is a project's name or folder; without one the current project is used.

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& ProjectsCommand();
const Command& ProjectCommand();
const Command& SetsCommand();
const Command& PinCommand();
const Command& UnpinCommand();

}  // namespace talvo::cli
