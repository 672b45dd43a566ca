#pragma once
// tbackup's commands that read a backup set back:
//   restore [SET] [PATH...] [--exact] [--stop-apps|--no-stop-apps] [--yes]
//                                    the whole set, or the items below PATHs, onto the device
//   ls [SET] [PATH] [--flat]         the set's entries as a tree or a flat list
//   export SET PATH... --to HOSTDIR  items copied into a folder of the computer

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& RestoreCommand();
const Command& LsCommand();
const Command& ExportCommand();

}  // namespace talvo::cli
