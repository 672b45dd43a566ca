/*
 * Implements listing, deleting, pruning and pinning of backup sets. Each handler loads the project
 * of --project, finds its set or sets through the set_ref helpers, does its work and only then
 * reports, as one JSON document or as lines of text. A step that fails returns its exit code at
 * once, so the report of a deletion or a pin is never written for work that failed. The Command
 * entries at the end tie the handlers to their words on the command line, with rm and prune
 * hanging below sets.
 */
#include "tools/tbackup/set_commands.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/device_paths.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"
#include "project/set_rotation.h"
#include "project/set_status.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/project_ref.h"
#include "tools/tbackup/set_ref.h"

namespace talvo::cli {
namespace {

using Takes = OptionSpec::Takes;

std::string U8(std::u16string_view text) { return ToUtf8(text); }

// A status text may run over several lines; joining them with blanks keeps a set on one row of the
// listing and its JSON text on one line.
std::string OneLine(std::u16string_view text) {
  std::string s = U8(text);
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

// The state of a set's last backup as a word.
const char* StateWord(uint32_t status) {
  // Zero and the running mark are tested first because whatever remains is taken as the error code
  // of a failed backup.
  if (status == 0) return "valid";
  if (status == kSetStatusRunning) return "incomplete";
  return "failed";
}

// BackupSet carries neither size nor status, so the caller passes both. A caller that deletes the
// set has to measure it beforehand.
void WriteSetJson(JsonWriter& j, const BackupSet& set, uint64_t bytes, uint32_t status) {
  j.BeginObject();
  j.Key("name");
  j.String(set.name);
  j.Key("path");
  j.String(set.path);
  j.Key("time");
  j.Time(set.time);
  j.Key("bytes");
  j.Unsigned(bytes);
  j.Key("state");
  j.String(StateWord(status));
  j.Key("status_text");
  j.String(OneLine(SetStatusText(status)));
  j.Key("error");
  // An unfinished backup has no error code to explain, so it gets null just as a good one does,
  // and "state" tells the two apart. The key is written in either case, which gives every set
  // object the same fields.
  if (status == 0 || status == kSetStatusRunning) {
    j.Null();
  } else {
    WriteErrorObject(j, status);
  }
  j.Key("pinned");
  j.Bool(set.pinned);
  j.EndObject();
}

// Year to minute makes 16 characters, as in "2025-11-03 14:20", well within the buffer. The zero
// padding keeps the columns after it aligned.
std::string SetTimeText(FileTime time) {
  const SystemTime t = FileTimeToSystemTime(time);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u", t.year, t.month, t.day, t.hour, t.minute);
  return buf;
}

// ---- sets ----------------------------------------------------------------------------

int RunSets(const CommandArgs& args, CommandContext& ctx) {
  Project project;
  if (const int rc = LoadProjectOption(ctx, args, ProjectUse::kRead, &project)) return rc;
  std::vector<BackupSet> sets;
  if (const int rc = ListSetsNewestFirst(ctx, project, &sets)) return rc;
  // Both vectors run parallel to `sets`, index for index, so `sets` must not be sorted or filtered
  // from here on.
  std::vector<uint64_t> bytes(sets.size());
  std::vector<uint32_t> status(sets.size());
  for (size_t i = 0; i < sets.size(); ++i) {
    MeasureFolder(sets[i].path, &bytes[i]);
    ReadSetStatus(sets[i].path, &status[i]);  // a damaged file reads as a backup that never finished
  }
  // The JSON branch comes before any look at ctx.quiet: a caller that asked for a document gets
  // one, with an empty "sets" array when the project has none.
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("project");
    j.String(project.name());
    j.Key("sets");
    j.BeginArray();
    for (size_t i = 0; i < sets.size(); ++i) WriteSetJson(j, sets[i], bytes[i], status[i]);
    j.EndArray();
    j.EndObject();
    j.Finish();
    return kExitOk;
  }
  // Quiet drops only this remark. The rows below are the answer to the command and are printed
  // regardless.
  if (sets.empty()) {
    if (!ctx.quiet) std::fprintf(ctx.out, "No backup sets in %s\n", U8(project.folder).c_str());
    return kExitOk;
  }
  for (size_t i = 0; i < sets.size(); ++i) {
    // The six blanks for an unpinned set are as wide as "pinned", so the status text starts in the
    // same column on both kinds of row.
    std::fprintf(ctx.out, "%-36s %s %10s %s  %s\n", U8(sets[i].name).c_str(), SetTimeText(sets[i].time).c_str(),
                 U8(FormatSize(bytes[i])).c_str(), sets[i].pinned ? "pinned" : "      ",
                 OneLine(SetStatusText(status[i])).c_str());
  }
  return kExitOk;
}

// ---- sets rm -------------------------------------------------------------------------

int RunSetsRm(const CommandArgs& args, CommandContext& ctx) {
  Project project;
  if (const int rc = LoadProjectOption(ctx, args, ProjectUse::kRead, &project)) return rc;
  BackupSet set;
  // positional[0] is read without a check, so the command's entry must go on requiring a SET. The
  // empty argument name makes messages speak of "set 'X'" rather than of an option.
  if (const int rc = FindSet(ctx, project, args.positional[0], "", &set)) return rc;
  // Tested before anything is touched: a refused delete leaves the set whole and ends with the
  // access-denied error.
  if (set.pinned && !args.Has("--force")) {
    return ctx.FailMessage(kExitFailure, err::kAccessDenied,
                           "set " + U8(set.name) + " is pinned (" + ErrorName(err::kAccessDenied) +
                               "); --force deletes it all the same");
  }
  uint64_t bytes = 0;
  // The size has to be taken now, since after the delete there is nothing left to measure and both
  // forms of the report give it.
  MeasureFolder(set.path, &bytes);
  if (const ErrorCode e = DeleteFolderTree(set.path)) return ctx.Fail(e, "cannot delete set " + U8(set.name));
  // Reached only once the folder is gone; a failed delete has returned above, leaving the status
  // of a set that may still exist alone.
  ForgetSetStatus(set.path);
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("project");
    j.String(project.name());
    j.Key("deleted");
    j.BeginArray();
    WriteSetJson(j, set, bytes, 0);
    j.EndArray();
    j.EndObject();
    j.Finish();
  } else if (!ctx.quiet) {
    std::fprintf(ctx.out, "Deleted %s (%s)\n", U8(set.name).c_str(), U8(FormatSize(bytes)).c_str());
  }
  return kExitOk;
}

// ---- sets prune ----------------------------------------------------------------------

int RunSetsPrune(const CommandArgs& args, CommandContext& ctx) {
  // Zero stands for "no --keep given". That works because the option itself refuses zero.
  uint32_t keep = 0;
  if (const std::string* v = args.Value("--keep")) {
    // The order matters: std::stoul throws on text that is no number or is too large, so the
    // length and digit tests must come first. "-1" and "12a" fail on their characters, "10000" on
    // its length and "0000" on its value, while "007" is taken as 7.
    if (v->empty() || v->size() > 4 || v->find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(*v) == 0) {
      return ctx.Usage("--keep " + *v + ": a number from 1 to 9999 is needed");
    }
    keep = static_cast<uint32_t>(std::stoul(*v));
  }
  Project project;
  if (const int rc = LoadProjectOption(ctx, args, ProjectUse::kRead, &project)) return rc;
  // The project's own maximum applies only without --keep. If that is zero too, the project has no
  // limit, and the command asks for a number instead of treating zero as "keep none".
  if (keep == 0) keep = project.record.max_sets;
  if (keep == 0) {
    return ctx.Usage("--keep N is needed: project " + U8(project.name()) + " keeps every set");
  }
  // The sets rotation counts: of the owner's name and not pinned, oldest first.
  std::vector<BackupSet> sets;
  if (const int rc = ListSetsNewestFirst(ctx, project, &sets)) return rc;
  const std::u16string owner = SetOwnerPrefix();
  // DeleteOldSets is given only the project and the number, not this list. The filter and the
  // order here must therefore agree with its choice, or the report and --dry-run would name other
  // sets than those deleted.
  std::erase_if(sets, [&](const BackupSet& s) { return s.pinned || !IsSetFolderName(s.name, owner); });
  std::reverse(sets.begin(), sets.end());
  // With the oldest first, the surplus is the front of the list: 7 sets and keep 5 give the first
  // 2. The comparison guards the unsigned subtraction, which would wrap to a huge count for 3 sets
  // and keep 5.
  std::vector<BackupSet> doomed(sets.begin(), sets.begin() + static_cast<std::ptrdiff_t>(
                                                                 sets.size() > keep ? sets.size() - keep : 0));
  std::vector<uint64_t> bytes(doomed.size());
  // Measured before the deletion, for the same reason as in RunSetsRm; a dry run reports these
  // sizes as well.
  for (size_t i = 0; i < doomed.size(); ++i) MeasureFolder(doomed[i].path, &bytes[i]);
  const bool dry_run = args.Has("--dry-run");
  ErrorCode error = err::kOk;
  if (!dry_run && !doomed.empty()) error = DeleteOldSets(&project, keep);
  // `doomed` holds what was meant to go, so listing it after a failure could claim deletions that
  // did not happen. The error is reported alone.
  if (error != err::kOk) return ctx.Fail(error, "cannot delete every old set of project " + U8(project.name()));
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("project");
    j.String(project.name());
    j.Key("keep");
    j.Unsigned(keep);
    j.Key("dry_run");
    j.Bool(dry_run);
    j.Key("deleted");
    j.BeginArray();
    for (size_t i = 0; i < doomed.size(); ++i) WriteSetJson(j, doomed[i], bytes[i], 0);
    j.EndArray();
    j.EndObject();
    j.Finish();
    return kExitOk;
  }
  if (ctx.quiet) return kExitOk;
  // The first number counts the sets left after the filter, so pinned sets and those of other
  // names are not in it; the second is the limit.
  if (doomed.empty()) std::fprintf(ctx.out, "Nothing to delete: %zu sets, %u kept\n", sets.size(), keep);
  for (size_t i = 0; i < doomed.size(); ++i) {
    std::fprintf(ctx.out, "%s %s (%s)\n", dry_run ? "Would delete" : "Deleted", U8(doomed[i].name).c_str(),
                 U8(FormatSize(bytes[i])).c_str());
  }
  return kExitOk;
}

// ---- pin / unpin -----------------------------------------------------------------------

int RunPin(const CommandArgs& args, CommandContext& ctx, bool pin) {
  // Pins or unpins by the same path, `pin` giving the state wanted. Asking for the state a set
  // already has is no error; only the wording of the text differs.
  Project project;
  if (const int rc = LoadProjectOption(ctx, args, ProjectUse::kRead, &project)) return rc;
  BackupSet set;
  if (const int rc = FindSet(ctx, project, args.positional[0], "", &set)) return rc;
  // The pin is part of the folder's name, a leading "=", so changing it changes the path. What is
  // reported comes from new_path, because set.path and set.name may be out of date after the call.
  std::u16string new_path;
  if (const ErrorCode e = PinSet(set.path, pin, &new_path)) {
    return ctx.Fail(e, std::string(pin ? "cannot pin set " : "cannot unpin set ") + U8(set.name));
  }
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("name");
    j.String(SetNameOfPath(new_path));
    j.Key("path");
    j.String(new_path);
    j.Key("pinned");
    j.Bool(pin);
    j.EndObject();
    j.Finish();
  } else if (!ctx.quiet) {
    // `set` was read before PinSet ran and still holds the earlier state, which tells a real
    // change from a request that changed nothing.
    const bool changed = set.pinned != pin;
    std::fprintf(ctx.out, "%s %s\n", changed ? (pin ? "Pinned" : "Unpinned") : (pin ? "Already pinned:" : "Not pinned:"),
                 U8(SetNameOfPath(new_path)).c_str());
  }
  return kExitOk;
}

// A command's handler receives only the arguments and the context, so these two wrappers supply
// the direction.
int RunPinCommand(const CommandArgs& args, CommandContext& ctx) { return RunPin(args, ctx, true); }
int RunUnpinCommand(const CommandArgs& args, CommandContext& ctx) { return RunPin(args, ctx, false); }

// The entry is a function-local static: it is built on the first call and lives until the program
// ends, so references and pointers to it stay valid.
const Command& SetsRmCommand() {
  static const Command c{"rm",
                         "delete a backup set",
                         "SET [--project PROJECT] [--force]",
                         "Deletes the set with everything in it. A pinned set is deleted only with --force.\n",
                         {kProjectOption, {"--force", "-f", Takes::kNothing, "", "delete a pinned set too"}},
                         1,
                         1,
                         &RunSetsRm};
  return c;
}

const Command& SetsPruneCommand() {
  static const Command c{
      "prune",
      "delete the oldest sets beyond a maximum now",
      "[--project PROJECT] [--keep N] [--dry-run]",
      "Keeps the newest N sets (default: the project's maximum) and deletes the older ones,\n"
      "as a new backup's rotation would; pinned sets are never counted nor deleted.\n",
      {kProjectOption,
       {"--keep", "", Takes::kValue, "N", "how many sets to keep"},
       {"--dry-run", "-n", Takes::kNothing, "", "only say what would be deleted"}},
      0,
      0,
      &RunSetsPrune};
  return c;
}

}  // namespace

// The two subcommands are stored by address, which relies on their entries being statics too.
// Calling their functions inside this initializer builds them first.
const Command& SetsCommand() {
  static const Command c{"sets",
                         "list, delete or prune the backup sets of a project",
                         "[--project PROJECT]",
                         "Lists the sets newest first: name, time, size, the state of its last backup, and\n"
                         "whether it is pinned.\n",
                         {kProjectOption},
                         0,
                         0,
                         &RunSets,
                         {&SetsRmCommand(), &SetsPruneCommand()}};
  return c;
}

const Command& PinCommand() {
  static const Command c{"pin",
                         "protect a backup set from rotation",
                         "SET [--project PROJECT]",
                         "A pinned set is never rotated away nor reused by a scheduled backup; an update keeps\n"
                         "its pin.\n",
                         {kProjectOption},
                         1,
                         1,
                         &RunPinCommand};
  return c;
}

const Command& UnpinCommand() {
  static const Command c{"unpin", "let rotation delete a pinned backup set again", "SET [--project PROJECT]", "",
                         {kProjectOption}, 1, 1, &RunUnpinCommand};
  return c;
}

}  // namespace talvo::cli
