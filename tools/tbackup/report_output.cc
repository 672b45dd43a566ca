/*
 * Runs a checking operation and turns what it found into output and an exit code.
 * RunCheckingOperation comes first and fills in the result code; the writers then format items and
 * totals as JSON or text, and ReportExitCode maps the result for the process. The JSON writers add
 * keys to an object the caller has already opened.
 */
#include "tools/tbackup/report_output.h"

#include <string>

#include "base/text.h"
#include "engine/progress_display.h"
#include "restore/report_verdict.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/item_words.h"
#include "tools/tbackup/operation_runner.h"
#include "tools/tbackup/terminal_line.h"

namespace talvo::cli {

const PhaseName kCheckPhases[5] = {
    {u"Analyzing first backup set...", "analyzing"},
    {u"Comparing both backup sets...", "comparing"},
    {u"Analyzing...", "analyzing"},
    {u"Verifying...", "verifying"},
    {u"Comparing...", "comparing"},
};

void WriteReportItemJson(JsonWriter& j, const BackupItem& item, ReportKind kind) {
  const ItemPresentation shown = PresentItem(item, kind);
  j.Key("label");
  j.String(shown.label);
  j.Key("result");
  j.String(ReportResultWord(item.status));
  j.Key("code");
  j.Unsigned(item.status);
  j.Key("explanation");
  j.String(shown.explanation);
  j.Key("error");
  if (IsReportError(item.status)) {
    WriteErrorObject(j, item.status);
  } else {
    j.Null();
  }
}

void WriteReportItemText(FILE* out, const BackupItem& item) {
  std::string line = "  " + ToUtf8(ItemLabel(item));
  // Pads indent and label to 18, so a 6-letter label gets 10 spaces; without the size check,
  // resize would cut a longer label.
  if (line.size() < 18) line.resize(18, ' ');
  line += ' ' + ToUtf8(item.path);
  if (IsReportError(item.status)) line += ": " + ErrorPhrase(item.status);
  std::fprintf(out, "%s\n", line.c_str());
}

void WriteReportTotalsJson(JsonWriter& j, uint32_t processed, size_t listed, uint64_t elapsed) {
  j.Key("files");
  j.BeginObject();
  j.Key("processed");
  j.Unsigned(processed);
  j.Key("listed");
  j.Unsigned(listed);
  j.EndObject();
  j.Key("duration_seconds");
  // Whole seconds only: 1.9 seconds of ticks is written as 1.
  j.Unsigned(elapsed / kFileTimeTicksPerSecond);
}

void WriteReportTotalsText(FILE* out, uint32_t processed, size_t listed, uint64_t elapsed) {
  std::fprintf(out, "%s\n%s\n", ToUtf8(FilesLine(processed, static_cast<uint32_t>(listed))).c_str(),
               ToUtf8(TimeLine(elapsed)).c_str());
}

int RunCheckingOperation(CommandContext& ctx, TerminalLine* line, OperationDriver* driver, const char* operation,
                         const std::function<ErrorCode()>& start, std::string_view what, ErrorCode* result,
                         std::span<const PhaseName> phases, const char* item_phase) {
  ctx.line = line;
  CommandProgress view(ctx, line, operation, phases, item_phase);
  ProgressDisplay display(&view);
  bool started = false;
  *result = RunOperation(driver, &display, start, &started);
  // The progress ends before Fail can report, and ctx.line is cleared before either return, so ctx
  // keeps no pointer to the caller's line.
  view.Finish();
  ctx.line = nullptr;
  // An operation that started and then failed still returns kExitOk here; its error is only in
  // *result, which the caller must check.
  if (!started) return ctx.Fail(*result, "cannot start " + std::string(what));
  return kExitOk;
}

int ReportExitCode(ErrorCode result, bool good) {
  // An error outranks `good`, since an operation that failed or was stopped has no complete
  // finding.
  if (result != err::kOk) return ExitCodeFor(result);
  return good ? kExitOk : kExitFailure;
}

}  // namespace talvo::cli
