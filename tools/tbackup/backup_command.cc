#include "tools/tbackup/backup_command.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/password_length.h"
#include "archive/zip_format.h"
#include "base/filetime.h"
#include "base/format.h"
#include "base/text.h"
#include "core/error_text.h"
#include "core/options.h"
#include "engine/backup_start.h"
#include "engine/backup_summary.h"
#include "engine/completion_queue.h"
#include "engine/backup_operation.h"
#include "engine/operation_driver.h"
#include "engine/operation_log.h"
#include "engine/operation_log_text.h"
#include "engine/progress_display.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"
#include "project/item_kinds.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/selection.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/terminal_line.h"
#include "tools/tbackup/terminal_progress.h"
#include "tools/tbackup/terminal_prompter.h"

namespace talvo::cli {
namespace {

constexpr char kBackupUsage[] =
    "tbackup backup [--project NAME] [--update [SET]] [--password-file FILE] [--yes] [--no-progress]";
constexpr char kBackupHelp[] =
    "\n"
    "Backs the device up into a new backup set of the project (the current project, or the\n"
    "default project, which is set up with its defaults on first use).\n"
    "  --project NAME     the project, by name or folder\n"
    "  --update [SET]     store only what changed into the newest set, or into SET (a set name)\n"
    "  --password-file F  the set's password is the first line of F (- reads stdin); without it\n"
    "                     $TALVO_PASSWORD, else the terminal asks without echo\n"
    "  --yes              answer Yes to questions (going on with little free space)\n"
    "  --no-progress      no progress line\n"
    "Ctrl-C aborts the backup: what was stored stays as a usable, incomplete set.\n"
    "Exit codes: 0 success, 1 failure, 3 some items failed.\n";
constexpr char kLogUsage[] = "tbackup log [--project NAME] [--html]";

std::string U8(std::u16string_view text) { return ToUtf8(text); }

std::string OneLine(std::u16string_view text) {
  std::string s = U8(text);
  for (char& c : s) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

int Usage(CommandContext& ctx, const char* usage) {
  std::fprintf(ctx.err, "usage: %s\n", usage);
  return kExitUsage;
}

int Fail(CommandContext& ctx, const std::string& what, ErrorCode code) {
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("error");
    j.BeginObject();
    j.Key("message");
    j.String(what);
    j.Key("code");
    j.Unsigned(code);
    j.Key("text");
    j.String(ErrorText(code));
    j.EndObject();
    j.EndObject();
    j.Finish();
  } else {
    std::fprintf(ctx.err, "tbackup: %s: %s\n", what.c_str(), OneLine(ErrorText(code)).c_str());
  }
  return kExitFailure;
}

// The project named on the command line, or the current one (option "Project"). The
// command stands for the user, so a default project that does not exist yet is set up
// with its defaults, as the program does when the user first opens it.
ErrorCode LoadCommandProject(const std::string& wanted, Prompter* prompter, Project* project, std::string* what) {
  ProjectList& list = Projects();
  list.GetProjectList();
  size_t index = 0;
  if (wanted.empty()) {
    const uint32_t stored = GlobalOptions().Project;
    index = stored < list.size() ? stored : 0;
  } else {
    int found = list.IndexOfName(FromUtf8(wanted));
    if (found < 0) found = list.IndexOf(FromUtf8(wanted));
    if (found < 0) {
      *what = "no project " + wanted;
      return err::kFileNotFound;
    }
    index = static_cast<size_t>(found);
  }
  *what = "cannot load project " + U8(list.name(index));
  ErrorCode error = LoadProject(list.path(index), prompter, project);
  if (error != err::kOk) return error;
  if (project->is_default && project->defaults_applied) {
    *what = "cannot set up the default project in " + U8(project->folder);
    error = CreateFolderPath(project->folder);
    if (error == err::kOk) error = SaveProject(*project);
    if (error != err::kOk) return error;
    project->defaults_applied = false;
  }
  return err::kOk;
}

// A set of the project by its name (without regard to case) or its path.
bool FindSet(const Project& project, const std::string& wanted, std::u16string* path) {
  std::vector<BackupSet> sets;
  if (ListBackupSets(project, &sets) != err::kOk) return false;
  const std::u16string w = FromUtf8(wanted);
  for (const BackupSet& s : sets) {
    if (EqualsNoCase(s.name, w) || EqualsNoCase(s.path, w) || EqualsNoCase(s.path, w + u"\\")) {
      *path = s.path;
      return true;
    }
  }
  return false;
}

// Ctrl-C asks the running backup to stop between items; the handler is reset by its
// first call, so a second Ctrl-C ends the program.
std::atomic<ProgressDisplay*> g_interrupted_display{nullptr};

void OnInterrupt(int) {
  if (ProgressDisplay* display = g_interrupted_display.load()) display->RequestCancel(err::kAborted);
  static const char kMessage[] = "\ntbackup: stopping after the current item (Ctrl-C again ends at once)\n";
  const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
}

class InterruptScope {
 public:
  explicit InterruptScope(ProgressDisplay* display) {
    g_interrupted_display.store(display);
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
  }
  ~InterruptScope() {
    sigaction(SIGINT, &previous_, nullptr);
    g_interrupted_display.store(nullptr);
  }

 private:
  struct sigaction previous_ {};
};

// Keeps SIGINT away from the threads created meanwhile (the worker inherits the mask),
// so that the main thread alone takes Ctrl-C and the worker's file calls are never
// interrupted.
class BlockInterruptsForNewThreads {
 public:
  BlockInterruptsForNewThreads() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~BlockInterruptsForNewThreads() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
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
    if (inaccessible || (s != err::kItemDone && s != err::kItemUnchanged && s != 0 && s != err::kAborted &&
                         s != err::kOperationAbortedByCall)) {
      failed.push_back(FailedItem{item->path, s, inaccessible});
    }
  }
  return failed;
}

// 0 success; 3 when the set was written but single items failed; 1 otherwise.
int ExitCodeFor(ErrorCode result, const BackupSummaryCounts& counts) {
  const bool item_failures = counts.errors + counts.inaccessible > 0;
  if (result == err::kOk) return item_failures ? kExitPartial : kExitOk;
  const bool set_written = counts.aborted == 0 && result != err::kDiskFull && result != err::kWriteFault &&
                           result != err::kNotEnoughMemory;
  return set_written && item_failures ? kExitPartial : kExitFailure;
}

void PrintSummary(CommandContext& ctx, const Project& project, const BackupOperation& state, bool update,
                  ErrorCode result) {
  const BackupSummaryCounts c = CountBackupSummary(state.items);
  const std::vector<FailedItem> failed = FailedItems(state.items);
  const uint64_t seconds = state.duration / kFileTimeTicksPerSecond;
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("project");
    j.String(project.name());
    j.Key("set");
    if (state.last_set.empty()) {
      j.Null();
    } else {
      j.String(state.last_set);
    }
    j.Key("update");
    j.Bool(update);
    j.Key("result");
    j.BeginObject();
    j.Key("code");
    j.Unsigned(result);
    j.Key("text");
    j.String(ErrorText(result));
    j.EndObject();
    j.Key("files_stored");
    j.Unsigned(state.files_stored);
    j.Key("seconds");
    j.Unsigned(seconds);
    j.Key("counts");
    j.BeginObject();
    const std::pair<const char*, int> rows[] = {{"items", c.total},       {"successful", c.successful},
                                                {"errors", c.errors},     {"inaccessible_folders", c.inaccessible},
                                                {"aborted", c.aborted},   {"excluded", c.excluded},
                                                {"unchanged", c.unchanged}};
    for (const auto& [key, value] : rows) {
      j.Key(key);
      j.Number(value);
    }
    j.EndObject();
    j.Key("up_to_date");
    j.Bool(c.up_to_date());
    j.Key("failed");
    j.BeginArray();
    for (const FailedItem& f : failed) {
      j.BeginObject();
      j.Key("path");
      j.String(f.path);
      j.Key("code");
      j.Unsigned(f.code);
      j.Key("text");
      j.String(ErrorText(f.code));
      j.Key("inaccessible_folder");
      j.Bool(f.inaccessible);
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.Finish();
    return;
  }
  if (state.items.empty() && result != err::kOk) {
    // Nothing was loaded: there is nothing to sum up, only why.
    std::fprintf(ctx.err, "tbackup: backup failed: %s\n", OneLine(ErrorText(result)).c_str());
    return;
  }
  FILE* out = ctx.out;
  std::fprintf(out, "Backup summary\n");
  std::fprintf(out, "  Project:               %s\n", U8(project.name()).c_str());
  if (!state.last_set.empty()) {
    std::fprintf(out, "  Backup set:            %s%s\n", U8(SetNameOfPath(state.last_set)).c_str(),
                 update ? " (updated)" : "");
  }
  std::fprintf(out, "  Time:                  %02u:%02u:%02u\n", static_cast<unsigned>(seconds / 3600),
               static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  const std::pair<const char*, int> rows[] = {{"Successful:", c.successful},
                                              {"Errors:", c.errors},
                                              {"Inaccessible folders:", c.inaccessible},
                                              {"Aborted:", c.aborted},
                                              {"Excluded:", c.excluded}};
  for (const auto& [label, value] : rows) {
    if (value != 0) std::fprintf(out, "  %-22s %d\n", label, value);
  }
  if (c.up_to_date()) std::fprintf(out, "Backup set is up-to-date\n");
  for (const FailedItem& f : failed) {
    std::fprintf(out, "  %s %s: %s\n", f.inaccessible ? "Folder not accessible" : "Failed", U8(f.path).c_str(),
                 OneLine(ErrorText(f.code)).c_str());
  }
  if (result != err::kOk) std::fprintf(out, "Result: %s\n", OneLine(ErrorText(result)).c_str());
  if (c.aborted == 0 && c.errors == 0 && c.inaccessible == 0 && result == err::kOk && !HasDeviceSelection(project)) {
    std::fprintf(out, "Tip: this backup set can be used to restore the device after a hard reset.\n");
  }
}

int RunBackup(const std::vector<std::string>& args, CommandContext& ctx) {
  std::string project_name;
  std::string password_file;
  std::string set_name;
  bool update = false;
  bool assume_yes = false;
  bool show_progress = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fprintf(ctx.out, "usage: %s\n%s", kBackupUsage, kBackupHelp);
      return kExitOk;
    } else if (a == "--project" && i + 1 < args.size()) {
      project_name = args[++i];
    } else if (a == "--update") {
      update = true;
      if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) set_name = args[++i];
    } else if (a == "--password-file" && i + 1 < args.size()) {
      password_file = args[++i];
    } else if (a == "--yes" || a == "-y") {
      assume_yes = true;
    } else if (a == "--no-progress") {
      show_progress = false;
    } else {
      return Usage(ctx, kBackupUsage);
    }
  }

  std::optional<std::u16string> password;
  std::string password_source;
  if (!password_file.empty()) {
    std::string line;
    if (!ReadFirstLine(password_file, &line)) return Fail(ctx, "cannot read " + password_file, err::kFileNotFound);
    password = FromUtf8(line);
    password_source = "the password in " + password_file;
  } else if (const char* env = std::getenv("TALVO_PASSWORD"); env != nullptr && *env != '\0') {
    password = FromUtf8(env);
    password_source = "TALVO_PASSWORD";
  }
  // Cutting it would encrypt the set with a password nobody knows.
  if (password && !PasswordLengthFits(*password)) {
    return Fail(ctx, password_source + " is longer than " + std::to_string(kMaxPasswordLength) + " characters",
                kPasswordTooLong);
  }

  TerminalLine line(ctx.err);
  TerminalPrompter prompter(&line, ctx.interactive, assume_yes, password);
  Project project;
  std::string what;
  if (ErrorCode e = LoadCommandProject(project_name, &prompter, &project, &what)) return Fail(ctx, what, e);
  std::u16string set_path;
  if (!set_name.empty() && !FindSet(project, set_name, &set_path)) {
    return Fail(ctx, "no backup set " + set_name + " in project " + U8(project.name()), err::kNoSuchFileOrDirectory);
  }

  OperationDriver driver(&project);
  {
    BlockInterruptsForNewThreads block;
    if (ErrorCode e = StartBackup(&driver, update, set_path, &prompter)) {
      return Fail(ctx, e == err::kAborted ? "no password given" : "cannot start the backup", e);
    }
  }
  const bool draw = show_progress && !ctx.json && isatty(fileno(ctx.err)) != 0;
  TerminalProgress view(&line);
  ProgressDisplay display(draw ? &view : nullptr);
  CompletionQueue done;
  ErrorCode result = err::kOk;
  {
    InterruptScope interrupts(&display);
    driver.AttachAndRun(&done, &display);
    result = done.Wait();
    driver.Join();
  }
  line.Clear();
  const BackupOperation& state = *driver.operation_as<BackupOperation>();
  PrintSummary(ctx, project, state, state.update, result);
  return ExitCodeFor(result, CountBackupSummary(state.items));
}

int RunLog(const std::vector<std::string>& args, CommandContext& ctx) {
  std::string project_name;
  bool html = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fprintf(ctx.out, "usage: %s\n\nShows the operation log that scheduled backups write.\n", kLogUsage);
      return kExitOk;
    } else if (args[i] == "--project" && i + 1 < args.size()) {
      project_name = args[++i];
    } else if (args[i] == "--html") {
      html = true;
    } else {
      return Usage(ctx, kLogUsage);
    }
  }
  Project project;
  std::string what;
  // Reading the log changes nothing: a project that cannot be loaded is reported as it is,
  // except a default project that was never set up, which has no log yet.
  if (ErrorCode e = LoadCommandProject(project_name, nullptr, &project, &what)) {
    if (!project_name.empty() || (e != err::kFileNotFound && e != err::kPathNotFound)) return Fail(ctx, what, e);
    project.is_default = true;
    project.folder.clear();
  }
  std::u16string log;
  const ErrorCode e = project.folder.empty() ? err::kLogEmpty : ReadOperationLog(project, &log);
  if (e != err::kOk && e != err::kLogEmpty) return Fail(ctx, "cannot read the log", e);
  if (ctx.json) {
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
  std::fputs(html ? U8(log).c_str() : U8(OperationLogText(log)).c_str(), ctx.out);
  return kExitOk;
}

}  // namespace

const Command& BackupCommand() {
  static const Command c{"backup", "back up the device into a new set, or --update the newest", &RunBackup};
  return c;
}

const Command& LogCommand() {
  static const Command c{"log", "show a project's operation log", &RunLog};
  return c;
}

}  // namespace talvo::cli
