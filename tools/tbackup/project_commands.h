#pragma once
// tbackup's project commands:
//   projects                          the project list
//   project new NAME [SETTINGS]       a new project (or the default project, NAME "Default")
//   project show [PROJECT]            a project's settings
//   project set PROJECT [SETTINGS]    change a project's settings
//   project use PROJECT               make a project the current one
//   project rm PROJECT [--yes]        delete a project with its sets

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& ProjectsCommand();
const Command& ProjectCommand();

}  // namespace talvo::cli
