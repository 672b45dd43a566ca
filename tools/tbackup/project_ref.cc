/*
 * Resolves what a user typed for a project to an index in the project list and loads the project
 * found there. LoadProjectNamed builds on FindProject and treats index 0, the default project,
 * apart, because its settings may never have been saved or may point to a card that is not
 * inserted. CurrentProjectFolder and KeepCurrentProject belong before and after a change of the
 * list, as the stored option is an index that such a change can shift. Errors are reported through
 * the context, so a caller just returns a nonzero code.
 */
#include "tools/tbackup/project_ref.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "core/card_list.h"
#include "core/options.h"
#include "core/registry_key.h"
#include "project/folder_tree.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/terminal_line.h"
#include "tools/tbackup/terminal_prompter.h"

namespace talvo::cli {
namespace {

// With argument "--project" and ref "Work" this gives "--project Work"; with an empty argument it
// gives "project 'Work'".
std::string Quoted(std::string_view argument, std::string_view ref) {
  if (!argument.empty()) return std::string(argument) + " " + std::string(ref);
  return "project '" + std::string(ref) + "'";
}

// The limit of five digits keeps the number at 99999 or less, so std::stoul in FindProject cannot
// throw.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() < 6 && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

// The first component of a device path: "\Storage Card\TalvoBackup\Default\" -> "Storage Card".
std::u16string VolumeOf(std::u16string_view path) {
  if (path.empty() || path[0] != u'\\') return std::u16string();
  const size_t end = path.find(u'\\', 1);
  // For "\Storage Card\X" the second backslash is at 13, so 12 characters are taken from index 1;
  // without a second backslash the rest is taken.
  return std::u16string(path.substr(1, end == std::u16string_view::npos ? std::u16string_view::npos : end - 1));
}

bool CardInserted(std::u16string_view name) {
  for (int i = 0; i < CardCount(); ++i) {
    if (EqualsNoCase(VolumeOf(CardRoot(i)), name)) return true;
  }
  return false;
}

// The default project failed to load without a user: say why in the words of its card.
int ReportDefaultProject(CommandContext& ctx, ErrorCode e) {
  std::u16string path;
  if (ReadDefaultProjectPath(&path) == err::kOk) {
    const std::u16string volume = VolumeOf(path);
    // My Documents is a folder of the device itself, so it is not looked for among the cards.
    if (!volume.empty() && !EqualsNoCase(volume, u"My Documents") && !CardInserted(volume)) {
      return ctx.FailMessage(kExitNotFound, e,
                             "the default project is on the storage card '" + ToUtf8(volume) +
                                 "', which is not inserted (" + ErrorName(e) +
                                 "); insert it, or choose a new place with 'tbackup project new Default --location ...'");
    }
    if (e == err::kPathNotFound) {
      return ctx.FailMessage(kExitNotFound, e,
                             "the default project is on another storage card than the one inserted (" +
                                 ErrorName(e) + ")");
    }
  }
  // Outside the block above, so that it is reported even when the project's path cannot be read
  // either.
  if (e == err::kReadFault) {
    return ctx.FailMessage(kExitFailure, e,
                           "the default project's settings in the registry are damaged (" + ErrorName(e) +
                               "); nothing was changed: set it up again with 'tbackup project new Default --location ...'");
  }
  return ctx.Fail(e, "cannot load the default project");
}

// Sets up a default project that was never saved: its defaults, the place chosen as the
// program chooses it (asking on a terminal when there are several), saved at once.
int SetUpDefaultProject(CommandContext& ctx, Project* project) {
  TerminalLine line(ctx.err);
  TerminalPrompter prompter(&line, ctx, false, std::nullopt);
  ErrorCode e = LoadProject(u"", &prompter, project);
  // Each step runs only if the one before succeeded, so settings are not saved for a folder that
  // could not be created.
  if (e == err::kOk) e = CreateFolderPath(project->folder);
  if (e == err::kOk) e = SaveProject(*project);
  if (e != err::kOk) return ctx.Fail(e, "cannot set up the default project in " + ToUtf8(project->folder));
  project->defaults_applied = false;
  ctx.Note("set up the default project in " + ToUtf8(project->folder));
  return kExitOk;
}

}  // namespace

bool DefaultProjectSetUp() {
  RegistryKey key(kDefaultProjectKeyPath);
  // A key that exists but fails to open counts as set up, so its error is reported and defaults do
  // not replace it.
  return key.open(u"", false) || key.last_error() != err::kFileNotFound;
}

int FindProject(CommandContext& ctx, std::string_view ref, std::string_view argument, size_t* index) {
  ProjectList& list = Projects();
  list.GetProjectList();
  if (ref.empty()) {
    // A stored index past the end falls back to the default project: 3 in a list of three gives 0.
    const uint32_t stored = GlobalOptions().Project;
    *index = stored < list.size() ? stored : 0;
    return kExitOk;
  }
  std::u16string wanted = FromUtf8(ref);
  // The name is tried first, so a project named "2" wins over the project with number 2.
  int found = list.IndexOfName(wanted);
  if (found < 0 && (wanted[0] == u'\\' || wanted[0] == u'/')) {
    // Brings a typed folder to the form with backslashes and one at the end: "/Storage Card/Work"
    // becomes "\Storage Card\Work\".
    std::replace(wanted.begin(), wanted.end(), u'/', u'\\');
    if (wanted.back() != u'\\') wanted.push_back(u'\\');
    found = list.IndexOf(wanted);
    if (found < 0 && EndsWithNoCase(wanted, u"\\TalvoBackup\\Default\\")) {
      std::u16string default_path;
      // The default project's folder is also kept in the registry, so a path the list does not
      // match is compared with that.
      if (ReadDefaultProjectPath(&default_path) == err::kOk && EqualsNoCase(default_path, wanted)) found = 0;
    }
  }
  if (found < 0 && AllDigits(ref)) {
    const unsigned long number = std::stoul(std::string(ref));
    if (number < list.size()) found = static_cast<int>(number);
  }
  if (found < 0) {
    return ctx.FailMessage(kExitNotFound, err::kFileNotFound,
                           Quoted(argument, ref) + ": there is no such project (" + ErrorName(err::kFileNotFound) +
                               "); 'tbackup projects' lists them");
  }
  *index = static_cast<size_t>(found);
  return kExitOk;
}

std::u16string CurrentProjectFolder(CommandContext& ctx) {
  size_t current = 0;
  // The exit code can be dropped, because FindProject does not fail for an empty ref.
  FindProject(ctx, "", "", &current);
  return current == 0 ? std::u16string() : Projects().path(current);
}

bool KeepCurrentProject(std::u16string_view folder) {
  ProjectList& list = Projects();
  list.GetProjectList();
  const int now = list.IndexOf(folder);
  // A folder that is no longer listed gives -1 and so index 0.
  const uint32_t index = now < 0 ? 0 : static_cast<uint32_t>(now);
  // If the current project was 3 and project 1 is deleted, its folder is now at 2 and the options
  // are written; an unchanged index needs no write.
  if (GlobalOptions().Project == index) return true;
  GlobalOptions().Project = index;
  return SaveOptions(GlobalOptions());
}

int LoadProjectNamed(CommandContext& ctx, std::string_view ref, std::string_view argument, ProjectUse use,
                     Project* project, size_t* index) {
  size_t at = 0;
  if (const int rc = FindProject(ctx, ref, argument, &at)) return rc;
  if (index != nullptr) *index = at;
  ProjectList& list = Projects();
  const bool is_default = at == 0;
  // Comes before the load, so that with kRead a default project that was never saved is reported
  // and not created.
  if (is_default && !DefaultProjectSetUp()) {
    if (use == ProjectUse::kSetUp) return SetUpDefaultProject(ctx, project);
    return ctx.FailMessage(kExitNotFound, err::kFileNotFound,
                           "the default project is not set up yet (" + ErrorName(err::kFileNotFound) +
                               "); 'tbackup backup' sets it up, or 'tbackup project new Default'");
  }
  // No prompter is passed, so this load has nobody to ask and its error is reported below.
  const ErrorCode e = LoadProject(list.path(at), nullptr, project);
  if (e == err::kOk) return kExitOk;
  if (is_default) return ReportDefaultProject(ctx, e);
  return ctx.Fail(e, "cannot load project " + ToUtf8(list.name(at)));
}

int LoadProjectOption(CommandContext& ctx, const CommandArgs& args, ProjectUse use, Project* project) {
  return LoadProjectNamed(ctx, OptionValue(args, kProjectOption.name), kProjectOption.name, use, project);
}

}  // namespace talvo::cli
