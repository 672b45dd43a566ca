#pragma once
// Items as words for tbackup's output: their kinds ("file", "registry") and the outcome
// of a restore or export ("restored", "failed"), the same in every command.
//
// Pure functions; thread-safe.

#include <cstdint>

#include "base/error_code.h"

namespace talvo::cli {

// "file", "folder", "database", "pim", "message", "registry", "inaccessible_folder",
// "other".
const char* KindWord(uint32_t kind);

// What a restore or an export did with an item: "restored" (0x200003E9), "skipped" (0,
// left out by the plan), "not_done" (never reached: 12000, 0x20000070), else "failed".
const char* RestoreStatusWord(ErrorCode status);

}  // namespace talvo::cli
