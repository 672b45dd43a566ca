/*
 * Carries out the commands that list, create, show, choose, change and delete backup projects, and
 * describes them to the command parser in static Command tables. A handler checks its options,
 * finds the project by name, does its work through the project modules and prints text or JSON; a
 * nonzero code from a helper is returned as the exit code. The project list and the global options
 * are shared, and the options hold the current project as a position in that list. Because
 * creating or deleting can shift positions, those handlers take the current project's folder first
 * and restore it afterwards with KeepCurrentProject.
 */
#include "tools/tbackup/project_commands.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "core/options.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "project/encryption_page_rules.h"
#include "project/folder_tree.h"
#include "project/new_project_checks.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/project_record.h"
#include "schedule/schedule_settings.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/password_source.h"
#include "tools/tbackup/project_ref.h"
#include "tools/tbackup/terminal_line.h"
#include "tools/tbackup/terminal_prompter.h"

namespace talvo::cli {
namespace {

using Takes = OptionSpec::Takes;

std::string U8(std::u16string_view text) { return ToUtf8(text); }

// "Internal storage" or the card's folder name.
std::u16string LocationLabel(std::u16string_view folder) {
  // A negative index means the folder lies on no card, so the label falls back to internal
  // storage.
  const int card = CardIndexForPath(folder);
  if (card < 0) return u"Internal storage";
  const std::u16string root = CardRoot(card);
  return root.substr(1, root.size() - 2);
}

// One row serves both directions: CompressionName searches by value and ParseCompression by name.
// A new level needs a row in the table, and its word in the option help and in the two usage
// messages.
struct NamedValue {
  const char* name;
  uint16_t value;
};
constexpr NamedValue kCompressions[] = {{"normal", kCompressionNormal},
                                        {"maximum", kCompressionMaximum},
                                        {"fastest", kCompressionFastest},
                                        {"none", kCompressionOff}};

const char* CompressionName(uint16_t compression) {
  for (const NamedValue& c : kCompressions) {
    if (c.value == compression) return c.name;
  }
  // A stored value outside the table is shown as normal, so the output has a word even for a
  // record with an unknown level.
  return "normal";
}

// The match is exact and case-sensitive, so Normal is refused. On failure *out is left alone,
// which lets callers pass the record's field directly and keep its earlier value.
bool ParseCompression(const std::string& text, uint16_t* out) {
  for (const NamedValue& c : kCompressions) {
    if (text == c.name) {
      *out = c.value;
      return true;
    }
  }
  return false;
}

// Accepts one to four decimal digits, that is 0 to 9999; 0007 gives 7, while -1, +5, 12345 and an
// empty text are refused before *out is touched.
bool ParseCount(const std::string& text, uint16_t* out) {
  // The length limit keeps the result inside uint16_t, and together with the digit check it means
  // std::stoul below cannot throw.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = static_cast<uint16_t>(std::stoul(text));
  return true;
}

const char* ScheduleModeName(const Project& p) { return ScheduleModeWord(ScheduleModeOf(p.record)); }

// Finds an inserted card by the name a user types, ignoring case. The first match wins, and *root
// is written only then, so a failed search leaves the caller's value as it was.
bool FindCardRoot(const std::string& name, std::u16string* root) {
  const std::u16string wanted = FromUtf8(name);
  for (int i = 0; i < CardCount(); ++i) {
    const std::u16string r = CardRoot(i);
    if (EqualsNoCase(r.substr(1, r.size() - 2), wanted) || EqualsNoCase(r, wanted)) {
      *root = r;
      return true;
    }
  }
  return false;
}

// The settings options that `project new` and `project set` share, and their parsing.
const OptionSpec kCompressionOption{"--compression", "", Takes::kValue, "LEVEL",
                                    "normal, maximum, fastest (the default of a new project) or none"};
const OptionSpec kMaxSetsOption{"--max-sets", "", Takes::kValue, "N",
                                "how many backup sets to keep, 0 = unlimited"};
const OptionSpec kEncryptOption{"--encrypt", "", Takes::kValue, "METHOD",
                                "zip (traditional, fast), aes (WinZip AES, slow), or off"};
const OptionSpec kStorePasswordOption{"--store-password", "", Takes::kNothing, "",
                                      "keep the password (scrambled) in the project: scheduled backups need it"};
const OptionSpec kNoStorePasswordOption{"--no-store-password", "", Takes::kNothing, "", "keep no password"};
const OptionSpec kKnownFilesOption{"--encrypt-known-files", "", Takes::kNothing, "",
                                   "encrypt program files too (--no-encrypt-known-files: not)"};
const OptionSpec kNoKnownFilesOption{"--no-encrypt-known-files", "", Takes::kNothing, "", ""};
const OptionSpec kStopAppsOption{"--stop-apps", "", Takes::kNothing, "",
                                 "stop applications before a backup (--no-stop-apps: not)"};
const OptionSpec kNoStopAppsOption{"--no-stop-apps", "", Takes::kNothing, "", ""};
const OptionSpec kContentUpdateOption{"--content-update", "", Takes::kNothing, "",
                                      "compare contents, not only dates, when updating (--no-content-update: not)"};
const OptionSpec kNoContentUpdateOption{"--no-content-update", "", Takes::kNothing, "", ""};

// Applies the flag pairs of the command line to `flags`.
void ApplySwitches(const CommandArgs& args, uint16_t* flags) {
  // Only plain on/off flags belong in this table. The encryption flags are left out because they
  // depend on a password and, for an existing project, on the rules of the encryption page.
  const struct {
    const char* on;
    const char* off;
    uint16_t flag;
  } switches[] = {{"--stop-apps", "--no-stop-apps", kProjectFlagStopApps},
                  {"--content-update", "--no-content-update", kProjectFlagContentUpdate}};
  for (const auto& s : switches) {
    // With neither option the bit keeps its value, which is how project set leaves alone what was
    // not mentioned. With both, the off option wins because it is applied second.
    if (args.Has(s.on)) *flags |= s.flag;
    // ~ works on an int, so the cast brings the mask back to 16 bits before it clears the one
    // flag.
    if (args.Has(s.off)) *flags &= static_cast<uint16_t>(~s.flag);
  }
}

// Writes one project as a JSON object and leaves Finish to the caller. The password itself is not
// written, only whether the project stores it.
void WriteProjectJson(JsonWriter& j, const Project& p) {
  std::u16string newest;
  uint32_t count = 0;
  // The result is kept rather than returned: a project without a set to name is still described,
  // and its newest_set becomes null further down.
  const ErrorCode found = FindBackupSet(p, true, &newest, &count);
  j.BeginObject();
  j.Key("name");
  j.String(p.name());
  j.Key("default");
  j.Bool(p.is_default);
  j.Key("folder");
  j.String(p.folder);
  j.Key("location");
  j.String(LocationLabel(p.folder));
  j.Key("compression");
  j.String(CompressionName(p.record.compression));
  j.Key("max_sets");
  j.Unsigned(p.record.max_sets);
  j.Key("stop_apps");
  j.Bool(p.has_flag(kProjectFlagStopApps));
  j.Key("content_update");
  j.Bool(p.has_flag(kProjectFlagContentUpdate));
  j.Key("encryption");
  j.BeginObject();
  j.Key("enabled");
  j.Bool(p.has_flag(kProjectFlagEncrypt));
  j.Key("method");
  // The AES bit says something only while encryption is on, so with encryption off the method is
  // null instead of zip.
  if (p.has_flag(kProjectFlagEncrypt)) {
    j.String(p.has_flag(kProjectFlagAes) ? "aes" : "zip");
  } else {
    j.Null();
  }
  j.Key("store_password");
  j.Bool(p.has_flag(kProjectFlagStorePassword));
  j.Key("encrypt_known_files");
  j.Bool(p.has_flag(kProjectFlagEncryptKnownFiles));
  j.EndObject();
  j.Key("schedule");
  j.String(ScheduleModeName(p));
  j.Key("sets");
  j.Unsigned(count);
  j.Key("newest_set");
  if (found == err::kOk) {
    j.String(SetNameOfPath(newest));
  } else {
    j.Null();
  }
  j.EndObject();
}

// Prints the same facts in either form and looks up the backup sets each time, so the count is the
// one at the moment of printing. Callers decide about --quiet; this function does not look at it.
void PrintProject(CommandContext& ctx, const Project& p) {
  if (ctx.json) {
    JsonWriter j(ctx.out);
    WriteProjectJson(j, p);
    j.Finish();
    return;
  }
  std::u16string newest;
  uint32_t count = 0;
  const ErrorCode found = FindBackupSet(p, true, &newest, &count);
  const bool encrypted = p.has_flag(kProjectFlagEncrypt);
  std::string encryption = "off";
  if (encrypted) {
    // Builds the line piece by piece, for example "Safe AES (slow), password stored, known files
    // too". The parts after the method appear only for an encrypting project.
    encryption = p.has_flag(kProjectFlagAes) ? "Safe AES (slow)" : "Default zip (fast)";
    encryption += p.has_flag(kProjectFlagStorePassword) ? ", password stored" : ", password not stored";
    if (p.has_flag(kProjectFlagEncryptKnownFiles)) encryption += ", known files too";
  }
  // The strings that U8 returns live until the end of the whole fprintf call, so their c_str()
  // pointers stay valid while it prints. Storing such a pointer in a variable first would leave it
  // dangling.
  std::fprintf(ctx.out, "Project         %s%s\n", U8(p.name()).c_str(), p.is_default ? " (default project)" : "");
  std::fprintf(ctx.out, "Folder          %s (%s)\n", U8(p.folder).c_str(), U8(LocationLabel(p.folder)).c_str());
  std::fprintf(ctx.out, "Compression     %s\n", CompressionName(p.record.compression));
  std::fprintf(ctx.out, "Max sets        %u%s\n", p.record.max_sets, p.record.max_sets == 0 ? " (unlimited)" : "");
  std::fprintf(ctx.out, "Encryption      %s\n", encryption.c_str());
  std::fprintf(ctx.out, "Stop apps       %s\n", p.has_flag(kProjectFlagStopApps) ? "yes" : "no");
  std::fprintf(ctx.out, "Content update  %s\n", p.has_flag(kProjectFlagContentUpdate) ? "yes" : "no");
  std::fprintf(ctx.out, "Schedule        %s\n", ScheduleModeName(p));
  std::fprintf(ctx.out, "Sets            %u%s%s\n", count, found == err::kOk ? ", newest " : "",
               found == err::kOk ? U8(SetNameOfPath(newest)).c_str() : "");
}

// ---- projects ----------------------------------------------------------------------

int RunProjects(const CommandArgs&, CommandContext& ctx) {
  ProjectList& list = Projects();
  size_t current = 0;
  // An empty reference stands for the current project. Its index is needed only to mark the row,
  // but a failure to find it ends the command.
  if (const int rc = FindProject(ctx, "", "", &current)) return rc;
  // The folders are collected once, before the output form is chosen, so the JSON and the table
  // show the same places.
  std::vector<std::u16string> folders(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    // Entry 0 is the default project, whose folder is read separately from its stored setting
    // instead of from the list.
    if (i == 0) {
      ReadDefaultProjectPath(&folders[0]);  // "" when the default project was never set up
    } else {
      folders[i] = list.path(i);
    }
  }
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("projects");
    j.BeginArray();
    for (size_t i = 0; i < list.size(); ++i) {
      j.BeginObject();
      j.Key("index");
      j.Unsigned(i);
      j.Key("name");
      j.String(list.name(i));
      j.Key("default");
      j.Bool(i == 0);
      j.Key("current");
      j.Bool(i == current);
      j.Key("folder");
      if (folders[i].empty()) {
        j.Null();
      } else {
        j.String(folders[i]);
      }
      j.Key("location");
      // A project without a folder has no location either. Testing for it here keeps LocationLabel
      // from giving a label to an empty path.
      if (folders[i].empty()) {
        j.Null();
      } else {
        j.String(LocationLabel(folders[i]));
      }
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.Finish();
    return kExitOk;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    // A row starts with the mark and the index, so a current project at index 3 begins with "*
    // 3". The other rows have a blank in place of the star, which keeps the columns aligned.
    std::fprintf(ctx.out, "%c %2zu  %-22s  %-18s %s\n", i == current ? '*' : ' ', i, U8(list.name(i)).c_str(),
                 folders[i].empty() ? "" : U8(LocationLabel(folders[i])).c_str(),
                 folders[i].empty() ? "(not set up)" : U8(folders[i]).c_str());
  }
  return kExitOk;
}

// ---- project new -------------------------------------------------------------------

int RunProjectNew(const CommandArgs& args, CommandContext& ctx) {
  // The command table asks for exactly one positional argument, which is why it is read here
  // without a check.
  const std::string name = args.positional[0];
  const std::string encrypt = OptionValue(args, "--encrypt");
  // Option errors are reported before the password is asked for and before a folder is made, so a
  // mistyped command leaves nothing behind.
  if (!encrypt.empty() && encrypt != "zip" && encrypt != "aes" && encrypt != "off") {
    return ctx.Usage("--encrypt " + encrypt + ": the method is zip, aes or off");
  }
  const bool encrypts = !encrypt.empty() && encrypt != "off";
  // These options make sense only with encryption switched on by this same command. For example,
  // --store-password alone or with --encrypt off ends with a usage message naming
  // --store-password.
  for (const char* needs : {"--store-password", "--encrypt-known-files", "--password-file"}) {
    if (args.Has(needs) && !encrypts) return ctx.Usage(std::string(needs) + " needs --encrypt zip or aes");
  }
  // Starts from the defaults, and the parsers below write into the record only when they succeed,
  // so an option that is not given keeps its default.
  ProjectRecord record = DefaultProjectRecord();
  if (const std::string* v = args.Value("--compression"); v && !ParseCompression(*v, &record.compression)) {
    return ctx.Usage("--compression " + *v + ": the level is normal, maximum, fastest or none");
  }
  if (const std::string* v = args.Value("--max-sets"); v && !ParseCount(*v, &record.max_sets)) {
    return ctx.Usage("--max-sets " + *v + ": a number from 0 to 9999 is needed");
  }
  ApplySwitches(args, &record.flags);

  // Where: a card by name, internal storage, or by default the first card if there is one.
  ProjectLocation where;
  const std::string location = OptionValue(args, "--location");
  // The word internal is compared before the cards are searched and must match exactly. An unknown
  // card name is an error, not a reason to fall back to another storage, so the project does not
  // land somewhere the user did not name.
  if (location.empty()) {
    where.kind = CardCount() > 0 ? ProjectLocation::Kind::kCard : ProjectLocation::Kind::kInternal;
    if (CardCount() > 0) where.card_root = CardRoot(0);
  } else if (location == "internal") {
    where.kind = ProjectLocation::Kind::kInternal;
  } else if (FindCardRoot(location, &where.card_root)) {
    where.kind = ProjectLocation::Kind::kCard;
  } else {
    return ctx.FailMessage(kExitNotFound, err::kPathNotFound,
                           "--location " + location + ": no such storage card is inserted (" +
                               ErrorName(err::kPathNotFound) + ")");
  }

  const std::u16string wide_name = FromUtf8(name);
  const bool is_default = EqualsNoCase(wide_name, kDefaultProjectName);
  if (is_default && DefaultProjectSetUp()) {
    std::u16string existing;
    ReadDefaultProjectPath(&existing);
    // Choosing a new place for the default project is this command's work when its
    // stored place is gone (a card that is not inserted) or its values are damaged;
    // otherwise it is set up already. (Loading it changes nothing while its folder exists.)
    uint32_t attributes = 0;
    Project current;
    // The order of the tests matters: the settings are loaded only once the folder is known to
    // exist. The command is refused when all three hold; a missing path, an unreachable folder or
    // unreadable settings let it go on and choose a new place.
    if (!existing.empty() && platform::CurrentDevice()->files().GetAttributes(existing, &attributes) == err::kOk &&
        LoadProject(u"", nullptr, &current) == err::kOk) {
      return ctx.FailMessage(kExitFailure, err::kAlreadyExists,
                             "project Default: Project name already used (" + ErrorName(err::kAlreadyExists) + ")");
    }
  }

  // Asked for before CheckNewProject, so giving up at the password prompt leaves no empty folder.
  // It stays empty for a project without encryption, and the encryption flags are set only after a
  // password was obtained.
  std::u16string password;
  if (encrypts) {
    PasswordSource passwords(ctx, args);
    if (const int rc = passwords.New("the password of project " + name, &password)) return rc;
    record.flags |= kProjectFlagEncrypt;
    if (encrypt == "aes") record.flags |= kProjectFlagAes;
    if (args.Has("--store-password")) record.flags |= kProjectFlagStorePassword;
    if (args.Has("--encrypt-known-files")) record.flags |= kProjectFlagEncryptKnownFiles;
  }

  TerminalLine line(ctx.err);
  TerminalPrompter prompter(&line, ctx, args.Has(kYesOption.name), std::nullopt);
  // Taken before the new folder is made: it may sort before the current project.
  const std::u16string current_folder = CurrentProjectFolder(ctx);
  // Checks the name and place, asks through the prompter where needed, and on success returns the
  // folder the project is to use. From here on a failure has to consider that a folder exists.
  const NewProjectResult checked = CheckNewProject(wide_name, where, is_default, &prompter);
  if (checked.problem == NewProjectProblem::kInternalDeclined) {
    return ctx.FailMessage(kExitFailure, err::kCancelled,
                           "--location internal: internal storage is cleared during a hard reset; confirm it with --yes");
  }
  // Some problems carry no error code of their own; kInvalidName then stands in, so that the
  // failure is not reported with code 0.
  if (checked.problem != NewProjectProblem::kNone) {
    return ctx.FailMessage(kExitFailure, checked.error != 0 ? checked.error : err::kInvalidName,
                           "project " + name + ": " + U8(NewProjectProblemText(checked)));
  }

  Project project;
  project.record = record;
  project.folder = checked.folder;
  project.is_default = is_default;
  project.set_password(password);
  // The folder alone is not yet a project; this stores its settings. If that fails, the error
  // reported is the one from saving, whatever the removal of the folder returns.
  const ErrorCode saved = SaveProject(project);
  if (saved != err::kOk) {
    // The folder was made for this project only and is still empty.
    if (!is_default) (void)platform::CurrentDevice()->files().RemoveDirectory(checked.folder);
    return ctx.Fail(saved, "cannot save project " + name);
  }
  // If the current project was at index 2 and the new one sorts before it, the current one now
  // stands at 3 and the stored index must follow. The project is already saved by now, so a
  // failure here is a note and not an error.
  if (!KeepCurrentProject(current_folder)) ctx.Note("cannot store the current project");
  // --json prints its object even with --quiet, which silences only the text form.
  if (ctx.json) {
    PrintProject(ctx, project);
  } else if (!ctx.quiet) {
    std::fprintf(ctx.out, "Created project %s in %s\n", U8(project.name()).c_str(), U8(project.folder).c_str());
  }
  return kExitOk;
}

// ---- project show / use / set / rm -------------------------------------------------

int RunProjectShow(const CommandArgs& args, CommandContext& ctx) {
  Project project;
  // A positional name takes precedence over --project. With neither, the reference is empty and
  // the current project is shown.
  const std::string ref = args.positional.empty() ? OptionValue(args, kProjectOption.name) : args.positional[0];
  if (const int rc = LoadProjectNamed(ctx, ref, args.positional.empty() ? "--project" : "", ProjectUse::kRead,
                                      &project)) {
    return rc;
  }
  PrintProject(ctx, project);
  return kExitOk;
}

int RunProjectUse(const CommandArgs& args, CommandContext& ctx) {
  Project project;
  size_t index = 0;
  // The project is loaded and not merely looked up, so one that cannot be read does not become
  // current. The call also yields the index stored below.
  if (const int rc = LoadProjectNamed(ctx, args.positional[0], "", ProjectUse::kRead, &project, &index)) return rc;
  // The choice is kept as a list position and not as a name or folder, so a command that adds or
  // removes projects has to adjust it.
  GlobalOptions().Project = static_cast<uint32_t>(index);
  if (!SaveOptions(GlobalOptions())) {
    return ctx.Fail(err::kWriteFault, "cannot store the current project");
  }
  if (ctx.json) {
    PrintProject(ctx, project);
  } else if (!ctx.quiet) {
    std::fprintf(ctx.out, "The current project is %s\n", U8(project.name()).c_str());
  }
  return kExitOk;
}

int RunProjectSet(const CommandArgs& args, CommandContext& ctx) {
  const std::string name = args.positional[0];
  Project project;
  if (const int rc = LoadProjectNamed(ctx, name, "", ProjectUse::kRead, &project)) return rc;
  // A reference, so the edits below land in the project itself. They stay in memory until
  // SaveProject near the end, and an early return leaves the stored settings as they were.
  ProjectRecord& record = project.record;
  if (const std::string* v = args.Value("--compression"); v && !ParseCompression(*v, &record.compression)) {
    return ctx.Usage("--compression " + *v + ": the level is normal, maximum, fastest or none");
  }
  TerminalLine line(ctx.err);
  TerminalPrompter prompter(&line, ctx, args.Has(kYesOption.name), std::nullopt);
  if (const std::string* v = args.Value("--max-sets")) {
    if (!ParseCount(*v, &record.max_sets)) return ctx.Usage("--max-sets " + *v + ": a number from 0 to 9999 is needed");
    // A limit below the number of existing sets is accepted: with 5 sets, --max-sets 3 gives the
    // note, deletes nothing here and goes on to be saved.
    if (WarnIfMoreSetsThanMaximum(project, record.max_sets, nullptr)) {
      ctx.Note("project " + name + " has more backup sets than " + *v +
               "; the next new set rotates the oldest away ('tbackup sets prune' does it now)");
    }
  }
  ApplySwitches(args, &record.flags);

  // Encryption goes through the rules of the encryption page, questions and all.
  const std::string encrypt = OptionValue(args, "--encrypt");
  if (!encrypt.empty() && encrypt != "zip" && encrypt != "aes" && encrypt != "off") {
    return ctx.Usage("--encrypt " + encrypt + ": the method is zip, aes or off");
  }
  // Without one of these options the encryption page is skipped, so changing the compression, say,
  // raises no password question.
  const bool touches_encryption = !encrypt.empty() || args.Has("--change-password") ||
                                  args.Has("--store-password") || args.Has("--no-store-password") ||
                                  args.Has("--encrypt-known-files") || args.Has("--no-encrypt-known-files");
  if (touches_encryption) {
    // The controls start from the stored settings, and the options then change them as a user
    // would on the page. What is not mentioned keeps its state.
    EncryptionPageControls controls = OpenEncryptionPage(record.flags, project.password()).controls;
    if (!encrypt.empty()) {
      // zip sets only the first control, aes sets both, and off clears both.
      controls.password_checked = encrypt != "off";
      controls.aes_selected = encrypt == "aes";
    }
    if (args.Has("--store-password")) controls.store_checked = true;
    if (args.Has("--no-store-password")) controls.store_checked = false;
    if (args.Has("--encrypt-known-files")) controls.known_files_checked = true;
    if (args.Has("--no-encrypt-known-files")) controls.known_files_checked = false;
    // A password is needed where encryption is switched on or changed, or kept without
    // being known: it is given, never guessed.
    const bool was_encrypting = project.has_flag(kProjectFlagEncrypt);
    // Going from off to aes asks for a password. Going from zip to aes with a known password does
    // not, unless --change-password is given. Adding --store-password to an encrypting project
    // whose password is not known asks, since there would be nothing to store.
    if (controls.password_checked &&
        (args.Has("--change-password") || !was_encrypting || (controls.store_checked && project.password().empty()))) {
      PasswordSource passwords(ctx, args);
      std::u16string password;
      if (const int rc = passwords.New("the password of project " + name, &password)) return rc;
      controls.password = password;
    }
    // With encryption off, the old password must not travel on through the controls into the
    // project.
    if (!controls.password_checked) controls.password.clear();
    // The question about old sets only matters when there are sets.
    std::vector<BackupSet> sets;
    ListBackupSets(project, &sets);
    // The whole flags word goes in, including what ApplySwitches changed, because the word that
    // comes back replaces the record's flags.
    EncryptionProject encryption{record.flags, project.password(), !sets.empty()};
    // Works on a separate copy, so when the rules or the user's answer refuse the change, the
    // command ends with nothing saved, not even the other options given with it.
    if (!RunEncryptionPageAccept(controls, &encryption, &prompter)) {
      return ctx.FailMessage(kExitFailure, err::kCancelled, "project " + name + ": the encryption settings were not changed");
    }
    record.flags = static_cast<uint16_t>(encryption.flags);
    project.set_password(encryption.password);
  }
  if (const ErrorCode e = SaveProject(project)) return ctx.Fail(e, "cannot save project " + name);
  if (ctx.json) {
    PrintProject(ctx, project);
  } else if (!ctx.quiet) {
    PrintProject(ctx, project);
  }
  return kExitOk;
}

int RunProjectRm(const CommandArgs& args, CommandContext& ctx) {
  const std::string name = args.positional[0];
  size_t index = 0;
  if (const int rc = FindProject(ctx, name, "", &index)) return rc;
  ProjectList& list = Projects();
  // Index 0 is the default project, however the user referred to it. The test comes before the
  // question, so nobody is asked to confirm something that will be refused.
  if (index == 0) {
    return ctx.FailMessage(kExitFailure, err::kAccessDenied,
                           "project Default: the default project cannot be deleted (" + ErrorName(err::kAccessDenied) +
                               ")");
  }
  // A copy, because the list changes with the deletion while the final message still names this
  // folder.
  const std::u16string folder = list.path(index);
  uint64_t bytes = 0;
  MeasureFolder(folder, &bytes);
  Project loaded;
  std::vector<BackupSet> sets;
  // The set listing is given a project with just its folder filled in, so the settings need not be
  // loaded to count the sets for the question.
  loaded.folder = folder;
  ListBackupSets(loaded, &sets);
  TerminalLine line(ctx.err);
  TerminalPrompter prompter(&line, ctx, args.Has(kYesOption.name), std::nullopt);
  const std::u16string question = FromUtf8("Delete project " + U8(list.name(index)) + " with its " +
                                           std::to_string(sets.size()) + " backup sets (" + U8(FormatSize(bytes)) +
                                           ")?");
  // Any answer but yes cancels, and up to this point nothing has been changed.
  if (prompter.ShowMessage(question, u"Warning", kMbYesNo | kMbIconQuestion) != kIdYes) {
    return ctx.FailMessage(kExitFailure, err::kCancelled,
                           "project " + name + " was not deleted" + (ctx.interactive ? "" : " (confirm it with --yes)"));
  }
  // Deleting goes through the list as the window does: the project is opened, deleted,
  // and the current project is the same one as before wherever it now stands.
  const std::u16string current_folder = CurrentProjectFolder(ctx);
  // DeleteProject takes no index; it acts on the project opened here, so the two calls belong
  // together in this order.
  if (const ErrorCode e = list.OpenProject(static_cast<int>(index), nullptr)) {
    return ctx.Fail(e, "cannot open project " + name);
  }
  ErrorCode reopened = err::kOk;
  if (const ErrorCode e = list.DeleteProject(nullptr, &reopened)) return ctx.Fail(e, "cannot delete project " + name);
  // Deleting index 2 while the current project is at 4 moves it to 3; it is found again by the
  // folder remembered above.
  if (!KeepCurrentProject(current_folder)) ctx.Note("cannot store the current project");
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("deleted");
    j.String(folder);
    j.Key("sets");
    // The number of sets and the bytes were taken before the deletion, so they tell what was there
    // to remove.
    j.Unsigned(sets.size());
    j.Key("bytes");
    j.Unsigned(bytes);
    j.EndObject();
    j.Finish();
  } else if (!ctx.quiet) {
    std::fprintf(ctx.out, "Deleted project %s (%s)\n", name.c_str(), U8(folder).c_str());
  }
  return kExitOk;
}

// Built on the first call and kept until the program ends, so the reference and the pointer
// ProjectCommand takes stay valid. The two numbers before the handler are the fewest and the most
// positional arguments; RunProjectNew relies on exactly one.
const Command& ProjectNewCommand() {
  static const Command c{
      "new",
      "create a project",
      "NAME [--location internal|CARD] [SETTINGS...] [--encrypt zip|aes --password-file FILE] [--yes]",
      "Creates a project folder NAME in TalvoBackup on the chosen storage (the first card, else\n"
      "internal storage) and saves its settings. NAME \"Default\" sets up the default project,\n"
      "whose settings live in the registry, or gives it a new place when its card is gone.\n"
      "A new password is asked twice on a terminal.\n",
      {{"--location", "", Takes::kValue, "WHERE", "internal (My Documents, cleared by a hard reset: asks, or --yes) or a card"},
       kCompressionOption, kMaxSetsOption, kEncryptOption, kPasswordFileOption, kStorePasswordOption,
       kKnownFilesOption, kStopAppsOption, kContentUpdateOption, kYesOption},
      1,
      1,
      &RunProjectNew};
  return c;
}

// The name may be left out here, so the handler tests for an empty positional list before reading
// it.
const Command& ProjectShowCommand() {
  static const Command c{"show",          "show a project's settings (never its password)", "[PROJECT]", "",
                         {kProjectOption}, 0, 1, &RunProjectShow};
  return c;
}

const Command& ProjectUseCommand() {
  static const Command c{"use", "make a project the current one", "PROJECT",
                         "Commands without --project work on the current project.\n", {}, 1, 1, &RunProjectUse};
  return c;
}

// Unlike project new, this offers the --no- options too, since an existing project may have a
// setting that needs switching off.
const Command& ProjectSetCommand() {
  static const Command c{
      "set",
      "change a project's settings",
      "PROJECT [SETTINGS...] [--yes]",
      "Changes the settings given and keeps the others. Switching encryption on, or\n"
      "--change-password, asks for the new password (twice on a terminal); a change of the\n"
      "encryption of a project with backup sets asks first (or --yes). Sets made before keep\n"
      "their own password.\n",
      {kCompressionOption, kMaxSetsOption, kEncryptOption,
       {"--change-password", "", Takes::kNothing, "", "give the project a new password"},
       kPasswordFileOption, kStorePasswordOption, kNoStorePasswordOption, kKnownFilesOption, kNoKnownFilesOption,
       kStopAppsOption, kNoStopAppsOption, kContentUpdateOption, kNoContentUpdateOption, kYesOption},
      1,
      1,
      &RunProjectSet};
  return c;
}

const Command& ProjectRmCommand() {
  static const Command c{"rm",
                         "delete a project with all its backup sets",
                         "PROJECT [--yes]",
                         "Asks first; without a terminal --yes confirms. The default project cannot be deleted.\n",
                         {kYesOption},
                         1,
                         1,
                         &RunProjectRm};
  return c;
}

}  // namespace

const Command& ProjectsCommand() {
  static const Command c{"projects", "list the projects", "",
                         "The default project first, then by folder; * marks the current project.\n", {}, 0, 0,
                         &RunProjects};
  return c;
}

// The group has no handler of its own; the work is done by the subcommands it points to. A new
// subcommand becomes reachable by adding its table to this list.
const Command& ProjectCommand() {
  static const Command c{"project", "create, show, change, choose or delete a project", "", "", {}, 0, 0, nullptr,
                         {&ProjectNewCommand(), &ProjectShowCommand(), &ProjectSetCommand(), &ProjectUseCommand(),
                          &ProjectRmCommand()}};
  return c;
}

}  // namespace talvo::cli
