/*
 * Carries out the steps that commands on backup sets share: splitting arguments into a set and
 * device paths, finding project and set, obtaining the password, loading and selecting items, and
 * writing the common report parts. The steps build on each other, as a set is looked up in a
 * loaded project and a password is tested against a found set. Steps that can fail return an exit
 * code, where kExitOk is zero, so callers chain them with "if (rc) return rc". Results go to the
 * caller's objects through pointers, and no state is kept here between calls.
 */
#include "tools/tbackup/set_command_support.h"

#include <cstdio>

#include "archive/archive_password.h"
#include "base/text.h"
#include "restore/item_patterns.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/item_words.h"
#include "tools/tbackup/password_source.h"
#include "tools/tbackup/project_ref.h"
#include "tools/tbackup/set_ref.h"

namespace talvo::cli {

std::string U8(std::u16string_view text) { return ToUtf8(text); }

// Either slash marks a device path. This is what tells a path from a set name, and an empty
// argument is neither.
bool IsDevicePathArgument(const std::string& text) { return !text.empty() && (text[0] == '\\' || text[0] == '/'); }

// When the set is optional, a leading slash on the first argument means that it was left out: "/a
// /b" gives the latest set and two paths, while "SET /a" gives that set and one path.
int SplitSetAndPaths(CommandContext& ctx, const CommandArgs& args, bool set_required, std::string* set_ref,
                     std::vector<std::u16string>* paths) {
  size_t first_path = 0;
  *set_ref = std::string(kLatestSet);
  if (!args.positional.empty() && (set_required || !IsDevicePathArgument(args.positional[0]))) {
    *set_ref = args.positional[0];
    first_path = 1;
  }
  for (size_t i = first_path; i < args.positional.size(); ++i) {
    const std::string& p = args.positional[i];
    std::u16string path;
    // Text that is not valid UTF-8 is refused with the same message as a missing slash. Paths
    // already added stay in the list, so callers must not use it after an error.
    if (!IsDevicePathArgument(p) || !Utf8ToUtf16(p, &path)) {
      return ctx.Usage("'" + p + "' is no device path (device paths begin with \\ or /)");
    }
    paths->push_back(NormalizeItemPattern(path));
  }
  return kExitOk;
}

std::string SetRefOrLatest(const CommandArgs& args) {
  return args.positional.empty() ? std::string(kLatestSet) : args.positional[0];
}

// The project is opened for reading, and it must be loaded first because FindSet searches in it.
int FindProjectAndSet(CommandContext& ctx, const CommandArgs& args, const std::string& set_ref, Project* project,
                      BackupSet* set) {
  if (const int rc = LoadProjectOption(ctx, args, ProjectUse::kRead, project)) return rc;
  return FindSet(ctx, *project, set_ref, "", set);
}

int FindProjectAndOpenSet(CommandContext& ctx, const CommandArgs& args, const std::string& set_ref, Project* project,
                          BackupSet* set, std::u16string* password) {
  if (const int rc = FindProjectAndSet(ctx, args, set_ref, project, set)) return rc;
  return SetPasswordOf(ctx, args, *set, password);
}

int SetPasswordOf(CommandContext& ctx, const CommandArgs& args, const BackupSet& set, std::u16string* password) {
  password->clear();
  // The empty password is tried first, so a set without protection never causes a question and
  // leaves password empty.
  if (CheckSetPassword(set.path, u"")) return kExitOk;
  PasswordSource passwords(ctx, args);
  const std::u16string path = set.path;
  return passwords.Existing("the password of set " + U8(set.name),
                            [&path](std::u16string_view typed) { return CheckSetPassword(path, typed); }, password);
}

int LoadItemsOfSet(CommandContext& ctx, const BackupSet& set, ItemList* items, std::vector<SetProblem>* problems) {
  const ErrorCode e = LoadSetItems(set.path, items, problems, nullptr);
  return e == err::kOk ? kExitOk : ctx.Fail(e, "cannot read set " + U8(set.name));
}

// Selection is all or nothing: one path without a match fails the call although others matched.
// The caller supplies the matching rule through select, and problems found while loading are
// handed back separately.
int LoadAndSelectItems(CommandContext& ctx, const BackupSet& set, const std::vector<std::u16string>& paths,
                       ItemSelector select, ItemList* items, std::vector<SetProblem>* problems) {
  if (const int rc = LoadItemsOfSet(ctx, set, items, problems)) return rc;
  std::vector<std::u16string> unmatched;
  select(paths, items, &unmatched);
  return unmatched.empty() ? kExitOk : NothingNamed(ctx, set, unmatched);
}

// Names all unmatched paths in one message, joined by commas, so the user can correct them
// together.
int NothingNamed(CommandContext& ctx, const BackupSet& set, const std::vector<std::u16string>& unmatched) {
  std::string list;
  for (const std::u16string& p : unmatched) list += (list.empty() ? "" : ", ") + U8(p);
  return ctx.FailMessage(kExitNotFound, err::kFileNotFound, "set " + U8(set.name) + " holds nothing at " + list);
}

void WriteSetJson(JsonWriter& j, const BackupSet& set) {
  j.BeginObject();
  j.Key("name");
  j.String(set.name);
  j.Key("path");
  j.String(set.path);
  j.Key("time");
  j.Time(set.time);
  j.EndObject();
}

// Adds its keys to an object that the caller has opened and will close, unlike WriteSetJson, which
// writes a complete object.
void WriteProjectAndSetJson(JsonWriter& j, const Project& project, const BackupSet& set) {
  j.Key("project");
  j.String(project.name());
  j.Key("set");
  WriteSetJson(j, set);
}

void WriteItemHeadJson(JsonWriter& j, const BackupItem& item) {
  j.Key("path");
  j.String(item.path);
  j.Key("kind");
  j.String(KindWord(item.kind));
  j.Key("size");
  j.Unsigned(item.info.size);
}

// The "damaged" array is written even when it is empty, so readers can rely on the key.
void WriteProblemsJson(JsonWriter& j, const std::vector<SetProblem>& problems) {
  j.Key("damaged");
  j.BeginArray();
  for (const SetProblem& p : problems) {
    j.BeginObject();
    j.Key("name");
    j.String(p.name);
    j.Key("what");
    // A bad path name concerns a single entry whose name leads outside the device; other errors
    // are reported as concerning an archive.
    j.String(p.error == err::kBadPathname ? "entry_outside_device" : "archive");
    j.Key("error");
    WriteErrorObject(j, p.error);
    j.EndObject();
  }
  j.EndArray();
}

void WriteProblemsText(FILE* out, const std::vector<SetProblem>& problems) {
  for (const SetProblem& p : problems) {
    if (p.error == err::kBadPathname) {
      std::fprintf(out, "  Refused %s: the name points outside the device; nothing was written for it\n",
                   U8(p.name).c_str());
    } else {
      std::fprintf(out, "  Damaged %s: %s; its items cannot be read\n", U8(p.name).c_str(),
                   ErrorPhrase(p.error).c_str());
    }
  }
}

std::string LocalTimeText(FileTime time) {
  // A time of zero means that none is known. Nineteen blanks are as wide as "2001-02-03 04:05:06",
  // so the columns after it stay aligned.
  if (time == 0) return std::string(19, ' ');
  const SystemTime t = FileTimeToSystemTime(time);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

}  // namespace talvo::cli
