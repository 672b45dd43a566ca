/*
 * Compares the current device with a stored backup set, either in one verify pass or as a
 * differences check that can be refined by content and then acted on. Both command functions
 * resolve and open the set first, start their operation on an OperationDriver through
 * RunCheckingOperation, and read the items back from that driver to get a verdict, an exit code
 * and a report in JSON or text. The diff path may run up to three operations in turn on one
 * driver: check, content recompare, apply. What the check found is copied into plain rows before
 * the apply starts, because the apply takes the items over. The two accessors at the end tie these
 * functions to their command names, help and options.
 */
#include "tools/tbackup/verify_commands.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/operation_driver.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "restore/apply_differences.h"
#include "restore/differences_operation.h"
#include "restore/restore_start.h"
#include "restore/report_labels.h"
#include "restore/report_verdict.h"
#include "restore/verify_operation.h"
#include "restore/verify_start.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/forwarding_prompter.h"
#include "tools/tbackup/item_words.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/report_output.h"
#include "tools/tbackup/set_command_support.h"
#include "tools/tbackup/set_ref.h"
#include "tools/tbackup/terminal_line.h"
#include "tools/tbackup/terminal_prompter.h"

namespace talvo::cli {
namespace {

using Takes = OptionSpec::Takes;

// The first line of a message, for the verdict line.
std::string FirstLine(std::u16string_view text) {
  // Without a line break find gives npos, and substr(0, npos) keeps the whole text, so a one-line
  // message passes through unchanged.
  const size_t end = text.find(u'\n');
  return U8(text.substr(0, end));
}

// Gives the verdict's word for the JSON report. The default branch takes every value not named
// above it, so a verdict added to the enum would read as "differences" until it gets a case of its
// own.
const char* VerdictWord(VerifyVerdict verdict) {
  switch (verdict) {
    case VerifyVerdict::kNoDifference: return "no_difference";
    case VerifyVerdict::kNearlyIdentical: return "nearly_identical";
    default: return "differences";
  }
}

void WriteHeadJson(JsonWriter& j, const Project& project, const BackupSet& set) {
  WriteProjectAndSetJson(j, project, set);
}

// Ends a report object with its outcome. "result" is written in either case, null on success,
// while the "error" key appears on failure alone and adds a sentence and the exit code. A reader
// can therefore test for the presence of "error" or for a null "result".
void WriteResultJson(JsonWriter& j, ErrorCode result, int exit_code) {
  j.Key("result");
  if (result == err::kOk) {
    j.Null();
  } else {
    WriteErrorObject(j, result);
  }
  if (result != err::kOk) {
    j.Key("error");
    WriteErrorObject(j, result, "the check did not finish: " + ErrorPhrase(result), exit_code);
  }
}

// ---- verify ----------------------------------------------------------------------------

int RunVerify(const CommandArgs& args, CommandContext& ctx) {
  // The steps build on each other: the set reference picks the set, opening it fills project, set
  // and password, and the operation started below needs all of these. A nonzero code from opening
  // ends the command before the driver exists.
  const std::string set_ref = SetRefOrLatest(args);
  Project project;
  BackupSet set;
  std::u16string password;
  if (const int rc = FindProjectAndOpenSet(ctx, args, set_ref, &project, &set, &password)) return rc;

  platform::Device& device = *platform::CurrentDevice();
  OperationDriver driver(&project);
  TerminalLine line(ctx.err);
  TerminalPrompter prompter(&line, ctx, false, std::nullopt);
  ErrorCode result = err::kOk;
  // Two kinds of failure are kept apart here. A nonzero return ends the command with no report,
  // whereas an error left in result lets the code go on and report the items gathered so far,
  // marked as incomplete.
  if (const int rc = RunCheckingOperation(
          ctx, &line, &driver, "verify",
          [&] { return StartVerify(&driver, device, set.path, false, password, &prompter); },
          "the verify of set " + U8(set.name), &result)) {
    return rc;
  }
  // The operation is reached through the driver, so op and its items are used while driver is
  // still in scope and before anything else is started on it.
  VerifyOperation& op = *driver.operation_as<VerifyOperation>();
  const VerifyVerdict verdict = ClassifyVerifyReport(&op.items);
  const ReportMessage message = VerdictMessage(verdict);
  // A nearly identical device counts as a pass: the second argument is false for kDifferences
  // alone. The operation's own error goes in as well, so that an unfinished check is not judged by
  // its verdict only.
  const int exit_code = ReportExitCode(result, verdict != VerifyVerdict::kDifferences);

  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    WriteHeadJson(j, project, set);
    j.Key("verdict");
    // The verdict was computed from whatever items there are, so after an error it may rest on a
    // partial list; "incomplete" replaces its word. The message below is still the one for the
    // computed verdict.
    j.String(result == err::kOk ? VerdictWord(verdict) : "incomplete");
    j.Key("verdict_message");
    j.String(message.text);
    WriteReportTotalsJson(j, op.processed, op.items.size(), op.elapsed);
    j.Key("items");
    j.BeginArray();
    for (const auto& item : op.items) {
      j.BeginObject();
      WriteItemHeadJson(j, *item);
      WriteReportItemJson(j, *item, ReportKind::kVerify);
      j.EndObject();
    }
    j.EndArray();
    WriteResultJson(j, result, exit_code);
    j.EndObject();
    j.Finish();
    return exit_code;
  }
  // Quiet drops the text only when the exit code is kExitOk; a difference or an error is printed
  // regardless. JSON output has already returned above and does not depend on quiet.
  if (!ctx.quiet || exit_code != kExitOk) {
    std::fprintf(ctx.out, "Verify of set %s against the device\n", U8(set.name).c_str());
    for (const auto& item : op.items) {
      // An item whose status is kItemDone came through without a finding, so it is listed in
      // verbose mode only.
      if (ctx.verbose || item->status != err::kItemDone) WriteReportItemText(ctx.out, *item);
    }
    WriteReportTotalsText(ctx.out, op.processed, op.items.size(), op.elapsed);
    if (result != err::kOk) {
      std::fprintf(ctx.out, "Result: %s\n", ErrorPhrase(result).c_str());
    } else {
      std::fprintf(ctx.out, "Verdict: %s\n", FirstLine(message.text).c_str());
    }
  }
  return exit_code;
}

// ---- diff ------------------------------------------------------------------------------

// Whether the check (and the content recompare, when it ran) found the item different.
bool ItemDiffers(const BackupItem& item, bool recompared) {
  // The order of the tests matters. An item with an error counts as different whatever its states
  // say. Equal dates then settle it as equal, and content gets a say last, and only after a
  // recompare. An item with differing dates and kStateEqual content is thus equal with recompared
  // true, but different with it false, since content_state is then ignored.
  if (IsReportError(item.status)) return true;
  if (item.date_state == kStateEqual) return false;
  return !(recompared && item.content_state == kStateEqual);
}

// Whether applications are stopped before the differences are restored: --stop-apps;
// the rest goes to the terminal.
class ApplyPrompter final : public ForwardingPrompter {
 public:
  ApplyPrompter(Prompter* terminal, bool stop_apps) : ForwardingPrompter(terminal), stop_apps_(stop_apps) {}
  int ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) override {
    // The question is recognised by its whole text, so this must stay the same constant that the
    // restore asks with; any other wording would go on to the terminal. Without --stop-apps the
    // answer is No, and the user is not asked.
    if (text == kPartialRestoreQuestion) return stop_apps_ ? kIdYes : kIdNo;
    return inner()->ShowMessage(text, caption, style);
  }

 private:
  bool stop_apps_;
};

// What applying the differences shows: the restore's or the backup's phases, then the
// verify of what was applied.
const PhaseName kApplyPhases[] = {
    {u"Stopping applications...", "stopping_apps"}, {u"Analyzing...", "analyzing"},
    {u"Analyzing...changes", "comparing"},          {u"Small files", "small_files"},
    {u"Finalizing restore...", "finalizing"},       {u"Cleaning up...", "cleaning_up"},
    {u"Verifying...", "verifying"},
};

// Counts the applied items that the verify afterwards did not leave at kItemDone. The exit code,
// the JSON count and the text verdict all come from this one number, which keeps them in
// agreement.
size_t StillDiffering(const ApplyDifferencesOperation& apply) {
  size_t count = 0;
  for (const BackupItem* item : apply.processed) count += item->status != err::kItemDone ? 1 : 0;
  return count;
}

// Writes the "applied" object. Its "result" is the outcome of the restore or backup step itself,
// while "still_different" and the items tell what the verify afterwards found, so the step can
// report an error although items were applied, or none although some still differ.
void WriteApplyJson(JsonWriter& j, const ApplyDifferencesOperation& apply, bool to_device) {
  j.Key("applied");
  j.BeginObject();
  j.Key("direction");
  j.String(to_device ? "to_device" : "to_set");
  j.Key("result");
  if (apply.applied == err::kOk) {
    j.Null();
  } else {
    WriteErrorObject(j, apply.applied);
  }
  j.Key("reset_needed");
  j.Bool(apply.reset_needed);
  j.Key("set_path");  // an update renames the set to its time
  j.String(apply.result_set);
  j.Key("still_different");
  j.Unsigned(StillDiffering(apply));
  j.Key("items");
  j.BeginArray();
  for (const BackupItem* item : apply.processed) {
    j.BeginObject();
    WriteItemHeadJson(j, *item);
    WriteReportItemJson(j, *item, ReportKind::kVerify);
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
}

void WriteApplyText(FILE* out, const ApplyDifferencesOperation& apply, bool to_device) {
  // The name is taken from the path the operation ended with, not from the set opened at the
  // start, because an update renames the set.
  const std::string set_name = U8(SetNameOfPath(apply.result_set));
  if (to_device) {
    std::fprintf(out, "Restored %zu differing item%s onto the device; verified again:\n", apply.processed.size(),
                 apply.processed.size() == 1 ? "" : "s");
  } else {
    std::fprintf(out, "Backed up %zu differing item%s into set %s; verified again:\n", apply.processed.size(),
                 apply.processed.size() == 1 ? "" : "s", set_name.c_str());
  }
  // Only items that still differ are listed; the count in the heading covers all that were
  // processed. With 5 processed and 1 not done, the heading says 5 and one item line follows.
  for (const BackupItem* item : apply.processed) {
    if (item->status != err::kItemDone) WriteReportItemText(out, *item);
  }
  if (apply.applied != err::kOk) std::fprintf(out, "The %s reported: %s\n", to_device ? "restore" : "backup",
                                              ErrorPhrase(apply.applied).c_str());
  const size_t left = StillDiffering(apply);
  std::fprintf(out, "Verdict: %s\n", left == 0 ? "No difference found" : "Differences found");
  if (apply.reset_needed) {
    std::fprintf(out, "The device needs a soft reset for the restore to take effect.\n");
  }
}

// What the check found for an item, kept apart from the items, which applying the
// differences takes over.
struct DiffRow {
  // RunDiff fills a row by position in a braced list, so the order of these fields must match it.
  // The two states have the same type, and swapping them would still compile.
  std::u16string path;
  uint32_t kind = 0;
  uint64_t size = 0;
  uint32_t date_state = 0, content_state = 0;
  bool different = false;
  ErrorCode status = err::kOk;
};

int RunDiff(const CommandArgs& args, CommandContext& ctx) {
  const std::string apply = OptionValue(args, "--apply");
  // Asking Has as well as comparing the value refuses an empty value given explicitly, while a
  // missing option passes. From here on an empty apply means that nothing is to be applied. Both
  // option checks come before the set is opened, so a usage mistake ends the command first.
  if (args.Has("--apply") && apply != "to-device" && apply != "to-set") {
    return ctx.Usage("--apply takes to-device (restore the differences) or to-set (back them up)");
  }
  if (args.Has("--stop-apps") && apply != "to-device") return ctx.Usage("--stop-apps goes with --apply to-device");
  const std::string set_ref = SetRefOrLatest(args);
  Project project;
  BackupSet set;
  std::u16string password;
  if (const int rc = FindProjectAndOpenSet(ctx, args, set_ref, &project, &set, &password)) return rc;

  platform::Device& device = *platform::CurrentDevice();
  OperationDriver driver(&project);
  TerminalLine line(ctx.err);
  TerminalPrompter prompter(&line, ctx, false, std::nullopt);
  // False both for to-set and for no --apply at all, so a plain diff runs the check in the same
  // way as one that backs up.
  const bool restore_side = apply == "to-device";
  ErrorCode result = err::kOk;
  if (const int rc = RunCheckingOperation(
          ctx, &line, &driver, "diff",
          [&] { return StartDifferences(&driver, device, set.path, restore_side, password, &prompter); },
          "the differences check of set " + U8(set.name), &result)) {
    return rc;
  }
  // A failed check is not followed by a recompare, and the report then says that contents were not
  // compared even though --content was given. The recompare writes to the same result, so its
  // failure also marks the whole check as incomplete.
  const bool recompare = args.Has("--content") && result == err::kOk;
  if (recompare) {
    if (const int rc = RunCheckingOperation(
            ctx, &line, &driver, "diff", [&] { return StartRecompare(&driver, device, &prompter); },
            "the content comparison of set " + U8(set.name), &result)) {
      return rc;
    }
  }
  // The type asked for must be that of the operation started last on the driver. The reference
  // points into that operation and must not be used once the apply below has started.
  const ItemList& items = recompare ? driver.operation_as<RecompareOperation>()->items
                                    : driver.operation_as<DifferencesOperation>()->items;
  std::vector<DiffRow> rows;
  size_t differing = 0, important = 0;
  for (const auto& item : items) {
    // Copies each item into a row and counts it twice over: differing for any difference,
    // important for those that are errors or not known to be unimportant. With 3 unimportant
    // differences the counts are 3 and 0, which gives kNearlyIdentical; if one of them is an
    // error, they are 3 and 1, which gives kDifferences.
    const bool different = ItemDiffers(*item, recompare);
    rows.push_back({item->path, item->kind, item->info.size, item->date_state, item->content_state, different,
                    item->status});
    if (!different) continue;
    ++differing;
    if (IsReportError(item->status) || !IsUnimportantDifference(*item)) ++important;
  }
  const VerifyVerdict verdict = differing == 0   ? VerifyVerdict::kNoDifference
                                : important == 0 ? VerifyVerdict::kNearlyIdentical
                                                 : VerifyVerdict::kDifferences;
  int exit_code = ReportExitCode(result, verdict != VerifyVerdict::kDifferences);
  // Remembered now because result is overwritten by the apply. The verdict on the check must not
  // turn into "incomplete" when only the apply failed.
  const bool checked = result == err::kOk;

  // Acting on the differences; the rows tell what was found before.
  const ApplyDifferencesOperation* applied = nullptr;
  // The test is on differing, not important, so differences of a nearly identical device are
  // applied too. After an incomplete check nothing is applied, since the list of differences
  // cannot be relied on.
  if (!apply.empty() && result == err::kOk && differing > 0) {
    ApplyPrompter apply_prompter(&prompter, args.Has("--stop-apps"));
    const ApplyDirection direction = restore_side ? ApplyDirection::kToDevice : ApplyDirection::kToSet;
    ErrorCode apply_result = err::kOk;
    if (const int rc = RunCheckingOperation(
            ctx, &line, &driver, "diff",
            [&] { return StartApplyDifferences(&driver, device, direction, &apply_prompter); },
            "applying the differences of set " + U8(set.name), &apply_result, kApplyPhases,
            restore_side ? "restoring" : "large_files")) {
      return rc;
    }
    applied = driver.operation_as<ApplyDifferencesOperation>();
    // Nothing picked (only items the direction does not act on differ) is no failure.
    if (apply_result == err::kAborted && applied->processed.empty()) apply_result = err::kOk;
    // From here the apply decides how the command ends. If the check found 3 differences and the
    // verify afterwards leaves 0, the command passes; if 1 is left, it is reported as having
    // differences, even where the check alone had counted as nearly identical.
    result = apply_result;
    exit_code = ReportExitCode(result, StillDiffering(*applied) == 0);
  }

  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    WriteHeadJson(j, project, set);
    j.Key("compared_by_content");
    j.Bool(recompare);
    j.Key("verdict");
    // Verdict, count and rows describe the state before the apply, so "differences" stays here
    // even when all of them were resolved; the "applied" object tells what came of them.
    j.String(checked ? VerdictWord(verdict) : "incomplete");
    j.Key("verdict_message");
    j.String(VerdictMessage(verdict).text);
    j.Key("differences");
    j.Unsigned(differing);
    j.Key("items");
    j.BeginArray();
    for (const DiffRow& row : rows) {
      j.BeginObject();
      j.Key("path");
      j.String(row.path);
      j.Key("kind");
      j.String(KindWord(row.kind));
      j.Key("size");
      j.Unsigned(row.size);
      j.Key("date_state");
      j.String(DifferenceStateWord(row.date_state));
      j.Key("content_state");
      j.String(DifferenceStateWord(row.content_state));
      j.Key("different");
      j.Bool(row.different);
      j.Key("error");
      // A plain difference shows in the states and in "different"; "error" is filled only for a
      // status that IsReportError accepts, and is null otherwise.
      if (IsReportError(row.status)) {
        WriteErrorObject(j, row.status);
      } else {
        j.Null();
      }
      j.EndObject();
    }
    j.EndArray();
    // The key is written either way, as null when nothing was applied, so the shape of the object
    // stays the same for its readers.
    if (applied != nullptr) {
      WriteApplyJson(j, *applied, restore_side);
    } else {
      j.Key("applied");
      j.Null();
    }
    WriteResultJson(j, result, exit_code);
    j.EndObject();
    j.Finish();
    return exit_code;
  }
  if (!ctx.quiet || exit_code != kExitOk) {
    std::fprintf(ctx.out, "Differences between set %s and the device%s\n", U8(set.name).c_str(),
                 recompare ? " (contents compared)" : " (dates and sizes)");
    for (const DiffRow& row : rows) {
      if (!ctx.verbose && !row.different) continue;
      std::string line_text = std::string("  ") + DifferenceStateWord(row.date_state);
      // The note is for files whose dates or sizes differ but whose contents match. ItemDiffers
      // counts these as equal unless they have an error, so without an error they show up in
      // verbose mode only.
      if (recompare && row.content_state == kStateEqual && row.date_state != kStateEqual) {
        line_text += ", same content";
      }
      // Pads to 18 columns so that the paths line up, and the max keeps resize from cutting a
      // longer text. A 5-letter state takes 2 + 5 = 7 columns and is padded to 18; with the 14
      // characters of the content note it takes 21 and stays at 21, moving its path to the right.
      line_text.resize(std::max<size_t>(line_text.size(), 18), ' ');
      line_text += ' ' + U8(row.path);
      if (IsReportError(row.status)) line_text += ": " + ErrorPhrase(row.status);
      std::fprintf(ctx.out, "%s\n", line_text.c_str());
    }
    // An incomplete check prints no verdict, only the result line at the end. After an apply that
    // line carries the apply's error, and the verdict of the check still stands above it.
    if (checked) {
      std::fprintf(ctx.out, "Verdict: %s (%zu item%s)\n", FirstLine(VerdictMessage(verdict).text).c_str(),
                   differing, differing == 1 ? "" : "s");
    }
    if (applied != nullptr) WriteApplyText(ctx.out, *applied, restore_side);
    if (result != err::kOk) std::fprintf(ctx.out, "Result: %s\n", ErrorPhrase(result).c_str());
  }
  return exit_code;
}

}  // namespace

// The description is built on the first call and lives until the program ends, so callers may keep
// the reference. It is also the way to RunVerify, which has internal linkage.
const Command& VerifyCommand() {
  static const Command c{
      "verify",
      "compare the device with a backup set, item by item and byte for byte",
      "[--project PROJECT] [SET]",
      "Compares every item of the project's selection on the device with its stored copy in\n"
      "the backup set (SET, default: latest): files byte for byte, registry roots and\n"
      "databases by a fresh capture. Lists what differs (!=), what is on the device but not\n"
      "in the set (NotInBackup), what the set holds but the device no longer has\n"
      "(NotInDevice) or the selection no longer holds (ToBeExcluded), and what could not be\n"
      "read, then the verdict. Nothing is written. Exit 0 when nothing differs (or only what\n"
      "is known to change all the time), 1 when differences were found.\n",
      {kProjectOption, kPasswordFileOption},
      0,
      1,
      &RunVerify};
  return c;
}

// RunDiff looks the options up by the same strings as in this table, so a renamed option must
// change in both places. The values of --apply are checked in RunDiff as well: a further direction
// would need the usage text, that check and restore_side, which knows just two sides, to change
// together.
const Command& DiffCommand() {
  static const Command c{
      "diff",
      "compare the device with a backup set by dates and sizes",
      "[--project PROJECT] [SET] [--content] [--apply to-device|to-set [--stop-apps]]",
      "Compares the project's items on the device with the backup set (SET, default:\n"
      "latest) by last-write time and size (registry roots and databases by content) and\n"
      "lists each item that is only on the device, only in the set, newer or older on the\n"
      "device, or of another size. --content also compares the contents of the files found\n"
      "different, so that a file only touched counts as equal. --apply to-device restores\n"
      "what the set holds and the device has otherwise (changed or deleted there); --apply\n"
      "to-set backs up what the device holds otherwise (changed or new) into the set,\n"
      "replacing only those copies; each is verified again afterwards. Exit 0 when nothing\n"
      "differs (or only what is known to change all the time; with --apply: when every\n"
      "applied item is equal afterwards), 1 when differences were found.\n",
      {kProjectOption,
       {"--content", "", Takes::kNothing, "", "compare the contents of the files whose dates differ"},
       {"--apply", "", Takes::kValue, "to-device|to-set",
        "restore the differing items onto the device, or back them up into the set, then verify them"},
       {"--stop-apps", "", Takes::kNothing, "", "with --apply to-device: stop running applications first"},
       kPasswordFileOption},
      0,
      1,
      &RunDiff};
  return c;
}

}  // namespace talvo::cli
