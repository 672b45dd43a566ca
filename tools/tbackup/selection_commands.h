#pragma once
// `tbackup select`: show and change what a project backs up (categories, device and card
// paths). `tbackup items`: list what a backup of the project would take, with sizes and
// totals.
//
// Both work on the project of --project, like every command.

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& SelectCommand();
const Command& ItemsCommand();

}  // namespace talvo::cli
