#pragma once
// tbackup's commands that check a backup set without changing the device:
//   verify [SET]                      every selected item compared with its stored copy
//   diff [SET] [--content] [--apply to-device|to-set]
//                                     dates and sizes against the device; the differences
//                                     restored onto the device or backed up into the set
//   compare SET1 SET2                 two sets of a project, entry by entry
//   check [SET] [--deep]              the quick check of "project.crc"; every entry's CRC
//   rm SET PATH...                    stored copies taken out of a set
// Each prints its report and a verdict line (or one --json document) and exits 0 when
// the verdict is good, 1 when differences or damage were found.

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& VerifyCommand();
const Command& DiffCommand();
const Command& CompareCommand();
const Command& CheckCommand();
const Command& RmCommand();

}  // namespace talvo::cli
