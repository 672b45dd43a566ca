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

// What a verify, comparison or integrity check found for an item: "ok", "unchanged",
// "excluded", "not_done", "unimportant_difference", "different", "missing_in_first",
// "missing_in_second", "not_in_backup", "not_in_project", "not_on_device",
// "to_be_excluded", "crc_error", else "error".
const char* ReportResultWord(ErrorCode status);
// Whether the code is an error of reading or comparing rather than a finding.
bool IsReportError(ErrorCode status);

// A date or content state of the differences check: "only_on_device", "different",
// "newer_on_device", "older_on_device", "only_in_set", "equal".
const char* DifferenceStateWord(uint32_t state);

}  // namespace talvo::cli
