/*
 * Restores a backup set to the device, lists what it holds, or copies items out of it to the
 * computer. The commands split their arguments into a set and device paths, find the set and,
 * where paths matter, load its items and mark those selected. A restore then has two stages: a
 * check that may ask questions, and the operation itself on a driver. Export calls its worker
 * directly and reads the outcome from the items' status. Both lend a local terminal line to the
 * context while they work and must take it back before they return.
 */
#include "tools/tbackup/restore_commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_password.h"
#include "base/filetime.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "engine/operation_driver.h"
#include "engine/progress_display.h"
#include "platform/device.h"
#include "platform/fs/host_folder.h"
#include "project/backup_set.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/set_archives.h"
#include "restore/item_patterns.h"
#include "restore/restore_operation.h"
#include "restore/restore_start.h"
#include "restore/set_export.h"
#include "restore/set_items.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/forwarding_prompter.h"
#include "tools/tbackup/interrupts.h"
#include "tools/tbackup/item_words.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/operation_runner.h"
#include "tools/tbackup/password_source.h"
#include "tools/tbackup/progress_output.h"
#include "tools/tbackup/project_ref.h"
#include "tools/tbackup/set_command_support.h"
#include "tools/tbackup/set_ref.h"
#include "tools/tbackup/terminal_line.h"
#include "tools/tbackup/terminal_prompter.h"

namespace talvo::cli {
namespace {

using Takes = OptionSpec::Takes;

const PhaseName kRestorePhases[] = {
    {u"Stopping applications...", "stopping_apps"}, {u"Analyzing...", "analyzing"},
    {u"Analyzing...Files", "scanning_device"},      {u"Finalizing restore...", "finalizing"},
    {u"Cleaning up...", "cleaning_up"},
};

// ---- restore ---------------------------------------------------------------------------

// The restore's questions on the terminal: whether applications are stopped is answered
// by --stop-apps or --no-stop-apps when given; questions with OK and Cancel are asked as
// Yes or No (OK for Yes).
class RestorePrompter final : public ForwardingPrompter {
 public:
  // The terminal prompter is not owned. RunRestore declares it before this object, so it is
  // destroyed after it.
  RestorePrompter(TerminalPrompter* terminal, std::optional<bool> stop_apps)
      : ForwardingPrompter(terminal), stop_apps_(stop_apps) {}

  int ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) override {
    const uint32_t buttons = style & kMbButtonMask;
    // A prompter receives just the text, so the question about stopping applications is recognized
    // by comparing it with the known wordings. A new wording has to be added here, or the options
    // will not answer it.
    const bool stop_question =
        text == kFullRestoreQuestion || text == kPartialRestoreQuestion || text == kPartialRestoreDatabaseQuestion;
    // Without either option stop_apps_ is empty and the question goes to the terminal.
    // --no-stop-apps answers No, which is an answer and not a cancel.
    if (stop_question && stop_apps_) return *stop_apps_ ? kIdYes : kIdNo;
    if (buttons == kMbOkCancel) {
      // Swaps the button bits for Yes and No and keeps the icon bits, then turns the answer back
      // into OK or Cancel, the values the asking code expects.
      return inner()->ShowMessage(text, caption, kMbYesNo | (style & kMbIconMask)) == kIdYes ? kIdOk : kIdCancel;
    }
    return inner()->ShowMessage(text, caption, style);
  }

 private:
  std::optional<bool> stop_apps_;
};

struct RestoreCounts {
  size_t total = 0, restored = 0, failed = 0, skipped = 0, not_done = 0;
};

RestoreCounts CountRestore(const RestoreOperation& op) {
  RestoreCounts c;
  for (const BackupItem* item : op.restore_list) {
    ++c.total;
    // Counting by the same word the report prints keeps the totals and the rows in agreement. It
    // is copied into a std::string so that == compares the text and not pointers.
    const std::string word = RestoreStatusWord(item->status);
    if (word == "restored") ++c.restored;
    else if (word == "skipped") ++c.skipped;
    else if (word == "not_done") ++c.not_done;
    else ++c.failed;
  }
  return c;
}

int RestoreExitCode(const RestoreOperation& op) {
  switch (op.result) {
    case err::kOk:
      // The operation can end with kOk although single items failed, so the failed count decides
      // between success and a partial result.
      return op.FailedCount() > 0 ? kExitPartial : kExitOk;
    case err::kRestoreWithErrors:
      return kExitPartial;
    case err::kCancelledBeforeStart:
      // A restore cancelled before it started gets the plain failure code, not the one ExitCodeFor
      // would choose.
      return kExitFailure;
    default:
      return ExitCodeFor(op.result);
  }
}

void WriteRestoreJson(CommandContext& ctx, const Project& project, const BackupSet& set, const RestoreOperation& op,
                      int exit_code) {
  const RestoreCounts c = CountRestore(op);
  JsonWriter j(ctx.out);
  j.BeginObject();
  WriteProjectAndSetJson(j, project, set);
  j.Key("full");
  j.Bool(op.kind() == OperationKind::kRestoreFull);
  j.Key("exact_copy");
  j.Bool(op.exact_copy);
  j.Key("apps_stopped");
  j.Bool(op.apps_stopped);
  j.Key("result");
  // Written for a successful restore as well; the separate "error" at the end appears just for a
  // restore that did not finish.
  WriteErrorObject(j, op.result);
  j.Key("reset_needed");
  j.Bool(op.reset_needed);
  j.Key("duration_seconds");
  j.Unsigned(op.elapsed / kFileTimeTicksPerSecond);
  j.Key("items");
  j.BeginObject();
  const std::pair<const char*, size_t> rows[] = {
      {"total", c.total}, {"restored", c.restored}, {"failed", c.failed}, {"skipped", c.skipped}, {"not_done", c.not_done}};
  for (const auto& [key, value] : rows) {
    j.Key(key);
    j.Unsigned(value);
  }
  j.EndObject();
  WriteProblemsJson(j, op.problems);
  j.Key("report");
  j.BeginArray();
  for (const BackupItem* item : op.restore_list) {
    j.BeginObject();
    WriteItemHeadJson(j, *item);
    j.Key("status");
    j.String(RestoreStatusWord(item->status));
    j.Key("error");
    if (std::string(RestoreStatusWord(item->status)) == "failed") {
      WriteErrorObject(j, item->status);
    } else {
      j.Null();
    }
    j.EndObject();
  }
  j.EndArray();
  // A partial result counts as finished: the failed items carry their own errors in the report
  // above.
  if (exit_code != kExitOk && exit_code != kExitPartial) {
    j.Key("error");
    WriteErrorObject(j, op.result, "the restore did not finish: " + ErrorPhrase(op.result), exit_code);
  }
  j.EndObject();
  j.Finish();
}

void WriteRestoreText(CommandContext& ctx, const Project& project, const BackupSet& set, const RestoreOperation& op,
                      const std::vector<std::u16string>& paths) {
  const RestoreCounts c = CountRestore(op);
  FILE* out = ctx.out;
  std::fprintf(out, "Restore summary\n");
  std::fprintf(out, "  Project:     %s\n", U8(project.name()).c_str());
  std::fprintf(out, "  Backup set:  %s\n", U8(set.name).c_str());
  if (op.kind() == OperationKind::kRestoreFull) {
    // The kind of the operation decides this wording, while the list of paths in the other branch
    // comes from the command line.
    std::fprintf(out, "  Restore:     the whole set%s\n", op.exact_copy ? ", the device made an exact copy of it" : "");
  } else {
    std::string list;
    for (const std::u16string& p : paths) list += (list.empty() ? "" : ", ") + U8(p);
    std::fprintf(out, "  Restore:     the items at %s\n", list.c_str());
  }
  std::fprintf(out, "  Time:        %s\n", DurationText(op.elapsed / kFileTimeTicksPerSecond).c_str());
  std::fprintf(out, "  Items:       %zu: %zu restored", c.total, c.restored);
  // Counts of zero are left out: 10 items with 8 restored and 2 failed print "10: 8 restored, 2
  // failed".
  if (c.failed) std::fprintf(out, ", %zu failed", c.failed);
  if (c.skipped) std::fprintf(out, ", %zu skipped", c.skipped);
  if (c.not_done) std::fprintf(out, ", %zu not done", c.not_done);
  std::fprintf(out, "\n");
  WriteProblemsText(out, op.problems);
  for (const BackupItem* item : op.restore_list) {
    const std::string word = RestoreStatusWord(item->status);
    // Failed items are listed in every text report, the others only with --verbose. The width of 8
    // below fits "restored" and "not_done", so the paths line up.
    if (word == "failed") {
      std::fprintf(out, "  Failed %s: %s\n", U8(item->path).c_str(), ErrorPhrase(item->status).c_str());
    } else if (ctx.verbose) {
      std::fprintf(out, "  %-8s %s\n", word.c_str(), U8(item->path).c_str());
    }
  }
  if (op.result != err::kOk) std::fprintf(out, "Result: %s\n", ErrorPhrase(op.result).c_str());
  if (op.reset_needed) {
    std::fprintf(out, "The device needs a soft reset for the restore to take effect (files in use were replaced, "
                      "or applications were stopped).\n");
  }
}

int RunRestore(const CommandArgs& args, CommandContext& ctx) {
  const bool exact = args.Has("--exact");
  const bool assume_yes = args.Has(kYesOption.name);
  if (args.Has("--stop-apps") && args.Has("--no-stop-apps")) return ctx.Usage("--stop-apps and --no-stop-apps exclude each other");
  // Three states: true and false answer the question about applications in advance, and empty
  // leaves it to the user.
  std::optional<bool> stop_apps;
  if (args.Has("--stop-apps")) stop_apps = true;
  if (args.Has("--no-stop-apps")) stop_apps = false;
  std::string set_ref;
  std::vector<std::u16string> paths;
  if (const int rc = SplitSetAndPaths(ctx, args, false, &set_ref, &paths)) return rc;
  // An exact copy deletes what the set does not hold, so it cannot be combined with a choice of
  // some items.
  if (exact && !paths.empty()) return ctx.Usage("--exact restores the whole set and takes no PATH");

  Project project;
  BackupSet set;
  std::u16string password;
  if (const int rc = FindProjectAndOpenSet(ctx, args, set_ref, &project, &set, &password)) return rc;
  // Refused before any question is asked or anything is written, since items left out of the set
  // would look like items to delete.
  if (exact && !ExactCopyAllowed(set.path)) {
    return ctx.FailMessage(kExitFailure, err::kInvalidParameter,
                           "--exact needs a set of the whole device, and items were left out of set " + U8(set.name) +
                               "; it would delete what they are");
  }
  ItemList items;
  // Without paths the list stays empty and is not used; the full restore works from the set's
  // path.
  if (!paths.empty()) {
    std::vector<SetProblem> problems;
    if (const int rc = LoadAndSelectItems(ctx, set, paths, &SelectItemsByPatterns, &items, &problems)) return rc;
    // Parts of the set that cannot be read do not stop the restore. The user is told about them,
    // and the items that were found go on.
    for (const SetProblem& p : problems) {
      ctx.Note("set " + U8(set.name) + ": " + U8(p.name) + " cannot be read (" + ErrorPhrase(p.error) +
               "); what it holds is not restored");
    }
  }

  platform::Device& device = *platform::CurrentDevice();
  TerminalLine line(ctx.err);
  ctx.line = &line;
  // line, terminal and prompter each point to the one before, so they must be declared in this
  // order to be destroyed in reverse.
  TerminalPrompter terminal(&line, ctx, assume_yes, std::nullopt);
  RestorePrompter prompter(&terminal, stop_apps);
  // Runs the checks and asks its questions before a driver exists. It takes the password by
  // address, so start.password is filled from it only afterwards.
  const ErrorCode checked = StartRestore(device, &project, set.path, &prompter, &password);
  if (checked != err::kOk) {
    // line is a local variable, so each way out from here on has to clear the context's pointer to
    // it first.
    ctx.line = nullptr;
    // A No from the user is no fault of the set, so it gets its own message.
    if (checked == err::kCancelledBeforeStart) {
      return ctx.FailMessage(kExitFailure, checked, "the restore was not started: a question was answered No (--yes answers Yes)");
    }
    return ctx.Fail(checked, "cannot restore set " + U8(set.name));
  }

  OperationDriver driver(&project);
  CommandProgress view(ctx, &line, "restore", kRestorePhases, "restoring");
  ProgressDisplay display(&view);
  RestoreStart start;
  start.set_path = set.path;
  start.password = password;
  start.exact_copy = exact;
  // The operation asks through the same prompter as the check, so --yes and the choice about
  // applications hold for its questions too.
  start.owner = &prompter;
  bool started = false;
  const ErrorCode result = RunOperation(
      &driver, &display,
      [&] {
        // The items are moved into the partial restore, so this start function can run only once
        // and items must not be used after it.
        return paths.empty() ? StartFullRestore(&driver, device, start)
                             : StartPartialRestore(&driver, device, start, std::move(items));
      },
      &started);
  // The progress is ended before any message or report is printed.
  view.Finish();
  ctx.line = nullptr;
  // The operation never began, so there is no report to write and result is the error of the start
  // itself.
  if (!started) {
    if (result == err::kCancelledBeforeStart) {
      return ctx.FailMessage(kExitFailure, result, "the restore was not started: nothing to restore, or cancelled");
    }
    return ctx.Fail(result, "cannot start the restore of set " + U8(set.name));
  }
  // A reference into the driver's operation, valid as long as driver lives; the reports below read
  // from it.
  const RestoreOperation& op = *driver.operation_as<RestoreOperation>();
  // A restore that stops before it writes but after the message store was emptied needs
  // the reset at once.
  if (op.result == err::kCancelledBeforeStart && op.reset_needed) {
    (void)DefaultRestoreServices().device->ResetWithNotice(&prompter, false);  // reports on its own
  }
  const int exit_code = RestoreExitCode(op);
  if (ctx.json) {
    // JSON is written even with --quiet. The text report is left out with --quiet only when the
    // restore succeeded completely.
    WriteRestoreJson(ctx, project, set, op, exit_code);
  } else if (!ctx.quiet || exit_code != kExitOk) {
    WriteRestoreText(ctx, project, set, op, paths);
  }
  return exit_code;
}

// ---- ls --------------------------------------------------------------------------------

struct Totals {
  size_t entries = 0;
  uint64_t bytes = 0;
};

std::vector<const BackupItem*> SortedSelection(const ItemList& items) {
  // The pointers lead into the item list, which must stay alive and unchanged while the result is
  // used.
  std::vector<const BackupItem*> chosen;
  for (const auto& item : items) {
    if (item->selected) chosen.push_back(item.get());
  }
  // Sorting by path brings the items of a folder together for PrintTree. Being stable, it keeps
  // the set's order for paths that differ only in case.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const BackupItem* a, const BackupItem* b) { return CompareNoCase(a->path, b->path) < 0; });
  return chosen;
}

std::vector<std::u16string_view> Components(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  // Starts after the leading backslash: "\My Documents\a.txt" gives "My Documents" and "a.txt".
  // The parts are views into path, so path must outlive them.
  size_t start = 1;
  while (start < path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    // Drops the empty parts that a doubled or a trailing backslash would make.
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Needs items sorted by path, because each is compared only with the folders still open from the
// one before. After "\A\B\x.txt", the item "\A\C\y.txt" shares "A", closes "B" and prints "C\"
// before its own line.
void PrintTree(FILE* out, const std::vector<const BackupItem*>& items) {
  std::vector<std::u16string> open;  // the folders printed above, outermost first
  std::fprintf(out, "\\\n");
  for (const BackupItem* item : items) {
    const std::vector<std::u16string_view> parts = Components(item->path);
    // The root has no parts, and its line is already printed above.
    if (parts.empty()) continue;
    const bool folder = (KindCategory(item->kind) & (kKindFolder | kKindMessageFolder)) != 0;
    // The last part of a file's path is its name and not a folder, so it is left out of the
    // folders to open.
    const size_t folders = folder ? parts.size() : parts.size() - 1;
    size_t same = 0;
    while (same < open.size() && same < folders && EqualsNoCase(open[same], parts[same])) ++same;
    // Closes the folders that the item does not share with the one before, down to the common
    // part.
    open.resize(same);
    for (size_t i = same; i < folders; ++i) {
      std::fprintf(out, "%*s%s\\\n", static_cast<int>(2 * (i + 1)), "", U8(parts[i]).c_str());
      open.emplace_back(parts[i]);
    }
    // The loop above has printed the folder's own line, or found it already open, so nothing is
    // left to print.
    if (folder) continue;
    // Two spaces for each part put a file one step below its folder: "\A\x.txt" has 4 spaces, and
    // "A\" has 2.
    const std::string name = std::string(2 * parts.size(), ' ') + U8(parts.back());
    std::fprintf(out, "%-52s %10s  %s\n", name.c_str(), U8(FormatSize(item->info.size)).c_str(),
                 LocalTimeText(item->info.modified).c_str());
  }
}

int RunLs(const CommandArgs& args, CommandContext& ctx) {
  std::string set_ref;
  std::vector<std::u16string> paths;
  if (const int rc = SplitSetAndPaths(ctx, args, false, &set_ref, &paths)) return rc;
  // The command accepts two arguments, so this catches two paths given without a SET.
  if (paths.size() > 1) return ctx.Usage("ls takes one PATH");
  Project project;
  BackupSet set;
  // The set is found but no password is asked for; ls has no password option either.
  if (const int rc = FindProjectAndSet(ctx, args, set_ref, &project, &set)) return rc;
  ItemList items;
  std::vector<SetProblem> problems;
  if (const int rc = LoadAndSelectItems(ctx, set, paths, &SelectItemsByPatterns, &items, &problems)) return rc;
  const std::vector<const BackupItem*> chosen = SortedSelection(items);
  Totals totals;
  for (const BackupItem* item : chosen) {
    ++totals.entries;
    totals.bytes += item->info.size;
  }
  // What could be read is still listed; the exit code tells that the list is not complete.
  const int exit_code = problems.empty() ? kExitOk : kExitPartial;

  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    WriteProjectAndSetJson(j, project, set);
    j.Key("encrypted");
    j.Bool(!CheckSetPassword(set.path, u""));
    j.Key("entries");
    j.BeginArray();
    for (const BackupItem* item : chosen) {
      j.BeginObject();
      WriteItemHeadJson(j, *item);
      j.Key("time");
      j.Time(item->info.modified);
      j.Key("attributes");
      j.Unsigned(item->info.attributes);
      j.Key("crc");
      j.Unsigned(item->info.crc);
      j.Key("archive");
      // An item with an archive of its own has it directly in the set. The others share archives
      // in the cluster folder, so that folder's name goes in front.
      j.String((item->own_archive ? std::u16string() : std::u16string(kClusterFolderName) + u"\\") +
               ArchiveName(item->archive_id));
      j.EndObject();
    }
    j.EndArray();
    j.Key("totals");
    j.BeginObject();
    j.Key("entries");
    j.Unsigned(totals.entries);
    j.Key("bytes");
    j.Unsigned(totals.bytes);
    j.EndObject();
    WriteProblemsJson(j, problems);
    j.EndObject();
    j.Finish();
    return exit_code;
  }
  // --flat changes the text form only; the JSON form has returned above and is a flat list anyway.
  if (args.Has("--flat")) {
    for (const BackupItem* item : chosen) {
      std::fprintf(ctx.out, "%s %10s  %s  %s\n", U8(KindPrefix(item->kind)).c_str(),
                   U8(FormatSize(item->info.size)).c_str(), LocalTimeText(item->info.modified).c_str(),
                   U8(item->path).c_str());
    }
  } else {
    PrintTree(ctx.out, chosen);
  }
  // --quiet drops this line of totals, but not the entries or the problems.
  if (!ctx.quiet) {
    std::fprintf(ctx.out, "%zu entries, %s\n", totals.entries, U8(FormatSize(totals.bytes)).c_str());
  }
  WriteProblemsText(ctx.out, problems);
  return exit_code;
}

// ---- export ----------------------------------------------------------------------------

const PhaseName kExportPhases[] = {{u"Analyzing...", "analyzing"}};

int RunExport(const CommandArgs& args, CommandContext& ctx) {
  const std::string to = OptionValue(args, "--to");
  if (to.empty()) return ctx.Usage("export needs --to HOSTDIR, the folder of the computer to copy into");
  std::string set_ref;
  std::vector<std::u16string> paths;
  if (const int rc = SplitSetAndPaths(ctx, args, true, &set_ref, &paths)) return rc;
  if (paths.empty()) return ctx.Usage("export needs a SET and at least one PATH");
  Project project;
  BackupSet set;
  std::u16string password;
  if (const int rc = FindProjectAndOpenSet(ctx, args, set_ref, &project, &set, &password)) return rc;
  ItemList items;
  std::vector<SetProblem> problems;
  if (const int rc = LoadAndSelectItems(ctx, set, paths, &SelectForExport, &items, &problems)) return rc;
  std::unique_ptr<platform::HostFolder> folder;
  // Opened after the items are selected, so an error in the selection returns before the target
  // folder is touched.
  if (const ErrorCode e = platform::HostFolder::Open(to, &folder)) return ctx.Fail(e, "cannot use the folder " + to);
  // The pointers are not const because the status of each item is read again after the export to
  // see how it went.
  std::vector<BackupItem*> chosen;
  for (auto& item : items) {
    if (item->selected) chosen.push_back(item.get());
  }

  TerminalLine line(ctx.err);
  ctx.line = &line;
  CommandProgress view(ctx, &line, "export", kExportPhases, "exporting");
  ProgressDisplay display(&view);
  ErrorCode result;
  {
    // No driver runs here, so Ctrl-C is set up by hand. The block ends the scope right after the
    // export, while display still exists.
    InterruptScope interrupts(&display);
    result = ExportItems(set.path, password, chosen, *folder, &display);
  }
  view.Finish();
  ctx.line = nullptr;

  size_t exported = 0, failed = 0;
  for (const BackupItem* item : chosen) {
    // An item the export did not reach has kAborted and counts as neither: of 5 items with 3 done,
    // 1 failed and 1 aborted, the summary says "3 of 5".
    if (item->status == err::kItemDone) ++exported;
    else if (item->status != err::kAborted) ++failed;
  }
  // An error that stopped the export outranks failed items; failures alone give the partial code.
  const int exit_code = result != err::kOk ? ExitCodeFor(result) : failed > 0 ? kExitPartial : kExitOk;
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    WriteProjectAndSetJson(j, project, set);
    j.Key("to");
    j.String(to);
    j.Key("exported");
    j.Unsigned(exported);
    j.Key("failed");
    j.Unsigned(failed);
    j.Key("items");
    j.BeginArray();
    for (const BackupItem* item : chosen) {
      j.BeginObject();
      WriteItemHeadJson(j, *item);
      j.Key("to");
      std::u16string relative = item->extra_name;
      // extra_name is the target below HOSTDIR with backslashes; the JSON shows it with slashes,
      // so "Personal\a.txt" becomes "Personal/a.txt".
      std::replace(relative.begin(), relative.end(), u'\\', u'/');
      j.String(relative);
      j.Key("status");
      j.String(item->status == err::kItemDone ? "exported" : item->status == err::kAborted ? "not_done" : "failed");
      j.Key("error");
      // An item that was not reached has no error of its own; the reason for the stop is in the
      // "error" of the whole object.
      if (item->status == err::kItemDone || item->status == err::kAborted) {
        j.Null();
      } else {
        WriteErrorObject(j, item->status);
      }
      j.EndObject();
    }
    j.EndArray();
    WriteProblemsJson(j, problems);
    if (exit_code != kExitOk && exit_code != kExitPartial) {
      j.Key("error");
      WriteErrorObject(j, result, "the export stopped: " + ErrorPhrase(result), exit_code);
    }
    j.EndObject();
    j.Finish();
    return exit_code;
  }
  for (const BackupItem* item : chosen) {
    // Failed items are printed even with --quiet; exported ones need --verbose, and those not
    // reached are left to the summary.
    if (item->status != err::kItemDone && item->status != err::kAborted) {
      std::fprintf(ctx.out, "  Failed %s: %s\n", U8(item->path).c_str(), ErrorPhrase(item->status).c_str());
    } else if (ctx.verbose && item->status == err::kItemDone) {
      std::fprintf(ctx.out, "  %s -> %s\n", U8(item->path).c_str(), U8(item->extra_name).c_str());
    }
  }
  WriteProblemsText(ctx.out, problems);
  if (!ctx.quiet) std::fprintf(ctx.out, "%zu of %zu items exported to %s\n", exported, chosen.size(), to.c_str());
  if (result != err::kOk) ctx.Note("stopped: " + ErrorPhrase(result));
  return exit_code;
}

}  // namespace

const Command& RestoreCommand() {
  // Neither SET nor PATH is required and there is no upper limit, so RunRestore has to sort the
  // arguments into a set and paths itself.
  static const Command c{
      "restore",
      "restore a backup set onto the device, in full or the items below PATHs",
      "[--project PROJECT] [SET] [PATH...] [--exact] [--stop-apps|--no-stop-apps] [--yes]",
      "Writes the items of a backup set (SET, default: latest) back onto the device: every\n"
      "item, or those below the device PATHs (files or folders; * and ? match within the\n"
      "whole path, as in '\\My Documents\\*.txt'). Files in use are replaced all the same;\n"
      "the report then says that the device needs a reset. Before it starts, the restore\n"
      "asks whether the device time is right, about a set that fails its quick check or\n"
      "was made on another kind of device, and whether to stop running applications\n"
      "(--stop-apps, --no-stop-apps); --yes answers Yes. Exit 3 when some items failed.\n",
      {kProjectOption,
       {"--exact", "", Takes::kNothing, "", "delete what the set does not hold (a set of the whole device only)"},
       {"--stop-apps", "", Takes::kNothing, "", "stop running applications first"},
       {"--no-stop-apps", "", Takes::kNothing, "", "leave running applications alone"},
       kPasswordFileOption,
       kYesOption},
      0,
      kAnyCount,
      &RunRestore};
  return c;
}

const Command& LsCommand() {
  // At most two arguments are accepted, one SET and one PATH, and both may be left out.
  static const Command c{"ls",
                         "list the entries of a backup set",
                         "[--project PROJECT] [SET] [PATH] [--flat]",
                         "Lists what a backup set (SET, default: latest) holds, below the device PATH when\n"
                         "given: as a tree, or with --flat one line per entry, with sizes and last-write\n"
                         "times. Exit 3 when part of the set cannot be read.\n",
                         {kProjectOption, {"--flat", "", Takes::kNothing, "", "one line per entry with its full path"}},
                         0,
                         2,
                         &RunLs};
  return c;
}

const Command& ExportCommand() {
  // At least two arguments are required, as export does not fall back to the latest set and needs
  // a PATH.
  static const Command c{
      "export",
      "copy items out of a backup set into a folder of the computer",
      "[--project PROJECT] SET PATH... --to HOSTDIR",
      "Copies the items below the device PATHs out of the backup set into HOSTDIR (created\n"
      "when missing) without touching the device: each lands at its path below the folder\n"
      "that holds what PATH names ('\\My Documents\\Personal' gives HOSTDIR/Personal/...).\n"
      "Nothing is written outside HOSTDIR; an existing file there is replaced. Exit 3 when\n"
      "some items failed.\n",
      {kProjectOption, {"--to", "", Takes::kValue, "HOSTDIR", "the folder to copy into"}, kPasswordFileOption},
      2,
      kAnyCount,
      &RunExport};
  return c;
}

}  // namespace talvo::cli
