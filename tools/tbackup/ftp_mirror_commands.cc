/*
 * Lists the backup sets on the device and on the FTP server side by side, and uploads, updates,
 * downloads or deletes the copies on the server. The four changing commands share one path: load
 * the project, list both sides into rows, find the row the user named, let the view's rules turn
 * it into a plan, then run the plan through the operation driver and report. Rows are addressed by
 * index from lookup to plan, so the vector must keep its order in between. A step that fails has
 * already reported its error and returns the exit code, which the callers pass on unchanged.
 */
#include "tools/tbackup/ftp_mirror_commands.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/device_paths.h"
#include "core/prompter.h"
#include "engine/operation_driver.h"
#include "engine/progress_display.h"
#include "ftp/ftp_settings.h"
#include "ftp/mirror_names.h"
#include "ftp/mirror_operation.h"
#include "ftp/mirror_sets.h"
#include "ftp/mirror_view_rules.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/set_status.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/ftp_command.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/operation_runner.h"
#include "tools/tbackup/progress_output.h"
#include "tools/tbackup/project_ref.h"
#include "tools/tbackup/set_ref.h"
#include "tools/tbackup/terminal_line.h"
#include "tools/tbackup/terminal_prompter.h"

namespace talvo::cli {
namespace {

using Takes = OptionSpec::Takes;

std::string U8(std::u16string_view text) { return ToUtf8(text); }

// Pairs the titles of the mirror's operations with the words for their phases; RunPlan hands the
// table to CommandProgress.
const PhaseName kMirrorPhases[] = {
    {kMirrorUploadTitle, "upload"},
    {kMirrorDownloadTitle, "download"},
    {kMirrorDeleteTitle, "deleting"},
};

// The view's rules on the command line: questions go to the terminal (--yes answers
// Yes); warnings are kept for the command's own error report. The rules ask nothing else.
class RulesPrompter final : public Prompter {
 public:
  // The terminal prompter is borrowed and must outlive this object.
  explicit RulesPrompter(TerminalPrompter* terminal) : terminal_(terminal) {}

  int ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) override {
    // A message with only an OK button is a warning. It is not printed but kept, so that Refused
    // can turn it into one error with the right exit code.
    if ((style & kMbButtonMask) == kMbOk) {
      warning_ = std::u16string(text);
      return kIdOk;
    }
    const int answer = terminal_->ShowMessage(text, caption, style);
    // Whatever is not Yes counts as declined. The question is kept so that the error can quote
    // what was not confirmed.
    if (answer != kIdYes) declined_ = std::u16string(text);
    return answer;
  }
  // False reads as cancelled, and the output argument stays untouched.
  bool AskText(std::u16string_view, std::u16string_view, size_t, bool, std::u16string*) override { return false; }
  bool Choose(std::u16string_view, std::u16string_view, const std::vector<std::u16string>&, size_t*) override {
    return false;
  }

  // Empty unless the rules warned; Refused compares it with the known warning texts to find the
  // cause.
  const std::u16string& warning() const { return warning_; }
  const std::u16string& declined() const { return declined_; }

 private:
  TerminalPrompter* terminal_;
  std::u16string warning_;
  std::u16string declined_;
};

// The tail for messages about failed server work. The folder is quoted so that a path with spaces
// can be pasted into a shell.
std::string LogHint(std::u16string_view log_folder) {
  return "; the session log: tbackup ftp log '" + U8(log_folder) + "'";
}

// The rows of the projects: their sets on the device, and on the server.
int LoadRows(CommandContext& ctx, const std::vector<Project>& projects, std::vector<MirrorSetRow>* rows) {
  // Checked first, so that a device without a server gets the setup hint and exit code 10 instead
  // of a connection error.
  if (!FtpSettingsDefined()) return FailNoFtpServer(ctx);
  // Points into the caller's vector, so it is valid only during this call. There must be at least
  // one project, because front() is used below; RunSets returns earlier when it has none.
  std::vector<const Project*> listed;
  for (const Project& p : projects) listed.push_back(&p);
  ctx.Detail("listing the backup sets on the FTP server");
  // One listing serves all the projects, and the first one's folder is passed for it. The error
  // hint names the same folder.
  const ErrorCode rc = ListMirrorSets(listed, projects.front().folder, nullptr, rows);
  if (rc == err::kOk) return kExitOk;
  return ctx.FailMessage(ExitCodeFor(rc), rc,
                         "cannot list the backup sets on the FTP server: " + ErrorPhrase(rc) +
                             LogHint(projects.front().folder));
}

// Matches by path and not by name, so that the row is the very set that FindSet chose. Rows found
// only on the server are skipped.
std::optional<size_t> RowOfLocalSet(const std::vector<MirrorSetRow>& rows, std::u16string_view path) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].local() && EqualsNoCase(rows[i].local_set, path)) return i;
  }
  return std::nullopt;
}

// A set on the server by its name (with or without its "~"), "latest", or a beginning of
// its name that only one remote set has; without regard to case.
int FindRemoteRow(CommandContext& ctx, const std::vector<MirrorSetRow>& rows, std::string_view ref,
                  std::string_view argument, size_t* index) {
  // Collects three kinds of match in one pass and decides afterwards, since an exact match may
  // come after rows that only begin the same way.
  const std::u16string wanted = FromUtf8(ref);
  std::vector<size_t> exact;
  std::vector<size_t> begins;
  std::optional<size_t> newest;
  for (size_t i = 0; i < rows.size(); ++i) {
    // A set that exists only on the device cannot be downloaded, deleted or updated into.
    if (!rows[i].remote()) continue;
    const std::u16string listed = RemoteNameOf(rows[i].remote_set);
    // For an unfinished copy of "Docs" the server lists "~Docs", and either spelling finds it. One
    // row is added only once even if both match.
    if (EqualsNoCase(rows[i].name, wanted) || EqualsNoCase(listed, wanted)) exact.push_back(i);
    if (StartsWithNoCase(rows[i].name, wanted)) begins.push_back(i);
    // The comparison is strict, so of two sets with the same time the first row stays.
    if (!newest || rows[i].time > rows[*newest].time) newest = i;
  }
  // Puts the option in front where the name came from one, as in "--into Docs", so the user knows
  // which argument is meant.
  const std::string what = argument.empty() ? std::string(ref) : std::string(argument) + " " + std::string(ref);
  // Replaces the exact matches, so "latest" goes through the same choice below. With no set on the
  // server, newest is empty and the list stays as it was.
  if (ref == kLatestSet && newest) exact = {*newest};
  // An exact name wins over beginnings. With "Docs" and "Docs 2" on the server, "Docs" takes the
  // first, "Docs 2" the second, and "Do" fits both and is refused.
  if (exact.size() == 1 || (exact.empty() && begins.size() == 1)) {
    *index = exact.empty() ? begins[0] : exact[0];
    return kExitOk;
  }
  // Guessing between several sets could delete or overwrite the wrong one, so this is a usage
  // error, exit code 2.
  if (exact.size() > 1 || begins.size() > 1) {
    return ctx.Usage(what + ": several sets on the FTP server begin so; give more of the name");
  }
  return ctx.FailMessage(kExitNotFound, err::kFileNotFound,
                         what + ": there is no such set on the FTP server (" + ErrorName(err::kFileNotFound) +
                             "); 'tbackup ftp sets' lists them");
}

// Why the view's rules stopped a command.
int Refused(CommandContext& ctx, const RulesPrompter& rules, const MirrorSetRow& row) {
  // Called after PrepareMirrorCommand returned false. The two known warnings are tested first;
  // what is left is treated as a question that was not answered with Yes.
  const std::string name = U8(row.name);
  if (rules.warning() == kMirrorCannotSyncInvalid) {
    return ctx.FailMessage(kExitFailure, err::kFtpInvalidSet,
                           U8(kMirrorCannotSyncInvalid) + ": the copy of " + name +
                               " on the FTP server is incomplete (its upload never finished); 'tbackup ftp delete " +
                               name + "' removes it, then 'tbackup ftp upload " + name + "' copies the set again");
  }
  if (rules.warning() == kMirrorSetMissing) {
    // The row is the one the user named, so the set is missing on the opposite side: a local row
    // has no copy on the server, and the other way round.
    return ctx.FailMessage(kExitNotFound, err::kFileNotFound,
                           "set " + name + " is not " + (row.local() ? "on the FTP server" : "on the device") + " (" +
                               ErrorName(err::kFileNotFound) + ")");
  }
  std::string question = U8(rules.declined());
  // The questions may span lines; the error should stay on one.
  std::replace(question.begin(), question.end(), '\n', ' ');
  return ctx.FailMessage(kExitFailure, err::kAborted,
                         "not confirmed: " + question + " (--yes answers Yes); nothing was done");
}

// Serves messages, progress and the JSON "operation" key. An update has no word of its own: it
// reads as "upload" or "download", and "update" is reported separately.
const char* OperationWord(const MirrorCommandPlan& plan) {
  if (plan.command == MirrorCommand::kDeleteFromFtp) return "delete";
  return plan.transfer.download ? "download" : "upload";
}

// `into` is empty unless another remote set was updated. With "Mon" updated from "Tue" it gives
// "Updated Mon on the FTP server from Tue, now named so".
std::string DoneText(const MirrorCommandPlan& plan, const MirrorSetRow& row, std::u16string_view into) {
  const std::string name = U8(row.name);
  if (plan.command == MirrorCommand::kDeleteFromFtp) return "Deleted " + name + " from the FTP server";
  if (plan.transfer.download) {
    return std::string(plan.transfer.update ? "Updated " : "Downloaded ") + name + " from the FTP server";
  }
  if (!into.empty()) return "Updated " + U8(into) + " on the FTP server from " + name + ", now named so";
  return std::string(plan.transfer.update ? "Updated " : "Uploaded ") + name + " on the FTP server";
}

// Runs the planned command through the driver and reports it.
int RunPlan(CommandContext& ctx, Project& project, TerminalLine& line, std::vector<MirrorSetRow>* rows,
            const MirrorCommandPlan& plan) {
  // Copies, because FinishMirrorCommand below gets the rows to change, while the report still
  // needs the names as they were before the command.
  const MirrorSetRow row = (*rows)[plan.row];
  const std::u16string into = plan.other ? (*rows)[*plan.other].name : std::u16string();
  const char* operation = OperationWord(plan);
  // Lets other output of the context take account of the progress line while the operation runs.
  // It is reset below because the line belongs to the caller and the context outlives it.
  ctx.line = &line;
  CommandProgress view(ctx, &line, operation, kMirrorPhases, operation);
  ProgressDisplay display(&view);
  OperationDriver driver(&project);
  // Separates an operation that could not be started from one that ran and failed; both come back
  // as an error code.
  bool started = false;
  const ErrorCode result = RunOperation(
      &driver, &display,
      [&] {
        // A delete needs only the log folder and the remote set, while a transfer takes the whole
        // transfer part of the plan.
        return plan.command == MirrorCommand::kDeleteFromFtp
                   ? StartMirrorDelete(&driver, plan.transfer.log_folder, plan.transfer.remote_set, nullptr)
                   : StartMirrorTransfer(&driver, plan.transfer, nullptr);
      },
      &started);
  // Ends the progress display before anything is reported, so that the result does not run into a
  // half-drawn line.
  view.Finish();
  ctx.line = nullptr;
  if (!started) return ctx.Fail(result, std::string("cannot start the ") + operation + " of set " + U8(row.name));
  // May be null, which counts as not attempted in the next call.
  const MirrorOperation* done = driver.operation_as<MirrorOperation>();
  // Runs after failures too: the rules need the result, and whether work was attempted, to bring
  // the rows up to date.
  FinishMirrorCommand(rows, plan, result, done != nullptr && done->attempted, nullptr);
  const ProgressCounts counts = display.counts();
  const int exit_code = result == err::kOk ? kExitOk : ExitCodeFor(result);
  // Built in advance because both the JSON and the text report use it; after a success it goes
  // unused.
  const std::string failure = std::string("the ") + operation + " of set " + U8(row.name) +
                              " failed: " + ErrorPhrase(result) + LogHint(plan.transfer.log_folder);
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("project");
    j.String(project.name());
    j.Key("set");
    j.String(row.name);
    j.Key("operation");
    j.String(operation);
    j.Key("update");
    j.Bool(plan.transfer.update);
    j.Key("into");
    if (into.empty()) {
      j.Null();
    } else {
      j.String(into);
    }
    j.Key("local_set");
    j.String(plan.transfer.local_set);
    j.Key("remote_folder");
    j.String(plan.transfer.remote_set);
    j.Key("files");
    j.Unsigned(counts.items_done);
    j.Key("bytes");
    // A delete moves no data, so it reports 0 here, while "files" still carries its count.
    j.Unsigned(plan.command == MirrorCommand::kDeleteFromFtp ? 0 : counts.bytes_done);
    j.Key("result");
    // "result" is there in both cases, "error" only after a failure, with the full message and the
    // exit code.
    WriteErrorObject(j, result);
    if (exit_code != kExitOk) {
      j.Key("error");
      WriteErrorObject(j, result, failure, exit_code);
    }
    j.EndObject();
    j.Finish();
    return exit_code;
  }
  if (result != err::kOk) return ctx.FailMessage(exit_code, result, failure);
  if (!ctx.quiet) {
    std::fprintf(ctx.out, "%s", DoneText(plan, row, into).c_str());
    // An update that found every archive unchanged is a success with 0 items. Otherwise the line
    // ends in a count and a size, counting archives for an update and files for a whole copy.
    if (plan.command != MirrorCommand::kDeleteFromFtp && counts.items_done == 0) {
      std::fprintf(ctx.out, ": nothing had changed");
    } else if (plan.command != MirrorCommand::kDeleteFromFtp) {
      std::fprintf(ctx.out, ": %llu %s, %s", static_cast<unsigned long long>(counts.items_done),
                   plan.transfer.update ? "archives" : "files", U8(FormatSize(counts.bytes_done)).c_str());
    }
    std::fprintf(ctx.out, "\n");
  }
  return kExitOk;
}

// The command on the row of a local set (upload, update) or of a remote set (download,
// delete), through the view's rules.
int RunMirrorCommand(const CommandArgs& args, CommandContext& ctx, MirrorCommand command) {
  // Opened for reading only, for downloads as well.
  Project project;
  if (const int rc = LoadProjectOption(ctx, args, ProjectUse::kRead, &project)) return rc;
  // Decides how the argument is read: as a set on the device for upload and update, as a name on
  // the server for download and delete.
  const bool local_ref = command == MirrorCommand::kUpload || command == MirrorCommand::kUpdateInto;
  BackupSet set;
  if (local_ref) {
    // Resolved before the server is contacted, so a mistyped local name fails without a login.
    if (const int rc = FindSet(ctx, project, args.positional[0], "", &set)) return rc;
  }
  std::vector<MirrorSetRow> rows;
  if (const int rc = LoadRows(ctx, {project}, &rows)) return rc;
  size_t selected = 0;
  std::optional<size_t> other;
  if (local_ref) {
    // The set was found on the device a moment ago, but the rows come from a separate listing, so
    // it can still be missing there.
    const std::optional<size_t> at = RowOfLocalSet(rows, set.path);
    if (!at) return ctx.Fail(err::kFileNotFound, "set " + U8(set.name));
    selected = *at;
  } else if (const int rc = FindRemoteRow(ctx, rows, args.positional[0], "", &selected)) {
    return rc;
  }
  if (command == MirrorCommand::kUpdateInto) {
    const std::string into = OptionValue(args, "--into");
    if (into.empty()) {
      // An update of the set's own copy on the server.
      if (!rows[selected].remote()) {
        return ctx.FailMessage(kExitNotFound, err::kFileNotFound,
                               "set " + U8(set.name) + " is not on the FTP server (" + ErrorName(err::kFileNotFound) +
                                   "); 'tbackup ftp upload' copies it whole, --into REMOTE updates another set there");
      }
      // For a set already on the server an upload is an update, so from here on the two commands
      // are the same. `other` stays empty.
      command = MirrorCommand::kUpload;
    } else {
      // The updated remote set takes this set's name, which must therefore not be in use on the
      // server yet.
      if (rows[selected].remote()) {
        return ctx.Usage("set " + U8(set.name) + " is on the FTP server already: without --into its copy is updated");
      }
      size_t remote = 0;
      if (const int rc = FindRemoteRow(ctx, rows, into, "--into", &remote)) return rc;
      other = remote;
    }
  }

  // Progress and questions go to stderr, which keeps stdout clean for the result or the JSON.
  TerminalLine line(ctx.err);
  TerminalPrompter terminal(&line, ctx, args.Has(kYesOption.name), std::nullopt);
  RulesPrompter rules(&terminal);
  MirrorCommandPlan plan;
  // Questions are asked in here, before any work starts. When it returns false the plan must not
  // be used.
  if (!PrepareMirrorCommand(rows, selected, command, other, &rules, &plan)) return Refused(ctx, rules, rows[selected]);
  return RunPlan(ctx, project, line, &rows, plan);
}

// ---- ftp sets ---------------------------------------------------------------------------

const char* LocalState(const MirrorSetRow& row) {
  // Null means that the set is not on the device; the callers print "-" or a JSON null for it. A
  // backup still marked as running is one that never finished, which is told apart from one that
  // failed.
  if (!row.local()) return nullptr;
  if (row.local_result == 0) return "valid";
  return row.local_result == kSetStatusRunning ? "incomplete" : "failed";
}

// Listing only reads, and a set that failed or is incomplete does not change the exit code.
int RunSets(const CommandArgs& args, CommandContext& ctx) {
  std::vector<Project> projects;
  const bool all = args.Has("--all");
  if (all) {
    ProjectList& list = Projects();
    list.GetProjectList();
    for (size_t i = 0; i < list.size(); ++i) {
      // The first entry is the default project, which is in the list even when it was never set
      // up.
      if (i == 0 && !DefaultProjectSetUp()) continue;
      Project p;
      // One damaged project must not hide the others, so it is noted and skipped.
      if (LoadProject(list.path(i), nullptr, &p) != err::kOk) {
        ctx.Note("left out project " + U8(list.name(i)) + ": it cannot be loaded");
        continue;
      }
      projects.push_back(std::move(p));
    }
    // Also keeps the rule of LoadRows that there is at least one project.
    if (projects.empty()) {
      return ctx.FailMessage(kExitNotFound, err::kFileNotFound,
                             "there is no project (" + ErrorName(err::kFileNotFound) + ")");
    }
  } else {
    // Loaded in place, so the project need not be copied into the vector.
    projects.emplace_back();
    if (const int rc = LoadProjectOption(ctx, args, ProjectUse::kRead, &projects.back())) return rc;
  }
  std::vector<MirrorSetRow> rows;
  if (const int rc = LoadRows(ctx, projects, &rows)) return rc;
  // A row knows its project only by the folder. One that matches none of the loaded projects gets
  // an empty name.
  auto project_name = [&](const MirrorSetRow& row) {
    for (const Project& p : projects) {
      if (p.folder == row.project_folder) return p.name();
    }
    return std::u16string();
  };
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("projects");
    j.BeginArray();
    for (const Project& p : projects) j.String(p.name());
    j.EndArray();
    j.Key("sets");
    j.BeginArray();
    for (const MirrorSetRow& row : rows) {
      j.BeginObject();
      j.Key("name");
      j.String(row.name);
      j.Key("project");
      j.String(project_name(row));
      j.Key("time");
      j.Time(row.time);
      j.Key("on_device");
      j.Bool(row.local());
      j.Key("on_server");
      j.Bool(row.remote());
      j.Key("path");
      j.String(row.local_set);
      j.Key("remote_folder");
      // Values known for one side only are null on the other, so each set has the same keys:
      // "remote_folder" and "ftp" need a copy on the server, "bytes" and "state" one on the
      // device.
      if (row.remote()) {
        j.String(row.remote_set);
      } else {
        j.Null();
      }
      j.Key("bytes");
      if (row.local()) {
        j.Unsigned(row.bytes);
      } else {
        j.Null();
      }
      j.Key("state");
      if (const char* state = LocalState(row)) {
        j.String(state);
      } else {
        j.Null();
      }
      j.Key("error");
      // An unfinished backup has a nonzero result too, but its state already says "incomplete", so
      // only a real failure carries an error object.
      if (row.local() && row.local_result != 0 && row.local_result != kSetStatusRunning) {
        WriteErrorObject(j, row.local_result);
      } else {
        j.Null();
      }
      j.Key("ftp");
      if (row.remote()) {
        j.String(row.remote_result == 0 ? "ok" : "incomplete");
      } else {
        j.Null();
      }
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.Finish();
    return kExitOk;
  }
  if (rows.empty()) {
    if (!ctx.quiet) std::fprintf(ctx.out, "No backup sets on the device or the FTP server\n");
    return kExitOk;
  }
  for (const MirrorSetRow& row : rows) {
    if (all) std::fprintf(ctx.out, "%-22s ", U8(project_name(row)).c_str());
    const char* state = LocalState(row);
    // A set found only on the server shows "?" for its size and "-" for its state; one found only
    // on the device leaves the last column blank.
    std::fprintf(ctx.out, "%-36s %-14s %10s  %-10s %s\n", U8(row.name).c_str(), U8(MirrorDateText(row.time)).c_str(),
                 row.local() ? U8(FormatSize(row.bytes)).c_str() : "?", state != nullptr ? state : "-",
                 !row.remote() ? "" : row.remote_result == 0 ? "OK" : "ERR");
  }
  return kExitOk;
}

int RunUpload(const CommandArgs& args, CommandContext& ctx) { return RunMirrorCommand(args, ctx, MirrorCommand::kUpload); }
// Passes kUpdateInto with or without --into; RunMirrorCommand changes it to an upload when the
// option is missing.
int RunUpdate(const CommandArgs& args, CommandContext& ctx) {
  return RunMirrorCommand(args, ctx, MirrorCommand::kUpdateInto);
}
int RunDownload(const CommandArgs& args, CommandContext& ctx) {
  return RunMirrorCommand(args, ctx, MirrorCommand::kDownload);
}
int RunDelete(const CommandArgs& args, CommandContext& ctx) {
  return RunMirrorCommand(args, ctx, MirrorCommand::kDeleteFromFtp);
}

}  // namespace

const Command& FtpSetsCommand() {
  static const Command c{"sets",
                         "the backup sets on the device and on the FTP server",
                         "[--all]",
                         "Lists every set of the project (--all: of every project) on the device, on the FTP\n"
                         "server or both. FTP \"OK\" is a complete copy on the server, \"ERR\" one whose upload\n"
                         "never finished.\n",
                         {kProjectOption, {"--all", "", Takes::kNothing, "", "the sets of every project"}},
                         0,
                         0,
                         &RunSets};
  return c;
}

const Command& FtpUploadCommand() {
  // Takes --yes because the rules may ask before an upload; the answer reaches them through
  // RulesPrompter.
  static const Command c{"upload",
                         "copy a backup set to the FTP server",
                         "SET",
                         "Copies the set whole, or, when it is on the server already, sends only the archives\n"
                         "that changed (an update). The copy on the server is complete only once the command\n"
                         "succeeded; until then its folder is named \"~\" + the set's name.\n",
                         {kProjectOption, kYesOption},
                         1,
                         1,
                         &RunUpload};
  return c;
}

const Command& FtpUpdateCommand() {
  // The only mirror command with --into, so only here can a plan involve two rows: the local set
  // and the remote one that receives it.
  static const Command c{
      "update",
      "update a set's copy on the FTP server, or another remote set",
      "SET [--into REMOTE]",
      "Sends only the archives of SET that changed. With --into, a set that is not on the server\n"
      "yet (a backup updated since its upload, which renamed it) is sent into the remote set\n"
      "REMOTE, which then takes the name of SET: what did not change is not sent again.\n",
      {kProjectOption, {"--into", "", Takes::kValue, "REMOTE", "the remote set to update into"}, kYesOption},
      1,
      1,
      &RunUpdate};
  return c;
}

const Command& FtpDownloadCommand() {
  // REMOTE is looked up by FindRemoteRow, so "latest" or an unambiguous beginning of the name will
  // do, as for delete.
  static const Command c{"download",
                         "fetch a backup set from the FTP server",
                         "REMOTE",
                         "Copies the set into the project's folder whole, or, when it is on the device already,\n"
                         "fetches only the archives that changed. Until it is done the set reads as a backup\n"
                         "that never finished.\n",
                         {kProjectOption, kYesOption},
                         1,
                         1,
                         &RunDownload};
  return c;
}

const Command& FtpDeleteCommand() {
  // Without --yes the question must be answered with Yes; otherwise Refused ends the command with
  // exit code 1 and nothing is deleted.
  static const Command c{"delete",
                         "delete a backup set on the FTP server",
                         "REMOTE [--yes]",
                         "Deletes the set's folder on the server with everything in it (asks first).\n",
                         {kProjectOption, kYesOption},
                         1,
                         1,
                         &RunDelete};
  return c;
}

}  // namespace talvo::cli
