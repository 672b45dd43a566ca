#pragma once
// The report of an operation that reads a backup set (verify, the differences check, the
// comparison of two sets, the integrity check), the same in every command: one row per
// item with the report's label, a word for the finding, the code and its explanation; the
// "Files" and "Time" lines; and running the operation on the project's driver with the
// command's progress.
//
// Threading: the main thread.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>

#include "base/error_code.h"
#include "engine/operation_driver.h"
#include "project/backup_item.h"
#include "restore/report_labels.h"
#include "tools/tbackup/command.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/progress_output.h"
#include "tools/tbackup/terminal_line.h"

namespace talvo::cli {

// The phase texts of the checking operations.
extern const PhaseName kCheckPhases[5];

// The fields of an item's row after its head: "label", "result", "code", "explanation",
// and "error" (an error object for an error of reading or comparing, else null).
void WriteReportItemJson(JsonWriter& j, const BackupItem& item, ReportKind kind);
// "  LABEL           PATH" and, for an error, ": its words".
void WriteReportItemText(FILE* out, const BackupItem& item);

// "files": {"processed", "listed"} and "duration_seconds".
void WriteReportTotalsJson(JsonWriter& j, uint32_t processed, size_t listed, uint64_t elapsed);
// "Files: %d/%d" and "Time: %02d:%02d:%02d", one line each.
void WriteReportTotalsText(FILE* out, uint32_t processed, size_t listed, uint64_t elapsed);

// Runs the operation that `start` hands to `driver` with the command's progress on
// `line` (which the command's prompter shares; named
// `operation` in JSON lines) and Ctrl-C. 0 with *result the operation's result, or the
// exit code when it could not start (reported; `what` names the operation in the
// message). `phases` and `item_phase` name what the progress lines show (see
// CommandProgress); a check's by default.
int RunCheckingOperation(CommandContext& ctx, TerminalLine* line, OperationDriver* driver, const char* operation,
                         const std::function<ErrorCode()>& start, std::string_view what, ErrorCode* result,
                         std::span<const PhaseName> phases = kCheckPhases, const char* item_phase = "checking");

// The exit code of a report: the operation's error (the stop codes included) when it
// failed, else 0 when `good`, else 1.
int ReportExitCode(ErrorCode result, bool good);

}  // namespace talvo::cli
