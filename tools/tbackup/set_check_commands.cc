// tbackup compare, check and rm: the commands that look at backup sets alone, without
// the device.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_password.h"
#include "engine/operation_driver.h"
#include "project/backup_set.h"
#include "project/set_checksum.h"
#include "restore/compare_sets_operation.h"
#include "restore/integrity_operation.h"
#include "restore/item_patterns.h"
#include "restore/report_labels.h"
#include "restore/set_removal.h"
#include "restore/verify_start.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/item_words.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/report_output.h"
#include "tools/tbackup/set_command_support.h"
#include "tools/tbackup/set_ref.h"
#include "tools/tbackup/terminal_line.h"
#include "tools/tbackup/terminal_prompter.h"
#include "tools/tbackup/verify_commands.h"

namespace talvo::cli {
namespace {

using Takes = OptionSpec::Takes;

// Expects an object that is already open in j. On success it writes nothing, so the report of a
// finished run has no "error" key at all, and a reader must test for the key rather than for null.
void WriteErrorIfAny(JsonWriter& j, ErrorCode result, std::string_view what, int exit_code) {
  if (result == err::kOk) return;
  j.Key("error");
  WriteErrorObject(j, result, std::string(what) + ": " + ErrorPhrase(result), exit_code);
}

// ---- compare ---------------------------------------------------------------------------

struct CopyDifference {
  // The flags are independent: one pair of copies can differ in date, size and content at once.
  bool date = false, size = false, content = false;
};

// Date and content were judged by the comparison and are read back from the item, while size is
// compared here. Without a second copy all three flags stay false, so an item that exists on one
// side alone has an empty "differs_by" and is recognised by its status instead.
CopyDifference HowCopiesDiffer(const BackupItem& item, const ZipFileInfo* second) {
  CopyDifference d;
  if (second == nullptr) return d;
  d.date = item.date_state != kStateEqual;
  d.size = item.info.size != second->size;
  d.content = item.status == err::kItemDiffers;
  return d;
}

void WriteCopyJson(JsonWriter& j, FileTime time, uint64_t size, uint32_t crc) {
  j.BeginObject();
  j.Key("time");
  j.Time(time);
  j.Key("size");
  j.Unsigned(size);
  j.Key("crc");
  j.Unsigned(crc);
  j.EndObject();
}

// Finds both sets, obtains the passwords, runs the comparison through the driver and then reports
// from the finished operation. Each step before the report returns a non-zero code at once, so no
// partial report is printed for a set that could not be found or opened.
int RunCompare(const CommandArgs& args, CommandContext& ctx) {
  Project project;
  BackupSet first, second;
  if (const int rc = FindProjectAndSet(ctx, args, args.positional[0], &project, &first)) return rc;
  // Needs the project loaded by the line before, because the second set is looked up in that same
  // project.
  if (const int rc = FindSet(ctx, project, args.positional[1], "", &second)) return rc;
  std::u16string password, second_password;
  if (const int rc = SetPasswordOf(ctx, args, first, &password)) return rc;
  // The first set's password is tried on the second set before anything is asked. Two sets with
  // the same password therefore cost one question, and second_password stays empty unless the sets
  // really need different ones.
  if (!CheckSetPassword(second.path, password)) {
    if (const int rc = SetPasswordOf(ctx, args, second, &second_password)) return rc;
  }

  OperationDriver driver(&project);
  TerminalLine line(ctx.err);
  // The second set's own password answers the question for it.
  std::optional<std::u16string> scripted;
  if (!second_password.empty()) scripted = second_password;
  TerminalPrompter prompter(&line, ctx, false, scripted);
  ErrorCode result = err::kOk;
  // Two outcomes are kept apart here: a non-zero rc ends the command without a report, while an
  // error left in result still leads to a report of the items, marked as incomplete.
  if (const int rc = RunCheckingOperation(
          ctx, &line, &driver, "compare",
          [&] { return StartCompareSets(&driver, first.path, second.path, password, &prompter); },
          "the comparison of sets " + U8(first.name) + " and " + U8(second.name), &result)) {
    return rc;
  }
  const CompareSetsOperation& op = *driver.operation_as<CompareSetsOperation>();
  size_t differing = 0;
  // Anything but kItemDone counts, so missing entries weigh the same as differing ones. With five
  // items, of which three are done, one differs and one is missing in the first set, differing is
  // 2.
  for (const auto& item : op.items) differing += item->status != err::kItemDone ? 1 : 0;
  const int exit_code = ReportExitCode(result, differing == 0);

  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("project");
    j.String(project.name());
    j.Key("first_set");
    WriteSetJson(j, first);
    j.Key("second_set");
    WriteSetJson(j, second);
    j.Key("verdict");
    // The result is tested before the count: a comparison that stopped early may have found no
    // difference so far, and that must not be reported as "equal".
    j.String(result != err::kOk ? "incomplete" : differing == 0 ? "equal" : "differences");
    j.Key("differences");
    j.Unsigned(differing);
    WriteReportTotalsJson(j, op.processed, op.items.size(), op.elapsed);
    j.Key("items");
    j.BeginArray();
    for (const auto& item : op.items) {
      // Second() gives the other set's copy of the item, or null when it has none to give; both
      // cases are handled below.
      const ZipFileInfo* other = op.Second(*item);
      const CopyDifference d = HowCopiesDiffer(*item, other);
      j.BeginObject();
      WriteItemHeadJson(j, *item);
      WriteReportItemJson(j, *item, ReportKind::kCompareSets);
      j.Key("first");
      // For an item missing in the first set, item->info describes the second set's copy. Writing
      // it under "first" would claim a copy that does not exist, so "first" is null and the same
      // values go under "second" further down.
      if (item->status == err::kMissingInFirstSet) {
        j.Null();
      } else {
        WriteCopyJson(j, item->info.modified, item->info.size, item->info.crc);
      }
      j.Key("second");
      if (other != nullptr) {
        WriteCopyJson(j, other->modified, other->size, other->crc);
      } else if (item->status == err::kMissingInFirstSet) {
        WriteCopyJson(j, item->info.modified, item->info.size, item->info.crc);
      } else {
        // Reached when the item has no second copy and is not missing in the first set, which
        // means that it exists in the first set alone.
        j.Null();
      }
      j.Key("differs_by");
      j.BeginArray();
      // The words come in a fixed order, and several can appear together: a copy with a new time
      // and a new length but no content verdict gives ["date","size"].
      if (d.date) j.String("date");
      if (d.size) j.String("size");
      if (d.content) j.String("content");
      j.EndArray();
      j.EndObject();
    }
    j.EndArray();
    WriteErrorIfAny(j, result, "the comparison did not finish", exit_code);
    j.EndObject();
    j.Finish();
    return exit_code;
  }
  // --quiet silences a successful run only; differences or a failure are printed regardless.
  if (!ctx.quiet || exit_code != kExitOk) {
    std::fprintf(ctx.out, "Comparison of set %s (1) with set %s (2)\n", U8(first.name).c_str(),
                 U8(second.name).c_str());
    for (const auto& item : op.items) {
      // Equal items are left out of the text unless --verbose is given, whereas the JSON above
      // lists them in either case.
      if (!ctx.verbose && item->status == err::kItemDone) continue;
      WriteReportItemText(ctx.out, *item);
      const ZipFileInfo* other = op.Second(*item);
      const CopyDifference d = HowCopiesDiffer(*item, other);
      // The two detail lines show time and size, so they are skipped when those agree. A pair that
      // differs in content alone gets just its item line.
      if (other == nullptr || (!d.date && !d.size)) continue;
      // The empty string printed with %20s is the indentation of 20 columns. The casts make the
      // 64-bit sizes match %llu on platforms where uint64_t is another type.
      std::fprintf(ctx.out, "%20s1: %s %12llu bytes\n%20s2: %s %12llu bytes\n", "",
                   LocalTimeText(item->info.modified).c_str(), static_cast<unsigned long long>(item->info.size), "",
                   LocalTimeText(other->modified).c_str(), static_cast<unsigned long long>(other->size));
    }
    WriteReportTotalsText(ctx.out, op.processed, op.items.size(), op.elapsed);
    if (result != err::kOk) {
      std::fprintf(ctx.out, "Result: %s\n", ErrorPhrase(result).c_str());
    } else if (differing == 0) {
      std::fprintf(ctx.out, "Verdict: the sets are equal\n");
    } else {
      // Noun and verb change together: "1 item differs", "3 items differ".
      std::fprintf(ctx.out, "Verdict: %zu item%s differ%s\n", differing, differing == 1 ? "" : "s",
                   differing == 1 ? "s" : "");
    }
  }
  return exit_code;
}

// ---- check -----------------------------------------------------------------------------

struct QuickCheck {
  bool passed = false;
  // Null exactly when the check passed; QuickCheckText and the JSON report choose their wording by
  // it.
  const char* problem = nullptr;  // "missing", "unreadable", "walk_failed", "mismatch"
  // Each value is empty when it could not be obtained, which keeps a real checksum of 0 distinct
  // from no checksum.
  std::optional<uint32_t> stored, computed;
};

// Reads the stored checksum and computes the current one separately, so that a failure can be
// explained with both values. The variable value serves both calls and is therefore copied out
// after each, and only on success.
QuickCheck RunQuickCheck(const BackupSet& set) {
  QuickCheck q;
  uint32_t value = 0;
  const ErrorCode read = ReadSetChecksum(set.path, &value);
  if (read == err::kOk) q.stored = value;
  const ErrorCode walked = ComputeSetChecksum(set.path, &value);
  if (walked == err::kOk) q.computed = value;
  // The verdict comes from CheckSetChecksum, not from comparing the two values above; these only
  // explain it.
  q.passed = CheckSetChecksum(set.path, nullptr);
  if (q.passed) return q;
  // The order decides which cause is named when several apply. If project.crc is missing and the
  // archives cannot be listed either, the problem is "missing"; "mismatch" remains for the case
  // where both values were obtained.
  if (read == err::kFileNotFound) {
    q.problem = "missing";
  } else if (read != err::kOk) {
    q.problem = "unreadable";
  } else if (walked != err::kOk) {
    q.problem = "walk_failed";
  } else {
    q.problem = "mismatch";
  }
  return q;
}

std::string QuickCheckText(const QuickCheck& q) {
  char hex[16];
  if (q.passed) {
    // Eight digits with leading zeros, so 0x1a2b prints as 00001a2b. With the terminating null
    // that takes 9 of the 16 bytes.
    std::snprintf(hex, sizeof hex, "%08x", q.stored.value_or(0));
    return std::string("passed (project.crc ") + hex + ")";
  }
  // Copied into a std::string so that == below compares the text and not pointers. It relies on
  // problem being set whenever passed is false, as RunQuickCheck ensures.
  const std::string problem = q.problem;
  if (problem == "missing") return "failed: the set has no project.crc";
  if (problem == "unreadable") return "failed: project.crc is damaged";
  if (problem == "walk_failed") return "failed: the set's archives cannot be listed";
  char both[64];
  // Two values of 8 digits and 20 characters between them make 36, plus the null, within the 64
  // bytes.
  std::snprintf(both, sizeof both, "%08x, the archives give %08x", q.stored.value_or(0), q.computed.value_or(0));
  return std::string("failed: project.crc holds ") + both;
}

int RunCheck(const CommandArgs& args, CommandContext& ctx) {
  const bool deep = args.Has("--deep");
  const std::string set_ref = SetRefOrLatest(args);
  Project project;
  BackupSet set;
  if (const int rc = FindProjectAndSet(ctx, args, set_ref, &project, &set)) return rc;
  // Runs with --deep as well, and before any password is asked for, since it needs none.
  const QuickCheck quick = RunQuickCheck(set);

  // Declared outside the block below because the report reads the operation from it long after the
  // check has ended. It stays empty without --deep.
  std::optional<OperationDriver> driver;
  ErrorCode result = err::kOk;
  if (deep) {
    std::u16string password;
    if (const int rc = SetPasswordOf(ctx, args, set, &password)) return rc;
    driver.emplace(&project);
    TerminalLine line(ctx.err);
    TerminalPrompter prompter(&line, ctx, false, std::nullopt);
    if (const int rc = RunCheckingOperation(
            ctx, &line, &*driver, "check",
            [&] { return StartIntegrityCheck(&*driver, set.path, password, &prompter); },
            "the integrity check of set " + U8(set.name), &result)) {
      return rc;
    }
  }
  // From here on a null op means that no deep check was asked for, and the report branches on it.
  const IntegrityOperation* op = deep ? driver->operation_as<IntegrityOperation>() : nullptr;
  size_t damaged = 0;
  if (op != nullptr) {
    for (const auto& item : op->items) damaged += item->status != err::kItemDone ? 1 : 0;
  }
  // Both checks must agree. A set whose project.crc matches but which has one bad entry is
  // damaged, and so is one whose entries all pass while project.crc does not match. Without
  // --deep, damaged is 0 and the quick check alone decides.
  const bool valid = quick.passed && damaged == 0;
  const int exit_code = ReportExitCode(result, valid);

  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    WriteProjectAndSetJson(j, project, set);
    j.Key("verdict");
    j.String(result != err::kOk ? "incomplete" : valid ? "valid" : "damaged");
    j.Key("quick");
    j.BeginObject();
    j.Key("passed");
    j.Bool(quick.passed);
    j.Key("problem");
    if (quick.problem != nullptr) {
      j.String(quick.problem);
    } else {
      j.Null();
    }
    j.Key("stored_checksum");
    if (quick.stored) {
      j.Unsigned(*quick.stored);
    } else {
      j.Null();
    }
    j.Key("computed_checksum");
    if (quick.computed) {
      j.Unsigned(*quick.computed);
    } else {
      j.Null();
    }
    j.EndObject();
    j.Key("deep");
    // "deep" is null when the check was not run, which differs from an object with "damaged" 0,
    // the result of a run that found nothing.
    if (op == nullptr) {
      j.Null();
    } else {
      j.BeginObject();
      j.Key("entries");
      j.Unsigned(op->items.size());
      j.Key("damaged");
      j.Unsigned(damaged);
      WriteReportTotalsJson(j, op->processed, op->items.size(), op->elapsed);
      j.Key("items");
      j.BeginArray();
      for (const auto& item : op->items) {
        // "entries" counts all items, but the list holds just the failed ones unless --verbose is
        // given: 200 entries with 2 damaged give a list of 2.
        if (item->status == err::kItemDone && !ctx.verbose) continue;
        j.BeginObject();
        WriteItemHeadJson(j, *item);
        WriteReportItemJson(j, *item, ReportKind::kIntegrity);
        j.Key("archive_unreadable");
        // Kind 0 marks a row that stands for a whole archive that could not be read, not for an
        // entry inside one.
        j.Bool(item->kind == 0);
        j.EndObject();
      }
      j.EndArray();
      j.EndObject();
    }
    WriteErrorIfAny(j, result, "the integrity check did not finish", exit_code);
    j.EndObject();
    j.Finish();
    return exit_code;
  }
  if (!ctx.quiet || exit_code != kExitOk) {
    std::fprintf(ctx.out, "Integrity of set %s\n", U8(set.name).c_str());
    std::fprintf(ctx.out, "Quick check: %s\n", QuickCheckText(quick).c_str());
    if (op != nullptr) {
      std::fprintf(ctx.out, "Deep check: %zu entries, %zu damaged\n", op->items.size(), damaged);
      for (const auto& item : op->items) {
        if (ctx.verbose || item->status != err::kItemDone) WriteReportItemText(ctx.out, *item);
      }
      WriteReportTotalsText(ctx.out, op->processed, op->items.size(), op->elapsed);
    } else if (!quick.passed) {
      std::fprintf(ctx.out, "The deep check ('tbackup check --deep') names the damaged entries.\n");
    }
    if (result != err::kOk) {
      std::fprintf(ctx.out, "Result: %s\n", ErrorPhrase(result).c_str());
    } else if (valid) {
      // The CRC claim is added only after a deep check, because the quick check reads no file
      // data.
      std::fprintf(ctx.out, "Verdict: valid backup set%s\n",
                   op != nullptr ? ": every stored file passed its CRC check" : "");
    } else {
      std::fprintf(ctx.out, "Verdict: the backup set may be corrupted\n");
    }
  }
  return exit_code;
}

// ---- rm --------------------------------------------------------------------------------

int RunRm(const CommandArgs& args, CommandContext& ctx) {
  std::string set_ref;
  std::vector<std::u16string> paths;
  // With true the first argument is taken as the set even if it begins with a slash, so a removal
  // never falls back to the latest set by default.
  if (const int rc = SplitSetAndPaths(ctx, args, true, &set_ref, &paths)) return rc;
  Project project;
  BackupSet set;
  if (const int rc = FindProjectAndSet(ctx, args, set_ref, &project, &set)) return rc;
  ItemList items;
  std::vector<SetProblem> problems;
  // A path that matches nothing ends the command here, before anything is removed, even if the
  // other paths matched.
  if (const int rc = LoadAndSelectItems(ctx, set, paths, &SelectItemsByPatterns, &items, &problems)) return rc;
  std::vector<std::u16string> chosen;
  for (auto& item : items) {
    item->date_state = item->content_state = kStateOnlyInSet;  // every item was read from the set
    if (item->selected) chosen.push_back(item->path);
  }
  // Has to be asked before the removal changes the archives, since the report tells whether the
  // set was intact beforehand.
  const bool was_intact = CheckSetChecksum(set.path, nullptr);

  TerminalLine line(ctx.err);
  // ctx borrows a local object here, so the pointer is reset right after the removal, ahead of
  // every return that follows.
  ctx.line = &line;
  TerminalPrompter prompter(&line, ctx, args.Has(kYesOption.name), std::nullopt);
  const ErrorCode result = DeleteSelectedFromSet(&items, set.path, &prompter);
  ctx.line = nullptr;
  if (result == err::kCancelledBeforeStart) {
    return ctx.FailMessage(kExitFailure, result, "nothing was removed: the question was answered No (--yes answers Yes)");
  }
  // What is still selected was not reached (the removal stopped at a failure).
  std::vector<std::u16string> kept;
  for (const auto& item : items) {
    if (item->selected) kept.push_back(item->path);
  }
  std::vector<std::u16string> removed;
  for (const std::u16string& path : chosen) {
    // Removed is what was chosen minus what is still selected. If a, b and c were chosen and the
    // removal stopped at b, kept holds b and c, and removed holds a.
    if (std::find(kept.begin(), kept.end(), path) == kept.end()) removed.push_back(path);
  }
  const int exit_code = result == err::kOk ? kExitOk : ExitCodeFor(result);

  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    WriteProjectAndSetJson(j, project, set);
    j.Key("removed");
    j.BeginArray();
    for (const std::u16string& p : removed) j.String(p);
    j.EndArray();
    j.Key("not_removed");
    j.BeginArray();
    for (const std::u16string& p : kept) j.String(p);
    j.EndArray();
    j.Key("checksum_renewed");
    j.Bool(was_intact);
    // These problems were found while loading the set, before the removal, and are reported even
    // when the removal succeeded.
    WriteProblemsJson(j, problems);
    WriteErrorIfAny(j, result, "the removal stopped", exit_code);
    j.EndObject();
    j.Finish();
    return exit_code;
  }
  for (const std::u16string& p : removed) {
    if (ctx.verbose) std::fprintf(ctx.out, "  removed %s\n", U8(p).c_str());
  }
  WriteProblemsText(ctx.out, problems);
  // Printed even with --quiet, because it reports a failure.
  if (result != err::kOk) {
    std::fprintf(ctx.out, "Removal stopped: %s; %zu item%s left in the set\n", ErrorPhrase(result).c_str(),
                 kept.size(), kept.size() == 1 ? "" : "s");
  }
  if (!ctx.quiet || exit_code != kExitOk) {
    std::fprintf(ctx.out, "%zu of %zu items removed from set %s\n", removed.size(), chosen.size(),
                 U8(set.name).c_str());
    if (!was_intact) {
      std::fprintf(ctx.out, "The set failed its quick check before the removal; project.crc was left as it was.\n");
    }
  }
  return exit_code;
}

}  // namespace

// The command is built on the first call and lives until the program ends, so callers may keep the
// reference. The two counts are the least and the most positional arguments; RunCompare indexes
// both without checking and depends on them.
const Command& CompareCommand() {
  static const Command c{
      "compare",
      "compare two backup sets of a project, entry by entry",
      "[--project PROJECT] SET1 SET2",
      "Puts two backup sets side by side: every entry of either set is listed when it is\n"
      "missing in the other ((1): only in the first, (2): only in the second) or its copies\n"
      "differ, with how they differ by date, size and content. Nothing is written. Exit 0\n"
      "when the sets hold the same, 1 when they differ.\n",
      {kProjectOption, kPasswordFileOption},
      2,
      2,
      &RunCompare};
  return c;
}

// The counts 0 and 1 make SET optional, and SetRefOrLatest fills it in. The password file matters
// for --deep alone.
const Command& CheckCommand() {
  static const Command c{
      "check",
      "check a backup set's integrity: its checksum, or every entry's CRC",
      "[--project PROJECT] [SET] [--deep]",
      "The quick check compares the CRC values that the set's archives record with the\n"
      "set's project.crc, without reading any data. --deep also reads every entry to its\n"
      "end and lists each one whose data fails its CRC (DataError(CRC)), cannot be\n"
      "inflated, or lies in an archive that cannot be opened. Exit 0 for a valid set, 1\n"
      "when damage was found.\n",
      {kProjectOption,
       {"--deep", "", Takes::kNothing, "", "read every entry and recompute its CRC-32"},
       kPasswordFileOption},
      0,
      1,
      &RunCheck};
  return c;
}

// At least two arguments are required, the set and one path, so a bare set name cannot be read as
// a request to empty it. There is no password option because RunRm asks for none.
const Command& RmCommand() {
  static const Command c{
      "rm",
      "remove items from a backup set",
      "[--project PROJECT] SET PATH... [--yes]",
      "Takes the stored copies of the items below the device PATHs (files or folders; * and ?\n"
      "match within the whole path) out of the backup set: each is removed from its cluster,\n"
      "or its archive is deleted when it was the only entry, and the set's project.crc is\n"
      "renewed so that the set still passes its quick check. The device is not touched.\n"
      "Asks first; --yes answers Yes.\n",
      {kProjectOption, kYesOption},
      2,
      kAnyCount,
      &RunRm};
  return c;
}

}  // namespace talvo::cli
