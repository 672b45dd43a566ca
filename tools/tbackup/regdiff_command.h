#pragma once
// tbackup regdiff [SET] [--root ROOT] [--html FILE|--text FILE]: the registry differences
// of the device against a backup set's captures, as text on stdout, as HTML or as the
// exported text form in a file, or with --json as the roots' entries.

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& RegdiffCommand();

}  // namespace talvo::cli
