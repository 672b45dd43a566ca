#include "tools/tbackup/project_commands.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/password_length.h"
#include "base/filetime.h"
#include "base/format.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/device_folders.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "core/options.h"
#include "core/prompter.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"
#include "project/new_project_checks.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/set_status.h"
#include "tools/tbackup/json_writer.h"

namespace talvo::cli {
namespace {

std::string U8(std::u16string_view text) { return ToUtf8(text); }

// One line of text on a single line: line feeds become blanks.
std::string OneLine(std::u16string_view text) {
  std::string s = U8(text);
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

bool WantsHelp(const std::vector<std::string>& args) {
  return std::find_if(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }) !=
         args.end();
}

int Usage(CommandContext& ctx, const char* usage) {
  std::fprintf(ctx.err, "usage: %s\n", usage);
  return kExitUsage;
}

// Reports a failure: an error object with --json, a line on stderr otherwise.
int Fail(CommandContext& ctx, const std::string& what, ErrorCode code) {
  const std::u16string text = ErrorText(code);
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
    j.String(text);
    j.EndObject();
    j.EndObject();
    j.Finish();
  } else {
    std::fprintf(ctx.err, "tbackup: %s: %s\n", what.c_str(), OneLine(text).c_str());
  }
  return kExitFailure;
}

int FailText(CommandContext& ctx, const std::string& message) {
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("error");
    j.BeginObject();
    j.Key("message");
    j.String(message);
    j.EndObject();
    j.EndObject();
    j.Finish();
  } else {
    std::fprintf(ctx.err, "tbackup: %s\n", message.c_str());
  }
  return kExitFailure;
}

// Questions on the terminal: messages go to stderr; a Yes/No question is answered by
// --yes, by the user when stdin is a terminal, and otherwise with No.
class TerminalPrompter final : public Prompter {
 public:
  TerminalPrompter(CommandContext& ctx, bool assume_yes) : ctx_(ctx), assume_yes_(assume_yes) {}

  int ShowMessage(std::u16string_view text, std::u16string_view, uint32_t style) override {
    const uint32_t buttons = style & kMbButtonMask;
    const bool question = buttons == kMbYesNo || buttons == kMbYesNoCancel;
    // Plain messages are the refusals of the checks, which the command reports itself.
    if (!question) return kIdOk;
    if (assume_yes_) return kIdYes;
    if (!ctx_.interactive) return kIdNo;
    std::fprintf(ctx_.err, "%s [y/N] ", U8(text).c_str());
    std::fflush(ctx_.err);
    char line[64] = {};
    if (std::fgets(line, sizeof line, stdin) == nullptr) return kIdNo;
    return (line[0] == 'y' || line[0] == 'Y') ? kIdYes : kIdNo;
  }
  bool AskText(std::u16string_view, std::u16string_view, size_t, bool, std::u16string*) override { return false; }
  bool Choose(std::u16string_view, std::u16string_view, const std::vector<std::u16string>&, size_t*) override {
    return false;
  }
 private:
  CommandContext& ctx_;
  bool assume_yes_;
};

// "Internal storage" or the card's folder name.
std::u16string LocationLabel(std::u16string_view folder) {
  const int card = CardIndexForPath(folder);
  if (card < 0) return u"Internal storage";
  const std::u16string root = CardRoot(card);
  return root.substr(1, root.size() - 2);
}

std::u16string CompressionName(uint16_t compression) {
  switch (compression) {
    case kCompressionNormal: return u"Normal";
    case kCompressionMaximum: return u"Maximum";
    case kCompressionFastest: return u"Fastest";
    case kCompressionOff: return u"None";
  }
  return Format(u"%u", compression);
}

const char* ScheduleModeName(const Project& p) {
  if (p.has_flag(kProjectFlagScheduledFull)) return "full";
  if (p.has_flag(kProjectFlagScheduledUpdate)) return "update";
  return "none";
}

std::string SetTimeText(FileTime time) {
  const SystemTime t = FileTimeToSystemTime(time);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u", t.year, t.month, t.day, t.hour, t.minute);
  return buf;
}

// Finds a project of the list by name or folder; "" means the current project (the
// option "Project", clamped to the list).
bool ResolveProject(const ProjectList& list, const std::string& wanted, size_t* index) {
  if (wanted.empty()) {
    const uint32_t stored = GlobalOptions().Project;
    *index = stored < list.size() ? stored : 0;
    return true;
  }
  const std::u16string w = FromUtf8(wanted);
  int found = list.IndexOfName(w);
  if (found < 0) found = list.IndexOf(w);
  if (found < 0) return false;
  *index = static_cast<size_t>(found);
  return true;
}

// Loads the project named on the command line without asking anything: a project that
// cannot be loaded is reported as it is and nothing on the device changes.
int LoadNamedProject(CommandContext& ctx, const std::string& wanted, Project* project) {
  ProjectList& list = Projects();
  list.GetProjectList();
  size_t index = 0;
  if (!ResolveProject(list, wanted, &index)) return FailText(ctx, "no project " + wanted);
  const ErrorCode e = LoadProject(list.path(index), nullptr, project);
  if (e != 0) return Fail(ctx, "cannot load project " + U8(list.name(index)), e);
  return kExitOk;
}

// ---- projects ----------------------------------------------------------------------

int RunProjects(const std::vector<std::string>& args, CommandContext& ctx) {
  static const char kUsage[] = "tbackup projects";
  if (WantsHelp(args)) {
    std::fprintf(ctx.out, "usage: %s\n\nLists the projects: the default project first, then by folder.\n", kUsage);
    return kExitOk;
  }
  if (!args.empty()) return Usage(ctx, kUsage);
  ProjectList& list = Projects();
  list.GetProjectList();
  size_t current = 0;
  ResolveProject(list, "", &current);
  std::vector<std::u16string> folders(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    if (i == 0) {
      ReadDefaultProjectPath(&folders[0]);  // "" when the default project was never set up
    } else {
      folders[i] = list.path(i);
    }
  }
  if (ctx.json) {
    JsonWriter j(ctx.out);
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
      if (folders[i].empty()) {
        j.Null();
      } else {
        j.String(LocationLabel(folders[i]));
      }
      j.EndObject();
    }
    j.EndArray();
    j.Finish();
    return kExitOk;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    std::fprintf(ctx.out, "%c %2zu  %-22s  %-18s %s\n", i == current ? '*' : ' ', i, U8(list.name(i)).c_str(),
                 folders[i].empty() ? "" : U8(LocationLabel(folders[i])).c_str(),
                 folders[i].empty() ? "(not set up)" : U8(folders[i]).c_str());
  }
  return kExitOk;
}

// ---- project new / show ------------------------------------------------------------

constexpr char kProjectUsage[] =
    "tbackup project new NAME [--location internal|CARD] [--compression normal|maximum|fastest|none]\n"
    "                         [--max-sets N] [--encrypt zip|aes --password-file FILE [--store-password]\n"
    "                         [--encrypt-known-files]] [--stop-apps] [--content-update] [--yes]\n"
    "       tbackup project show [PROJECT]";

constexpr char kProjectHelp[] =
    "\n"
    "project new creates a project folder NAME in TalvoBackup on the chosen storage (the first\n"
    "card by default, else internal storage) and saves its settings; NAME \"Default\" sets up the\n"
    "default project, whose settings live in the registry.\n"
    "  --location      internal (My Documents, cleared by a hard reset: asks, or --yes) or a card\n"
    "  --compression   normal, maximum, fastest (the default) or none\n"
    "  --max-sets      how many backup sets to keep, 0 = unlimited (the default)\n"
    "  --encrypt       zip (traditional, fast) or aes (WinZip AES, slow)\n"
    "  --password-file the password (at most 30 characters) is the first line of FILE; - is stdin\n"
    "  --store-password  keep the password (scrambled) in the project, needed for scheduled backups\n"
    "  --encrypt-known-files  encrypt program files too\n"
    "  --stop-apps     stop applications before a backup (the device is reset afterwards)\n"
    "  --content-update  compare file contents, not only dates, when updating a set\n"
    "project show prints a project's settings (never its password).\n";

bool ParseCompression(const std::string& text, uint16_t* out) {
  const struct {
    const char* name;
    uint16_t value;
  } names[] = {{"normal", kCompressionNormal},
               {"maximum", kCompressionMaximum},
               {"fastest", kCompressionFastest},
               {"none", kCompressionOff}};
  for (const auto& n : names) {
    if (text == n.name) {
      *out = n.value;
      return true;
    }
  }
  return false;
}

bool ParseCount(const std::string& text, uint16_t* out) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = static_cast<uint16_t>(std::stoul(text));
  return true;
}

// The first line of a file ("-" for stdin), without its line end.
bool ReadPasswordFile(const std::string& file, std::string* password) {
  FILE* f = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
  if (f == nullptr) return false;
  std::string line;
  for (int c = std::fgetc(f); c != EOF && c != '\n' && line.size() < 1024; c = std::fgetc(f)) {
    line.push_back(static_cast<char>(c));
  }
  if (f != stdin) std::fclose(f);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  *password = line;
  return true;
}

// Asks for the password on the terminal without echoing it.
bool AskPassword(CommandContext& ctx, std::string* password) {
  if (!ctx.interactive) return false;
  std::fprintf(ctx.err, "Password: ");
  std::fflush(ctx.err);
  termios old_mode{};
  const bool have_mode = tcgetattr(STDIN_FILENO, &old_mode) == 0;
  if (have_mode) {
    termios quiet = old_mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = ReadPasswordFile("-", password);
  if (have_mode) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old_mode);
  std::fprintf(ctx.err, "\n");
  return ok;
}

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

void PrintProject(CommandContext& ctx, const Project& p) {
  std::u16string newest;
  uint32_t count = 0;
  const ErrorCode found = FindBackupSet(p, true, &newest, &count);
  const bool encrypted = p.has_flag(kProjectFlagEncrypt);
  const char* method = p.has_flag(kProjectFlagAes) ? "Safe AES (slow)" : "Default zip (fast)";
  if (ctx.json) {
    JsonWriter j(ctx.out);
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
    j.Bool(encrypted);
    j.Key("method");
    j.String(p.has_flag(kProjectFlagAes) ? "aes" : "zip");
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
    if (found == 0) {
      j.String(SetNameOfPath(newest));
    } else {
      j.Null();
    }
    j.EndObject();
    j.Finish();
    return;
  }
  std::fprintf(ctx.out, "Project         %s%s\n", U8(p.name()).c_str(), p.is_default ? " (default project)" : "");
  std::fprintf(ctx.out, "Folder          %s (%s)\n", U8(p.folder).c_str(), U8(LocationLabel(p.folder)).c_str());
  std::fprintf(ctx.out, "Compression     %s\n", U8(CompressionName(p.record.compression)).c_str());
  std::fprintf(ctx.out, "Max sets        %u%s\n", p.record.max_sets, p.record.max_sets == 0 ? " (unlimited)" : "");
  std::fprintf(ctx.out, "Encryption      %s\n",
               encrypted ? (std::string(method) + (p.has_flag(kProjectFlagStorePassword) ? ", password stored"
                                                                                          : ", password not stored") +
                            (p.has_flag(kProjectFlagEncryptKnownFiles) ? ", known files too" : ""))
                               .c_str()
                         : "off");
  std::fprintf(ctx.out, "Stop apps       %s\n", p.has_flag(kProjectFlagStopApps) ? "yes" : "no");
  std::fprintf(ctx.out, "Content update  %s\n", p.has_flag(kProjectFlagContentUpdate) ? "yes" : "no");
  std::fprintf(ctx.out, "Schedule        %s\n", ScheduleModeName(p));
  std::fprintf(ctx.out, "Sets            %u%s%s\n", count, found == 0 ? ", newest " : "",
               found == 0 ? U8(SetNameOfPath(newest)).c_str() : "");
}

int RunProjectNew(const std::vector<std::string>& args, CommandContext& ctx) {
  std::string name, location, compression, password_file, encrypt;
  bool yes = false, store = false, known = false, stop_apps = false, content = false;
  uint16_t max_sets = 0;
  bool have_name = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--location") {
      if (!value(&location)) return Usage(ctx, kProjectUsage);
    } else if (a == "--compression") {
      if (!value(&compression)) return Usage(ctx, kProjectUsage);
    } else if (a == "--max-sets") {
      if (!value(&v) || !ParseCount(v, &max_sets)) return Usage(ctx, kProjectUsage);
    } else if (a == "--encrypt") {
      if (!value(&encrypt) || (encrypt != "zip" && encrypt != "aes")) return Usage(ctx, kProjectUsage);
    } else if (a == "--password-file") {
      if (!value(&password_file)) return Usage(ctx, kProjectUsage);
    } else if (a == "--store-password") {
      store = true;
    } else if (a == "--encrypt-known-files") {
      known = true;
    } else if (a == "--stop-apps") {
      stop_apps = true;
    } else if (a == "--content-update") {
      content = true;
    } else if (a == "--yes") {
      yes = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage(ctx, kProjectUsage);
    } else if (!have_name) {
      name = a;
      have_name = true;
    } else {
      return Usage(ctx, kProjectUsage);
    }
  }
  if (!have_name) return Usage(ctx, kProjectUsage);
  if ((store || known || !password_file.empty()) && encrypt.empty()) return Usage(ctx, kProjectUsage);

  ProjectRecord record = DefaultProjectRecord();
  if (!compression.empty() && !ParseCompression(compression, &record.compression)) return Usage(ctx, kProjectUsage);
  record.max_sets = max_sets;
  if (stop_apps) record.flags |= kProjectFlagStopApps;
  if (content) record.flags |= kProjectFlagContentUpdate;

  std::string password;
  if (!encrypt.empty()) {
    const bool got = password_file.empty() ? AskPassword(ctx, &password) : ReadPasswordFile(password_file, &password);
    if (!got) return FailText(ctx, "the password is needed: give --password-file FILE");
    std::u16string wide;
    if (!Utf8ToUtf16(password, &wide)) return FailText(ctx, "the password is no valid UTF-8 text");
    if (wide.empty()) return FailText(ctx, "Type the password please");
    if (!PasswordLengthFits(wide)) return FailText(ctx, ToUtf8(kPasswordTooLongText));
    record.flags |= kProjectFlagEncrypt;
    if (encrypt == "aes") record.flags |= kProjectFlagAes;
    if (store) record.flags |= kProjectFlagStorePassword;
    if (known) record.flags |= kProjectFlagEncryptKnownFiles;
  }

  // Where: a card by name, internal storage, or by default the first card if there is one.
  ProjectLocation where;
  if (location.empty()) {
    if (CardCount() > 0) {
      where.kind = ProjectLocation::Kind::kCard;
      where.card_root = CardRoot(0);
    } else {
      where.kind = ProjectLocation::Kind::kInternal;
    }
  } else if (location == "internal") {
    where.kind = ProjectLocation::Kind::kInternal;
  } else if (FindCardRoot(location, &where.card_root)) {
    where.kind = ProjectLocation::Kind::kCard;
  } else {
    return FailText(ctx, "no inserted card " + location);
  }

  const std::u16string wide_name = FromUtf8(name);
  const bool is_default = EqualsNoCase(wide_name, kDefaultProjectName);
  if (is_default) {
    std::u16string existing;
    if (ReadDefaultProjectPath(&existing) == 0) return FailText(ctx, "Project name already used");
  }
  TerminalPrompter prompter(ctx, yes);
  const NewProjectResult checked = CheckNewProject(wide_name, where, is_default, &prompter);
  if (checked.problem == NewProjectProblem::kInternalDeclined) {
    return FailText(ctx, "internal storage is cleared during a hard reset: confirm it with --yes");
  }
  if (checked.problem != NewProjectProblem::kNone) return FailText(ctx, OneLine(NewProjectProblemText(checked)));

  Project project;
  project.record = record;
  project.folder = checked.folder;
  project.is_default = is_default;
  std::u16string wide_password;
  Utf8ToUtf16(password, &wide_password);
  project.set_password(wide_password);
  const ErrorCode saved = SaveProject(project);
  if (saved != 0) {
    // The folder was made for this project only and is still empty.
    if (!is_default) platform::CurrentDevice()->files().RemoveDirectory(checked.folder);
    return Fail(ctx, "cannot save the project", saved);
  }
  if (ctx.json) {
    PrintProject(ctx, project);
  } else {
    std::fprintf(ctx.out, "Created project %s in %s\n", U8(project.name()).c_str(), U8(project.folder).c_str());
  }
  return kExitOk;
}

int RunProject(const std::vector<std::string>& args, CommandContext& ctx) {
  if (WantsHelp(args)) {
    std::fprintf(ctx.out, "usage: %s\n%s", kProjectUsage, kProjectHelp);
    return kExitOk;
  }
  if (args.empty()) return Usage(ctx, kProjectUsage);
  if (args[0] == "new") return RunProjectNew(args, ctx);
  if (args[0] == "show") {
    if (args.size() > 2) return Usage(ctx, kProjectUsage);
    Project project;
    if (const int rc = LoadNamedProject(ctx, args.size() == 2 ? args[1] : "", &project)) return rc;
    PrintProject(ctx, project);
    return kExitOk;
  }
  return Usage(ctx, kProjectUsage);
}

// ---- sets --------------------------------------------------------------------------

struct SetRow {
  BackupSet set;
  uint64_t size = 0;
  uint32_t status = 0;
};

int RunSets(const std::vector<std::string>& args, CommandContext& ctx) {
  static const char kUsage[] = "tbackup sets [PROJECT]";
  if (WantsHelp(args)) {
    std::fprintf(ctx.out,
                 "usage: %s\n\nLists the backup sets of a project (the current one by default), newest first:\n"
                 "name, time, size, the state of its last backup, and whether it is pinned.\n",
                 kUsage);
    return kExitOk;
  }
  if (args.size() > 1 || (args.size() == 1 && !args[0].empty() && args[0][0] == '-')) return Usage(ctx, kUsage);
  Project project;
  if (const int rc = LoadNamedProject(ctx, args.empty() ? "" : args[0], &project)) return rc;
  std::vector<BackupSet> sets;
  if (const ErrorCode e = ListBackupSets(project, &sets)) return Fail(ctx, "cannot list the sets of " + U8(project.name()), e);
  std::vector<SetRow> rows;
  for (const BackupSet& s : sets) {
    SetRow row{s};
    MeasureFolder(s.path, &row.size);
    ReadSetStatus(s.path, &row.status);  // a damaged file reads as a backup that never finished
    rows.push_back(row);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const SetRow& a, const SetRow& b) { return a.set.time > b.set.time; });
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("project");
    j.String(project.name());
    j.Key("sets");
    j.BeginArray();
    for (const SetRow& r : rows) {
      j.BeginObject();
      j.Key("name");
      j.String(r.set.name);
      j.Key("path");
      j.String(r.set.path);
      j.Key("time");
      j.String(SetTimeText(r.set.time));
      j.Key("size");
      j.Unsigned(r.size);
      j.Key("status");
      j.Unsigned(r.status);
      j.Key("status_text");
      j.String(SetStatusText(r.status));
      j.Key("pinned");
      j.Bool(r.set.pinned);
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.Finish();
    return kExitOk;
  }
  if (rows.empty()) {
    std::fprintf(ctx.out, "No backup sets found in %s\n", U8(project.folder).c_str());
    return kExitOk;
  }
  for (const SetRow& r : rows) {
    std::fprintf(ctx.out, "%-36s %s %10s %s  %s\n", U8(r.set.name).c_str(), SetTimeText(r.set.time).c_str(),
                 U8(FormatSize(r.size)).c_str(), r.set.pinned ? "pinned" : "      ",
                 OneLine(SetStatusText(r.status)).c_str());
  }
  return kExitOk;
}

// ---- pin / unpin -------------------------------------------------------------------

int RunPin(const std::vector<std::string>& args, CommandContext& ctx, bool pin) {
  const char* usage = pin ? "tbackup pin SET [--project PROJECT]" : "tbackup unpin SET [--project PROJECT]";
  if (WantsHelp(args)) {
    std::fprintf(ctx.out,
                 pin ? "usage: %s\n\nPins a backup set: it is never rotated away nor reused by a scheduled backup.\n"
                     : "usage: %s\n\nUnpins a backup set, so that rotation may delete it again.\n",
                 usage);
    return kExitOk;
  }
  std::string set_name, project_name;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--project" && i + 1 < args.size()) {
      project_name = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return Usage(ctx, usage);
    } else if (set_name.empty()) {
      set_name = args[i];
    } else {
      return Usage(ctx, usage);
    }
  }
  if (set_name.empty()) return Usage(ctx, usage);
  Project project;
  if (const int rc = LoadNamedProject(ctx, project_name, &project)) return rc;
  std::vector<BackupSet> sets;
  if (const ErrorCode e = ListBackupSets(project, &sets)) return Fail(ctx, "cannot list the sets of " + U8(project.name()), e);
  std::u16string wanted = SetNameOfPath(FromUtf8(set_name));
  if (!wanted.empty() && wanted[0] == u'=') wanted.erase(0, 1);
  const auto match = std::find_if(sets.begin(), sets.end(), [&](const BackupSet& s) {
    return EqualsNoCase(std::u16string_view(s.name).substr(s.pinned ? 1 : 0), wanted);
  });
  if (match == sets.end()) return FailText(ctx, "no backup set " + set_name + " in " + U8(project.name()));
  std::u16string new_path;
  if (const ErrorCode e = PinSet(match->path, pin, &new_path)) {
    return Fail(ctx, std::string(pin ? "cannot pin " : "cannot unpin ") + U8(match->name), e);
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
  } else {
    const bool changed = match->pinned != pin;
    std::fprintf(ctx.out, "%s %s\n", changed ? (pin ? "Pinned" : "Unpinned") : (pin ? "Already pinned:" : "Not pinned:"),
                 U8(SetNameOfPath(new_path)).c_str());
  }
  return kExitOk;
}

int RunPinCommand(const std::vector<std::string>& args, CommandContext& ctx) { return RunPin(args, ctx, true); }
int RunUnpinCommand(const std::vector<std::string>& args, CommandContext& ctx) { return RunPin(args, ctx, false); }

}  // namespace

const Command& ProjectsCommand() {
  static const Command command{"projects", "list the projects", &RunProjects};
  return command;
}

const Command& ProjectCommand() {
  static const Command command{"project", "create a project or show its settings", &RunProject};
  return command;
}

const Command& SetsCommand() {
  static const Command command{"sets", "list the backup sets of a project", &RunSets};
  return command;
}

const Command& PinCommand() {
  static const Command command{"pin", "protect a backup set from rotation", &RunPinCommand};
  return command;
}

const Command& UnpinCommand() {
  static const Command command{"unpin", "let rotation delete a pinned backup set again", &RunUnpinCommand};
  return command;
}

}  // namespace talvo::cli
