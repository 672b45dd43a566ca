/*
 * Checks the name and place chosen for a project, creates its folder and words the messages for
 * what went wrong. CheckNewProject leads: it tests the name, then the location, asks about
 * internal storage, and leaves folder creation to the end, so a refused check leaves nothing on
 * the device. Its failures go through Refuse, which turns the problem into text and shows it if
 * there is a prompter. LocationRoot and CreateProjectFolder turn the chosen location into a path.
 * The set count warning at the end stands apart from this sequence.
 */
#include "project/new_project_checks.h"

#include "base/text.h"
#include "core/card_list.h"
#include "core/device_folders.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"

namespace talvo {
namespace {

// A name becomes one level of the path in CreateProjectFolder, so a backslash let through here
// would add a level of its own.
bool IsForbiddenNameChar(char16_t c) {
  return c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
         c == u'<' || c == u'>' || c == u'|';
}

// False also when there is no current device or when the path names a plain file.
bool FolderExists(std::u16string_view path) {
  platform::Device* device = platform::CurrentDevice();
  uint32_t attributes = 0;
  return device != nullptr && device->files().GetAttributes(path, &attributes) == 0 &&
         (attributes & platform::kAttrDirectory) != 0;
}

// The text is worked out from the finished result, so the error has to be set before the call. The
// returned folder stays empty, whatever path was tried.
NewProjectResult Refuse(Prompter* prompter, NewProjectProblem problem, ErrorCode error = 0) {
  NewProjectResult result;
  result.problem = problem;
  result.error = error;
  const std::u16string text = NewProjectProblemText(result);
  if (prompter != nullptr && !text.empty()) prompter->ShowMessage(text, kWarningCaption, kMbOk | kMbIconExclamation);
  return result;
}

}  // namespace

bool IsValidProjectName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxProjectNameLength) return false;
  bool only_dots = true;
  for (char16_t c : name) {
    if (IsForbiddenNameChar(c)) return false;
    if (c != u'.') only_dots = false;
  }
  // "." and ".." are refused, while "v1.." passes because one other character is enough.
  return !only_dots;
}

std::vector<LabelledLocation> StorageLocations() {
  std::vector<LabelledLocation> out{{u"Internal storage", ProjectLocation{ProjectLocation::Kind::kInternal, {}}}};
  for (int i = 0; i < CardCount(); ++i) {
    const std::u16string root = CardRoot(i);
    // Cuts the backslash at both ends: "\Storage Card\" has 14 characters, so substr(1, 12) gives
    // "Storage Card".
    out.push_back({root.substr(1, root.size() - 2), ProjectLocation{ProjectLocation::Kind::kCard, root}});
  }
  return out;
}

std::u16string LocationRoot(const ProjectLocation& location) {
  switch (location.kind) {
    case ProjectLocation::Kind::kInternal: return MyDocumentsFolder();
    case ProjectLocation::Kind::kCard: return location.card_root;
    case ProjectLocation::Kind::kNone: break;
  }
  return u"";
}

ErrorCode CreateProjectFolder(std::u16string_view name, std::u16string_view location_root, std::u16string* folder) {
  const std::u16string path = JoinPath(JoinPath(location_root, kProjectsFolderName), name) + u"\\";
  *folder = path;
  // The path is handed out before this test, because CheckNewProject needs it for a default
  // project whose folder exists already.
  if (FolderExists(path)) return err::kAlreadyExists;
  const ErrorCode e = CreateFolderPath(path);
  TraceLog::log(1, u"CreateProjectFolder %s -> %x\n", path, e);
  return e;
}

std::u16string NewProjectProblemText(const NewProjectResult& result) {
  switch (result.problem) {
    case NewProjectProblem::kNameEmpty: return u"Project name empty";
    case NewProjectProblem::kNameInvalid: return u"Invalid project name";
    case NewProjectProblem::kNoLocation: return u"Select location please";
    case NewProjectProblem::kNameUsed: return u"Project name already used";
    case NewProjectProblem::kCreateFailed: return u"Failed to create project folder:\n" + ErrorText(result.error);
    case NewProjectProblem::kInternalDeclined:
    case NewProjectProblem::kNone: break;
  }
  return u"";
}

NewProjectResult CheckNewProject(std::u16string_view name, const ProjectLocation& location, bool is_default,
                                 Prompter* prompter) {
  if (!is_default) {
    if (name.empty()) return Refuse(prompter, NewProjectProblem::kNameEmpty);
    if (!IsValidProjectName(name)) return Refuse(prompter, NewProjectProblem::kNameInvalid);
  }
  // A card without a root counts as no choice; LocationRoot would give "" for it.
  if (location.kind == ProjectLocation::Kind::kNone ||
      (location.kind == ProjectLocation::Kind::kCard && location.card_root.empty())) {
    return Refuse(prompter, NewProjectProblem::kNoLocation);
  }
  if (location.kind == ProjectLocation::Kind::kInternal) {
    const int answer = prompter ? prompter->ShowMessage(kInternalStorageQuestion, kWarningCaption,
                                                        kMbYesNo | kMbIconQuestion)
                                : kIdNo;
    // No prompter is passed on: the user has just answered, and this problem has no text.
    if (answer != kIdYes) return Refuse(nullptr, NewProjectProblem::kInternalDeclined);
  }
  // The default project's folder name belongs to it alone.
  if (!is_default && EqualsNoCase(name, kDefaultProjectFolderName)) return Refuse(prompter, NewProjectProblem::kNameUsed);

  NewProjectResult result;
  const ErrorCode e = CreateProjectFolder(is_default ? kDefaultProjectFolderName : name, LocationRoot(location),
                                          &result.folder);
  if (e == err::kAlreadyExists) {
    // The result already holds the folder's path and no problem, which is success for the default
    // project.
    if (is_default) return result;
    return Refuse(prompter, NewProjectProblem::kNameUsed);
  }
  if (e != 0) return Refuse(prompter, NewProjectProblem::kCreateFailed, e);
  return result;
}

bool WarnIfMoreSetsThanMaximum(const Project& project, uint32_t maximum, Prompter* prompter) {
  if (maximum == 0) return false;
  std::u16string newest;
  uint32_t count = 0;
  FindBackupSet(project, true, &newest, &count);
  // A maximum of 5 accepts 5 sets; the sixth brings the warning.
  if (maximum >= count) return false;
  if (prompter != nullptr) {
    prompter->ShowMessage(u"Warning!\nThere are more backup sets than allowed maximum.", kWarningCaption,
                          kMbOk | kMbIconExclamation);
  }
  return true;
}

}  // namespace talvo
