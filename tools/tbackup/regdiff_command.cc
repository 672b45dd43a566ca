/*
 * Compares the device's registry with the captures in one backup set and reports the differences
 * as text, HTML or JSON. RunRegdiff checks the options, opens the set and runs the comparison on
 * an operation driver. The RegistryDiff in the driver's finished operation then feeds the verdict,
 * the report file and the JSON document alike, so the driver has to live until the last output is
 * written. A wrong option ends the command before the set is opened.
 */
#include "tools/tbackup/regdiff_command.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/text.h"
#include "engine/operation_driver.h"
#include "platform/fs/host_folder.h"
#include "project/registry_items.h"
#include "restore/registry_compare_operation.h"
#include "restore/verify_start.h"
#include "sysdata/registry_diff_report.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/report_output.h"
#include "tools/tbackup/set_command_support.h"
#include "tools/tbackup/set_ref.h"
#include "tools/tbackup/terminal_line.h"
#include "tools/tbackup/terminal_prompter.h"

namespace talvo::cli {
namespace {

using Takes = OptionSpec::Takes;

// A root by its name ("HKEY_LOCAL_MACHINE"), its short name ("HKLM") or its capture's
// name ("hkey_local_machine.reg"), without regard to case; null for none.
const RegistryRootInfo* RootNamed(const std::string& text) {
  std::u16string name;
  // Text that cannot be converted gives null like an unknown name, so the caller's one usage
  // message covers both.
  if (!Utf8ToUtf16(text, &name)) return nullptr;
  for (const RegistryRootInfo& root : RegistryRoots()) {
    if (EqualsNoCase(name, root.name) || EqualsNoCase(name, root.short_name) || EqualsNoCase(name, root.file_name)) {
      return &root;
    }
  }
  return nullptr;
}

const char* EntryKindWord(DiffKind kind) {
  switch (kind) {
    case DiffKind::kValueAdded: return "value_added";
    case DiffKind::kValueDeleted: return "value_deleted";
    case DiffKind::kValueModified: return "value_modified";
    case DiffKind::kKeyAdded: return "key_added";
    case DiffKind::kKeyDeleted: return "key_deleted";
    // WriteSectionsJson skips key headings before it asks for a word, so this one does not appear
    // in its entries.
    default: return "heading";
  }
}

const char* SectionStateWord(const RegistryDiffSection& section) {
  // Tested before the general failure because this status also differs from kOk: a root without a
  // capture in the set would otherwise read "failed". The entries decide only once the status is
  // kOk.
  if (section.status == err::kOnDeviceNotInSet) return "not_in_backup";
  if (section.status != err::kOk) return "failed";
  return section.entries.empty() ? "equal" : "different";
}

// Writes `bytes` as the host file `path`, replacing it. 0 or the error.
ErrorCode WriteHostFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path file(path);
  std::u16string name;
  // A path that ends in a slash, such as "out/", has an empty file name and is refused here,
  // before any folder is opened.
  if (!Utf8ToUtf16(file.filename().string(), &name) || name.empty()) return err::kInvalidName;
  std::unique_ptr<platform::HostFolder> folder;
  // A bare name such as "diff.html" has no parent part, so the current folder is opened for it.
  const std::string parent = file.parent_path().empty() ? "." : file.parent_path().string();
  if (const ErrorCode e = platform::HostFolder::Open(parent, &folder)) return e;
  std::unique_ptr<platform::HostFile> out;
  if (const ErrorCode e = folder->CreateFile(name, &out)) return e;
  if (const ErrorCode e = out->Write(bytes.data(), static_cast<uint32_t>(bytes.size()))) return e;
  // Commit comes last: a failed write returns above without reaching it.
  return out->Commit(0);
}

void WriteSectionsJson(JsonWriter& j, const RegistryDiff& diff) {
  j.Key("roots");
  j.BeginArray();
  for (const RegistryDiffSection& section : diff.sections) {
    // When the diff does not ask to omit them, roots without a capture stay in the array with the
    // state "not_in_backup".
    if (diff.omit_missing_roots && section.status == err::kOnDeviceNotInSet) continue;
    j.BeginObject();
    j.Key("root");
    j.String(section.name);
    j.Key("state");
    j.String(SectionStateWord(section));
    j.Key("error");
    // A missing capture is a state and not an error, so "error" is null for it as it is for a
    // compared root.
    if (section.status != err::kOk && section.status != err::kOnDeviceNotInSet) {
      WriteErrorObject(j, section.status);
    } else {
      j.Null();
    }
    j.Key("entries");
    j.BeginArray();
    // This views the name inside the section's entry, so the loop has to go over references, not
    // copies. It starts empty for each section. A heading "Software\X" followed by a modified
    // value "Size" gives one object with the key "Software\X" and the value "Size"; the heading
    // itself gives none.
    std::u16string_view heading;  // the key the value entries that follow belong to
    for (const DiffEntry& e : section.entries) {
      if (e.kind == DiffKind::kKeyHeading) {
        heading = e.name;
        continue;
      }
      const bool value = e.kind == DiffKind::kValueAdded || e.kind == DiffKind::kValueDeleted ||
                         e.kind == DiffKind::kValueModified;
      j.BeginObject();
      j.Key("kind");
      j.String(EntryKindWord(e.kind));
      j.Key("key");
      j.String(value ? heading : std::u16string_view(e.name));
      if (value) {
        j.Key("value");
        j.String(e.name);
        j.Key("text");
        // The "text" member is present for every value entry; null says that the diff holds no
        // text, which differs from an empty string.
        if (e.has_text) {
          j.String(e.text);
        } else {
          j.Null();
        }
      }
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
  }
  j.EndArray();
}

int RunRegdiff(const CommandArgs& args, CommandContext& ctx) {
  const std::string html_file = OptionValue(args, "--html");
  const std::string text_file = OptionValue(args, "--text");
  // An empty FILE counts as not given, both here and below, so past this check at most one of the
  // two names is set.
  if (!html_file.empty() && !text_file.empty()) return ctx.Usage("--html and --text exclude each other");
  const RegistryRootInfo* root = nullptr;
  // Has is asked rather than the value compared with "", so that an empty ROOT is looked up and
  // not taken as the option being absent.
  if (args.Has("--root")) {
    root = RootNamed(OptionValue(args, "--root"));
    if (root == nullptr) {
      return ctx.Usage("--root takes HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_USERS (or HKCR, "
                       "HKCU, HKLM, HKU)");
    }
  }
  const std::string set_ref = SetRefOrLatest(args);
  Project project;
  BackupSet set;
  std::u16string password;
  if (const int rc = FindProjectAndOpenSet(ctx, args, set_ref, &project, &set, &password)) return rc;

  // The driver keeps to the project by pointer, so the project is declared first and outlives it.
  OperationDriver driver(&project);
  TerminalLine line(ctx.err);
  TerminalPrompter prompter(&line, ctx, false, std::nullopt);
  ErrorCode result = err::kOk;
  // A nonzero return ends the command at once. Otherwise the operation's own error may still be in
  // `result`, and the output below then marks the comparison as incomplete.
  if (const int rc = RunCheckingOperation(
          ctx, &line, &driver, "regdiff",
          [&] {
            return StartRegistryCompare(&driver, set.path, password, root != nullptr ? root->kind : 0, &prompter);
          },
          "the registry comparison of set " + U8(set.name), &result)) {
    return rc;
  }
  const RegistryDiff& diff = driver.operation_as<RegistryCompareOperation>()->diff;
  // Roots without a capture count neither as compared nor as different. With one root equal and
  // another not in the set, both flags end true; a root that failed to compare clears `good` just
  // as a difference does.
  bool any_compared = false, good = true;
  for (const RegistryDiffSection& section : diff.sections) {
    if (section.status == err::kOnDeviceNotInSet) continue;
    any_compared = true;
    if (section.status != err::kOk || !section.entries.empty()) good = false;
  }
  // This applies only to a root asked for by name, and comes before the report file is written.
  if (root != nullptr && !any_compared) {
    return ctx.FailMessage(kExitNotFound, err::kFileNotFound,
                           "set " + U8(set.name) + " holds no capture of " + U8(root->name));
  }

  const std::string& file = !html_file.empty() ? html_file : text_file;
  // An unfinished comparison writes no file, so an earlier report under that name is not replaced
  // by a partial one.
  if (!file.empty() && result == err::kOk) {
    std::string bytes;
    if (!html_file.empty()) {
      bytes = "\xEF\xBB\xBF" + ToUtf8(RegistryDiffHtml(diff));  // a browser takes the byte order mark as UTF-8
    } else {
      bytes = RegistryDiffTextFileBytes(diff);
    }
    if (const ErrorCode e = WriteHostFile(file, bytes)) return ctx.Fail(e, "cannot write " + file);
  }
  const int exit_code = ReportExitCode(result, good);

  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    WriteProjectAndSetJson(j, project, set);
    j.Key("verdict");
    j.String(result != err::kOk ? "incomplete" : good ? "no_difference" : "differences");
    WriteSectionsJson(j, diff);
    j.Key("written");
    // The file's name appears only if it was written; the differences are in the document either
    // way.
    if (file.empty() || result != err::kOk) {
      j.Null();
    } else {
      j.String(file);
    }
    if (result != err::kOk) {
      j.Key("error");
      WriteErrorObject(j, result, "the comparison did not finish: " + ErrorPhrase(result), exit_code);
    }
    j.EndObject();
    j.Finish();
    return exit_code;
  }
  // With -q a result other than success is still printed; only the exit 0 case is silent.
  if (!ctx.quiet || exit_code != kExitOk) {
    if (file.empty()) {
      std::u16string text = RegistryDiffText(diff);
      // A leading byte order mark belongs to a file, not to text printed on stdout, so it is
      // dropped before the conversion to UTF-8.
      if (!text.empty() && text.front() == u'\xFEFF') text.erase(0, 1);
      std::fprintf(ctx.out, "%s\n", ToUtf8(text).c_str());
    } else if (result == err::kOk) {
      std::fprintf(ctx.out, "The report is in %s\n", file.c_str());
    }
    if (result != err::kOk) {
      std::fprintf(ctx.out, "Result: %s\n", ErrorPhrase(result).c_str());
    } else {
      std::fprintf(ctx.out, "Verdict: %s\n", good ? "no difference found" : "the registry differs from the backup");
    }
  }
  return exit_code;
}

}  // namespace

const Command& RegdiffCommand() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const Command c{
      "regdiff",
      "show how the device's registry differs from a backup set's captures",
      "[--project PROJECT] [SET] [--root ROOT] [--html FILE|--text FILE]",
      "Captures the device's registry roots afresh and compares each with its capture in the\n"
      "backup set (SET, default: latest): keys added (++, only the top-most of a new tree)\n"
      "and deleted (--), and below each key the values added, deleted and modified (~~),\n"
      "with the first 30 characters of a string's new text. --root compares one root\n"
      "(HKLM, HKCU, HKCR, HKU or the full name). The report goes to stdout, or as HTML\n"
      "(--html) or as the exported text (--text, UTF-16) into FILE. Nothing is written on\n"
      "the device. Exit 0 when nothing differs, 1 when the registry differs.\n",
      {kProjectOption,
       {"--root", "", Takes::kValue, "ROOT", "compare this root only"},
       {"--html", "", Takes::kValue, "FILE", "write the report as HTML into FILE"},
       {"--text", "", Takes::kValue, "FILE", "write the report as text (UTF-16) into FILE"},
       kPasswordFileOption},
      0,
      1,
      &RunRegdiff};
  return c;
}

}  // namespace talvo::cli
