/*
 * Takes a backup from the command line to its report, and prints the log that unattended backups
 * leave. RunBackup settles the set and the password on the main thread, reads the earlier set's
 * entries, then starts the engine's worker with a prompter and an item listener. Once the worker
 * has ended, it gathers the results in one BackupOutcome, from which the exit code and the JSON or
 * text report are made. The order matters: the comparison needs the earlier set as it was before
 * writing, and an empty set must be removed before it is measured or reported. RunLog shares none
 * of this state.
 */
#include "tools/tbackup/backup_command.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_password.h"
#include "archive/secret_wipe.h"
#include "base/filetime.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "engine/backup_operation.h"
#include "engine/backup_run.h"
#include "engine/backup_start.h"
#include "engine/backup_summary.h"
#include "engine/operation_driver.h"
#include "engine/operation_log.h"
#include "engine/operation_log_text.h"
#include "engine/progress_display.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"
#include "project/item_kinds.h"
#include "project/selection.h"
#include "project/set_walk.h"
#include "tools/tbackup/backup_changes.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/forwarding_prompter.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/operation_runner.h"
#include "tools/tbackup/password_source.h"
#include "tools/tbackup/progress_output.h"
#include "tools/tbackup/project_ref.h"
#include "tools/tbackup/set_ref.h"
#include "tools/tbackup/terminal_line.h"
#include "tools/tbackup/terminal_prompter.h"

namespace talvo::cli {
namespace {

// A backup whose set name is taken waits for the next minute this many times.
constexpr int kMinuteWaits = 2;

std::string U8(std::u16string_view text) { return ToUtf8(text); }

bool IsDiskFull(ErrorCode code) { return code == err::kDiskFull || code == err::kHandleDiskFull; }

// The engine's questions during a backup, on the terminal. The free-space question is
// told with the figures behind it; the first item that fills the medium stops the backup
// (every later item would fail the same way).
class BackupPrompter final : public ForwardingPrompter {
 public:
  BackupPrompter(TerminalPrompter* terminal, CommandContext& ctx, OperationDriver* driver)
      : ForwardingPrompter(terminal), terminal_(terminal), ctx_(ctx), driver_(driver) {}

  // Recognises the free-space question by its exact text and passes other messages straight to the
  // terminal. Any answer but Yes is remembered as declined, which RunBackup later turns into a
  // failure message of its own.
  int ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) override {
    if (text != kFreeSpaceQuestion) return terminal_->ShowMessage(text, caption, style);
    // Asked from the worker, which owns the items meanwhile.
    needed_ = driver_->operation_as<BackupOperation>()->items.TotalSize();
    platform::DiskSpace space;
    if (platform::CurrentDevice()->files().GetDiskFreeSpace(driver_->project()->folder, &space) == err::kOk) {
      free_ = space.free_bytes_available;
    }
    ctx_.Note("the backup needs about " + U8(FormatSize(needed_)) + "; " + U8(FormatSize(free_)) + " are free on " +
              VolumeName());
    const int answer = terminal_->ShowMessage(text, caption, style);
    declined_ = answer != kIdYes;
    return answer;
  }
  std::string VolumeName() const {
    const std::u16string& folder = driver_->project()->folder;
    // The search starts after the leading backslash: "\Tiny\Sets" gives "\Tiny", and a folder with
    // no second backslash is returned whole. An empty folder gives an empty name, for which
    // DiskFullLine leaves out the free space.
    const size_t end = folder.find(u'\\', 1);
    return U8(folder.substr(0, end == std::u16string::npos ? folder.size() : end));
  }
  bool declined() const { return declined_; }
  uint64_t needed() const { return needed_; }
  uint64_t free_bytes() const { return free_; }

 private:
  TerminalPrompter* terminal_;
  CommandContext& ctx_;
  OperationDriver* driver_;
  // Written by the worker while the main thread waits for it.
  bool declined_ = false;
  uint64_t needed_ = 0;
  uint64_t free_ = 0;
};

struct FailedItem {
  std::u16string path;
  ErrorCode code;
  bool inaccessible;
};

std::vector<FailedItem> FailedItems(const ItemList& items) {
  std::vector<FailedItem> failed;
  for (const auto& item : items) {
    const ErrorCode s = item->status;
    const bool inaccessible = (item->kind & kKindInaccessibleFolder) != 0;
    // Inaccessible folders are listed whatever their status. For other items, status 0 and the two
    // abort codes are left out along with done and unchanged, so stopping a backup does not list
    // what it never reached as failed.
    if (inaccessible || (s != err::kItemDone && s != err::kItemUnchanged && s != 0 && s != err::kAborted &&
                         s != err::kOperationAbortedByCall)) {
      failed.push_back(FailedItem{item->path, s, inaccessible});
    }
  }
  return failed;
}

// Whether the set folder holds any archive entry.
bool SetHoldsEntries(std::u16string_view set) {
  bool any = false;
  const ErrorCode ignored = ForEachSetEntry(
      set, [&any](const SetEntryVisit&) {
        any = true;
        return err::kAborted;  // one is enough
      },
      nullptr, false);
  (void)ignored;
  return any;
}

// Everything one backup run leaves for its report.
struct BackupOutcome {
  ErrorCode result = err::kOk;
  bool started = false;
  bool update = false;
  // Set only when the deletion succeeded; the reports then show no set.
  bool removed_empty_set = false;
  bool stopped_disk_full = false;
  bool declined_space = false;
  uint64_t needed = 0;
  uint64_t free_bytes = 0;
  std::string volume;
  uint64_t set_bytes = 0;
  std::u16string full_at;  // the first item that did not fit
  int stored = 0;          // items stored or kept
  BackupChanges changes;
  ProgressCounts counts;
};

// Decides between success, partial success and failure. With result kOk, two failed items give
// kExitPartial and none gives kExitOk. An abort keeps its own code even when items failed. Another
// error still counts as partial if items failed and none was aborted, unless the medium filled, a
// write faulted or memory ran out, because the set is then not taken as written.
int ExitCodeFor(const BackupOutcome& o, const BackupSummaryCounts& counts) {
  const bool item_failures = counts.errors + counts.inaccessible > 0;
  if (o.result == err::kOk) return item_failures ? kExitPartial : kExitOk;
  // The cli:: qualifier is needed: the function in this unnamed namespace hides the one that takes
  // an ErrorCode.
  if (o.result == err::kAborted) return cli::ExitCodeFor(o.result);
  const bool set_written = counts.aborted == 0 && !IsDiskFull(o.result) && o.result != err::kWriteFault &&
                           o.result != err::kNotEnoughMemory;
  return set_written && item_failures ? kExitPartial : cli::ExitCodeFor(o.result);
}

// "there is not enough space on the storage (ERROR_DISK_FULL): stopped at \x.wmv, 57 of 59
// files stored (2.51 MB of 13.12 MB); 277.0 kB free on \Tiny, about 10.61 MB more needed".
std::string DiskFullLine(const BackupOutcome& o) {
  std::string line = ErrorPhrase(o.result) + ": stopped at " + U8(o.full_at) + ", " + std::to_string(o.stored) +
                     " of " + std::to_string(o.counts.items_total) + " files stored (" +
                     U8(FormatSize(o.changes.bytes_stored)) + " of " + U8(FormatSize(o.changes.bytes_total)) + ")";
  platform::DiskSpace space;
  // The free space is read after the backup stopped, so it shows what is left now, not what was
  // left at the free-space question. Without a volume or a reading, the line ends at the stored
  // sizes.
  if (!o.volume.empty() &&
      platform::CurrentDevice()->files().GetDiskFreeSpace(FromUtf8(o.volume), &space) == err::kOk) {
    // Both sizes are unsigned; the comparison keeps the difference at 0 instead of letting it
    // wrap.
    const uint64_t left =
        o.changes.bytes_total > o.changes.bytes_stored ? o.changes.bytes_total - o.changes.bytes_stored : 0;
    line += "; " + U8(FormatSize(space.free_bytes_available)) + " free on " + o.volume + ", about " +
            U8(FormatSize(left)) + " more needed";
  }
  return line;
}

// Writes the whole --json document for success and failure alike, so the caller must not report
// through Fail as well. It takes exit_code because that decides whether an "error" object is
// added.
void WriteSummaryJson(CommandContext& ctx, const Project& project, const BackupOperation& state,
                      const BackupOutcome& o, int exit_code) {
  const BackupSummaryCounts c = CountBackupSummary(state.items);
  JsonWriter j(ctx.out);
  j.BeginObject();
  j.Key("project");
  j.String(project.name());
  j.Key("set");
  // A set deleted as empty has a path that no longer exists, so it is reported as null, like a
  // backup that got no set.
  if (state.last_set.empty() || o.removed_empty_set) {
    j.Null();
  } else {
    j.BeginObject();
    j.Key("name");
    j.String(SetNameOfPath(state.last_set));
    j.Key("path");
    j.String(state.last_set);
    j.Key("time");
    j.Time(SetTimeFromName(state.last_set));
    j.Key("pinned");
    j.Bool(IsPinnedSetName(state.last_set));
    j.EndObject();
  }
  j.Key("update");
  j.Bool(o.update);
  j.Key("unattended");
  j.Bool(!ctx.interactive);
  j.Key("result");
  WriteErrorObject(j, o.result);
  j.Key("items");
  j.BeginObject();
  const std::pair<const char*, int> rows[] = {
      {"total", c.total},         {"new", o.changes.new_items},
      {"changed", o.changes.changed}, {"unchanged", o.changes.unchanged},
      {"stored", c.successful},   {"failed", c.errors},
      {"inaccessible_folders", c.inaccessible}, {"aborted", c.aborted},
      {"excluded", c.excluded}};
  for (const auto& [key, value] : rows) {
    j.Key(key);
    j.Number(value);
  }
  j.EndObject();
  j.Key("bytes_total");
  j.Unsigned(o.changes.bytes_total);
  j.Key("bytes_stored");
  j.Unsigned(o.changes.bytes_stored);
  j.Key("set_bytes");
  j.Unsigned(o.set_bytes);
  j.Key("files_stored");
  j.Unsigned(state.files_stored);
  j.Key("duration_seconds");
  j.Unsigned(state.duration / kFileTimeTicksPerSecond);
  j.Key("up_to_date");
  j.Bool(c.up_to_date());
  j.Key("failed");
  j.BeginArray();
  for (const FailedItem& f : FailedItems(state.items)) {
    j.BeginObject();
    j.Key("path");
    j.String(f.path);
    j.Key("error");
    WriteErrorObject(j, f.code);
    j.Key("inaccessible_folder");
    j.Bool(f.inaccessible);
    j.EndObject();
  }
  j.EndArray();
  // A partial backup is no error to the document: its failures stand under "failed", and "error"
  // is added only for the remaining exit codes.
  if (exit_code != kExitOk && exit_code != kExitPartial) {
    j.Key("error");
    WriteErrorObject(j, o.result, o.stopped_disk_full ? DiskFullLine(o) : "the backup failed: " + ErrorPhrase(o.result),
                     exit_code);
  }
  j.EndObject();
  j.Finish();
}

void WriteSummaryText(CommandContext& ctx, const Project& project, const BackupOperation& state,
                      const BackupOutcome& o) {
  const BackupSummaryCounts c = CountBackupSummary(state.items);
  FILE* out = ctx.out;
  const uint64_t seconds = state.duration / kFileTimeTicksPerSecond;
  std::fprintf(out, "Backup summary\n");
  std::fprintf(out, "  Project:               %s\n", U8(project.name()).c_str());
  if (!state.last_set.empty() && !o.removed_empty_set) {
    std::fprintf(out, "  Backup set:            %s%s\n", U8(SetNameOfPath(state.last_set)).c_str(),
                 o.update ? " (updated)" : "");
  }
  std::fprintf(out, "  Time:                  %s\n", DurationText(seconds).c_str());
  std::fprintf(out, "  Items:                 %d: %d new, %d changed, %d unchanged\n", c.total, o.changes.new_items,
               o.changes.changed, o.changes.unchanged);
  std::fprintf(out, "  Stored:                %s of %s; the set takes %s\n", U8(FormatSize(o.changes.bytes_stored)).c_str(),
               U8(FormatSize(o.changes.bytes_total)).c_str(), U8(FormatSize(o.set_bytes)).c_str());
  const std::pair<const char*, int> rows[] = {{"Successful:", c.successful},
                                              {"Errors:", c.errors},
                                              {"Inaccessible folders:", c.inaccessible},
                                              {"Aborted:", c.aborted},
                                              {"Excluded:", c.excluded}};
  for (const auto& [label, value] : rows) {
    // Rows with a count of 0 are left out. The 22-column label plus one space lines the numbers up
    // with the values above.
    if (value != 0) std::fprintf(out, "  %-22s %d\n", label, value);
  }
  if (c.up_to_date()) std::fprintf(out, "Backup set is up-to-date\n");
  for (const FailedItem& f : FailedItems(state.items)) {
    std::fprintf(out, "  %s %s: %s\n", f.inaccessible ? "Folder not accessible" : "Failed", U8(f.path).c_str(),
                 ErrorPhrase(f.code).c_str());
  }
  if (o.result != err::kOk) std::fprintf(out, "Result: %s\n", ErrorPhrase(o.result).c_str());
  // Excluded items do not hold the tip back, but one failed, aborted or inaccessible item does,
  // since the set then lacks something it was meant to hold.
  if (c.aborted == 0 && c.errors == 0 && c.inaccessible == 0 && o.result == err::kOk && !HasDeviceSelection(project)) {
    std::fprintf(out, "Tip: this backup set can be used to restore the device after a hard reset.\n");
  }
}

// Settles the password the backup writes with before the worker starts, the way the
// engine's start would ask for it: the set's own password for a set that exists, a new
// one (typed twice) for an encrypting project that has no set with a password yet.
int SettlePassword(PasswordSource& passwords, Project* project, bool update,
                   const std::u16string& target, std::u16string* settled) {
  const bool encrypts = project->has_flag(kProjectFlagEncrypt);
  // A new set of a project that does not encrypt needs no password: settled stays empty and the
  // project keeps the password it has.
  if (!update && !encrypts) return kExitOk;
  std::u16string set = target;
  // Without a named set the newest one decides; if none is found, set is empty and the check below
  // is skipped.
  if (set.empty() && GetNewestSet(project, &set) != err::kOk) set.clear();
  std::u16string password = project->password();
  // The project's own password is tried first, so the user is asked only when it does not fit the
  // set. The callback tests what was typed against this same set.
  if (!set.empty() && !CheckSetPassword(set, password)) {
    const std::string what = "the password of set " + U8(SetNameOfPath(set));
    if (const int rc = passwords.Existing(
            what, [&set](std::u16string_view typed) { return CheckSetPassword(set, typed); }, &password)) {
      return rc;
    }
  }
  // An encrypting project never writes a set in the clear: without a password of its
  // own or of its newest set, the user gives one.
  if (encrypts && password.empty()) {
    if (const int rc = passwords.New("a password for the encrypted backup set", &password)) return rc;
  }
  // Reached only when no prompt failed, so a failure changes neither the project nor settled. The
  // project gets the password before the move, which leaves the local string unspecified.
  project->set_password(password);
  *settled = std::move(password);
  return kExitOk;
}

// Waits on the device clock until the next minute begins.
void WaitForNextMinute(CommandContext& ctx) {
  platform::Clock& clock = platform::CurrentDevice()->clock();
  const SystemTime now = FileTimeToSystemTime(clock.LocalNow());
  // Aims 100 ms past the minute, so that the wait does not end just short of it. At 42.300 s this
  // is 18 * 1000 - 300 + 100 = 17800 ms, which the note rounds to 18 s.
  const uint32_t wait_ms = (60 - now.second) * 1000u - now.milliseconds + 100;
  ctx.Note("a backup set of " + std::to_string(now.hour / 10) + std::to_string(now.hour % 10) + ":" +
           std::to_string(now.minute / 10) + std::to_string(now.minute % 10) +
           " exists already; waiting " + std::to_string((wait_ms + 500) / 1000) + " s for the next minute");
  clock.Sleep(wait_ms);
}

int RunBackup(const CommandArgs& args, CommandContext& ctx) {
  // The value of --update is optional: given alone, it leaves set_ref and so target empty, and the
  // newest set is meant; with a value, FindSet must resolve it to a path.
  const bool update = args.Has("--update");
  const std::string set_ref = OptionValue(args, "--update");
  const bool assume_yes = args.Has(kYesOption.name);

  Project project;
  if (const int rc = LoadProjectOption(ctx, args, ProjectUse::kSetUp, &project)) return rc;
  // Taken before the password is settled, because the log entry for a failed password needs a
  // start time too.
  const FileTime start = platform::CurrentDevice()->clock().LocalNow();
  const bool unattended = !ctx.interactive;
  std::u16string target;
  if (!set_ref.empty()) {
    BackupSet set;
    if (const int rc = FindSet(ctx, project, set_ref, "--update", &set)) return rc;
    target = set.path;
  }

  PasswordSource passwords(ctx, args);
  std::u16string password;
  const SecretWipedOnExit wipe_password(&password);
  if (const int rc = SettlePassword(passwords, &project, update, target, &password)) {
    // Nobody watches an unattended run, so the failure is logged before returning, with no items
    // and a duration of 0.
    if (unattended) WriteOperationLog(project, ItemList(), start, 0, err::kWrongPassword);
    return rc;
  }

  // The set the changes are measured against: the set to update, else the newest.
  std::u16string earlier_set = target;
  if (earlier_set.empty()) {
    std::vector<BackupSet> sets;
    ListBackupSets(project, &sets);
    for (const BackupSet& s : sets) {
      // Keeps the latest time without relying on the order of the list. With no sets the path
      // stays empty, and every item stored will count as new.
      if (earlier_set.empty() || s.time > SetTimeFromName(earlier_set)) earlier_set = s.path;
    }
  }
  EarlierEntries earlier;
  // Must happen before the worker starts: an update writes into this same set, and read afterwards
  // it would make changed items look unchanged.
  earlier.Read(earlier_set);

  TerminalLine line(ctx.err);
  // Points at a local object, so it is cleared again before any return below.
  ctx.line = &line;
  TerminalPrompter terminal(&line, ctx, assume_yes, std::nullopt);
  OperationDriver driver(&project);
  BackupPrompter prompter(&terminal, ctx, &driver);
  CommandProgress view(ctx, &line, "backup", kBackupPhases, "large_files");
  ProgressDisplay display(&view);
  BackupOutcome o;
  o.volume = prompter.VolumeName();
  // Atomic because the worker sets it through the listener. The exchange lets only the first full
  // item through, so later ones neither overwrite full_at nor cancel again.
  std::atomic<bool> disk_full{false};
  view.set_item_listener([&](std::u16string_view path, ErrorCode status) {
    // The worker calls this; the main thread reads full_at only after the worker ended.
    if (IsDiskFull(status) && !disk_full.exchange(true)) {
      o.full_at = std::u16string(path);
      display.RequestCancel(err::kAborted);
    }
  });

  // With kMinuteWaits at 2 this makes up to three attempts: a wait follows the first and the
  // second, and a name still taken at the third ends the loop with kSetNameInUse as the result.
  // Any other result leaves the loop at once.
  for (int waits = 0;; ++waits) {
    o.result = RunOperation(
        &driver, &display, [&] { return StartBackup(&driver, update, target, password, &prompter); }, &o.started);
    if (o.result != err::kSetNameInUse || waits == kMinuteWaits) break;
    WaitForNextMinute(ctx);
  }
  view.Finish();
  ctx.line = nullptr;
  // The code below reads the operation's state, so a backup that never started is reported here,
  // without a summary.
  if (!o.started) {
    return ctx.Fail(o.result, "cannot start the backup of project " + U8(project.name()));
  }
  const BackupOperation& state = *driver.operation_as<BackupOperation>();
  o.update = state.update;
  o.stopped_disk_full = disk_full.load();
  o.declined_space = prompter.declined();
  o.counts = display.counts();
  o.changes = CompareWithEarlier(state.items, earlier);
  for (const auto& item : state.items) {
    if (item->status == err::kItemDone || item->status == err::kItemUnchanged) ++o.stored;
  }
  // A new set that holds nothing is no set: it goes, so that it neither counts for
  // rotation nor looks like a backup.
  if (!o.update && o.result != err::kOk && !state.last_set.empty() && !SetHoldsEntries(state.last_set)) {
    // If the deletion fails the flag stays false, and the set is still measured and reported.
    o.removed_empty_set = DeleteFolderTree(state.last_set) == err::kOk;
  }
  if (!state.last_set.empty() && !o.removed_empty_set) MeasureFolder(state.last_set, &o.set_bytes);
  // Comes before the returns below, so that each way of reporting leaves a log entry; an
  // interactive run gets none.
  if (unattended) WriteOperationLog(project, state.items, start, state.duration, o.result);

  const BackupSummaryCounts counts = CountBackupSummary(state.items);
  const int exit_code = ExitCodeFor(o, counts);
  // JSON comes first because the failure messages below would write a second document to stdout.
  if (ctx.json) {
    WriteSummaryJson(ctx, project, state, o, exit_code);
    return exit_code;
  }
  // The specific causes are told before the general summary: a declined question with the figures
  // it was asked with, then a full medium, then a failure that left no items to summarize. Quiet
  // mode drops the summary but not these failures.
  if (o.declined_space) {
    return ctx.FailMessage(exit_code, err::kDiskFull,
                           "there might not be enough space: the backup needs about " +
                               U8(FormatSize(prompter.needed())) + " and " + U8(FormatSize(prompter.free_bytes())) +
                               " are free on " + o.volume + "; nothing was stored (--yes tries anyway)");
  }
  if (o.stopped_disk_full) return ctx.FailMessage(exit_code, o.result, DiskFullLine(o));
  if (state.items.empty() && o.result != err::kOk) return ctx.Fail(exit_code, o.result, "the backup failed");
  if (!ctx.quiet) WriteSummaryText(ctx, project, state, o);
  if (o.result == err::kAborted && exit_code == kExitInterrupted) {
    ctx.Note("stopped: what was stored stays in the set, which is incomplete");
  }
  return exit_code;
}

int RunLog(const CommandArgs& args, CommandContext& ctx) {
  Project project;
  size_t index = 0;
  if (const int rc = FindProject(ctx, OptionValue(args, kProjectOption.name), kProjectOption.name, &index)) return rc;
  // The project's number is looked up first so that project 0, when not yet set up, can be
  // answered without loading it.
  if (index == 0 && !DefaultProjectSetUp()) {
    project.is_default = true;  // never set up: no log yet, and nothing is set up to say so
  } else if (const int rc = LoadProjectOption(ctx, args, ProjectUse::kRead, &project)) {
    return rc;
  }
  std::u16string log;
  // An empty log is an ordinary answer that ends in kExitOk; only other read errors are failures.
  // A project without a folder counts as empty and is not read.
  const ErrorCode e = project.folder.empty() ? err::kLogEmpty : ReadOperationLog(project, &log);
  if (e != err::kOk && e != err::kLogEmpty) return ctx.Fail(e, "cannot read the log of project " + U8(project.name()));
  if (ctx.json) {
    // Both forms of the log go into the document, so --html makes no difference with --json.
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("project");
    j.String(project.name());
    j.Key("empty");
    j.Bool(e == err::kLogEmpty);
    j.Key("html");
    j.String(log);
    j.Key("text");
    j.String(U8(OperationLogText(log)));
    j.EndObject();
    j.Finish();
    return kExitOk;
  }
  if (e == err::kLogEmpty) {
    std::fprintf(ctx.out, "%s\n", U8(ErrorText(err::kLogEmpty)).c_str());
    return kExitOk;
  }
  // Using fputs instead of a format call prints percent signs in the log as they are. The
  // converted strings are temporaries that last until the call has returned.
  std::fputs(args.Has("--html") ? U8(log).c_str() : U8(OperationLogText(log)).c_str(), ctx.out);
  return kExitOk;
}

}  // namespace

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. The two zeros are min_args and max_args: the command takes no positional arguments.
const Command& BackupCommand() {
  static const Command c{
      "backup",
      "back up the device into a new backup set, or --update one",
      "[--project PROJECT] [--update [SET]] [--password-file FILE] [--yes]",
      "Backs the device up into a new backup set of the project (the current project; the\n"
      "default project is set up with its defaults on first use). With --update only what\n"
      "changed is stored, into the newest set or into SET; a pinned set keeps its pin.\n"
      "A second backup within the same minute waits for the next minute. A backup that fills\n"
      "its medium stops at the first file that does not fit; a new set that holds nothing\n"
      "is removed. Ctrl-C stops after the current item: what was stored stays as a usable,\n"
      "incomplete set.\n"
      "Run without a terminal (cron, a script), the backup is unattended: its outcome goes\n"
      "into the project's operation log ('tbackup log'), as a scheduled backup's does.\n",
      {kProjectOption,
       {"--update", "-u", OptionSpec::Takes::kOptionalValue, "SET",
        "store only what changed, into the newest set or into SET"},
       kPasswordFileOption,
       kYesOption},
      0,
      0,
      &RunBackup};
  return c;
}

// The values follow the member order of Command, so a member inserted there shifts what they fill.
// The subcommands are left to their empty default.
const Command& LogCommand() {
  static const Command c{"log",
                         "show a project's operation log",
                         "[--project PROJECT] [--html]",
                         "Shows what scheduled and unattended backups left in the project's operation log.\n",
                         {kProjectOption, {"--html", "", OptionSpec::Takes::kNothing, "", "the log as it is stored"}},
                         0,
                         0,
                         &RunLog};
  return c;
}

}  // namespace talvo::cli
