#pragma once
// The operation log of a project, "log.htm" in the project folder: one HTML fragment per
// backup that ran without a user, newest first, in UTF-16 little-endian without a
// byte-order mark, never more than 64000 bytes (the oldest entries fall off the end).
//
// Threading: the thread that runs the backup (or the scheduled run); one writer at a
// time per project.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "base/filetime.h"
#include "project/backup_item.h"

namespace talvo {

class Project;

inline constexpr std::u16string_view kOperationLogFileName = u"log.htm";
inline constexpr size_t kOperationLogLimit = 64000;  // bytes

// The entry for a backup that started at `start` (local), took `duration` (100-ns
// units) and ended with `result`, over its items. *entry_result is the code the entry
// stands for: the result when it is not 0, else the code of the last mark written
// (aborted, write error, access denied, medium full, no memory), else that of the last
// item listed with its message, else 0.
std::u16string OperationLogEntry(const ItemList& items, FileTime start, uint64_t duration, ErrorCode result,
                                 ErrorCode* entry_result);

// Adds the entry to the project's log and, when the entry stands for an error other
// than 12000 and 0x20000071, tells the user to look at the log. Returns the entry's code.
// A log that cannot be written is left as it was. The code is a result, not a failure:
// callers may drop it.
ErrorCode WriteOperationLog(const Project& project, const ItemList& items, FileTime start, uint64_t duration,
                            ErrorCode result);

// Puts `text` in front of the project's log, keeping as much of the old log behind it
// as fits in 64000 bytes (cut at a whole UTF-16 unit). Errors are not reported.
void AppendLog(const Project& project, std::u16string_view text);

// The log's text; 0x2000006D ("Project log is empty") when it is missing or empty.
[[nodiscard]] ErrorCode ReadOperationLog(const Project& project, std::u16string* text);

}  // namespace talvo
