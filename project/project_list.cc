/*
 * Scans internal storage and the cards for project folders, keeps their paths in one sorted
 * vector, and owns the single Project loaded from it. A scan replaces the paths but leaves the
 * loaded Project alone; opening fills a fresh object through LoadProject and swaps it in on
 * success. Positions shift when the vector is rebuilt, renamed in or erased from, so those
 * operations find the current index again by folder or reset it. Opening and renaming also store
 * that index in the options.
 */
#include "project/project_list.h"

#include <algorithm>

#include "base/text.h"
#include "core/card_list.h"
#include "core/device_folders.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "core/options.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"
#include "project/new_project_checks.h"
#include "project/project_file.h"

namespace talvo {
namespace {

// Folder names this long or longer are no projects.
constexpr size_t kProjectNameLimit = 23;

}  // namespace

// A root whose search fails, for instance a card without the projects folder, adds nothing, and
// the scan goes on with the next root. The list is not empty even without a device: the default
// project stays at 0. Indexes a caller took before the call may now mean other projects.
void ProjectList::GetProjectList() {
  paths_.assign(1, u"");
  std::vector<std::u16string> roots{JoinPath(MyDocumentsFolder(), kProjectsFolderName) + u"\\"};
  for (int i = 0; i < CardCount(); ++i) roots.push_back(JoinPath(CardRoot(i), kProjectsFolderName) + u"\\");
  TraceLog::log(1, u"\nGetProjectList\n");
  platform::Device* device = platform::CurrentDevice();
  if (device != nullptr) {
    for (const std::u16string& root : roots) {
      std::unique_ptr<platform::FindHandle> find;
      platform::FindData data;
      for (ErrorCode e = device->files().FindFirst(root + u"*", &find, &data); e == 0; e = find->Next(&data)) {
        if (!(data.attributes & platform::kAttrDirectory)) continue;
        // A name of 22 characters is still listed, one of 23 is skipped. The default project's
        // folder is left out because element 0 already stands for it and it would otherwise appear
        // twice.
        if (data.name.size() >= kProjectNameLimit || EqualsNoCase(data.name, kDefaultProjectFolderName)) continue;
        paths_.push_back(root + data.name + u"\\");
        TraceLog::log(1, u"PRJ: %s\n", data.name);
      }
    }
  }
  Sort();
  if (current_) current_index_ = IndexOf(current_->is_default ? std::u16string() : current_->folder);
}

// Starting at the second element keeps the default project at index 0, and keeps its empty path
// away from substr(1), which throws on an empty string.
void ProjectList::Sort() {
  std::stable_sort(paths_.begin() + 1, paths_.end(), [](const std::u16string& a, const std::u16string& b) {
    return CompareNoCase(std::u16string_view(a).substr(1), std::u16string_view(b).substr(1)) < 0;
  });
}

// The index is not checked and must be below size(). The temporary Project serves to derive the
// name from the folder; no record is loaded.
std::u16string ProjectList::name(size_t index) const {
  if (index == 0) return std::u16string(kDefaultProjectName);
  Project p;
  p.folder = paths_[index];
  return p.name();
}

int ProjectList::IndexOf(std::u16string_view folder) const {
  if (folder.empty()) return 0;
  // Both sides lose their trailing backslash, so a folder given as "\A\B" finds the stored
  // "\A\B\".
  const std::u16string wanted = WithoutTrailingBackslash(folder);
  for (size_t i = 1; i < paths_.size(); ++i) {
    if (EqualsNoCase(WithoutTrailingBackslash(paths_[i]), wanted)) return static_cast<int>(i);
  }
  return -1;
}

// Projects on different cards may share a name; the first in list order wins, and the default
// project comes before them all.
int ProjectList::IndexOfName(std::u16string_view wanted) const {
  for (size_t i = 0; i < paths_.size(); ++i) {
    if (EqualsNoCase(name(i), wanted)) return static_cast<int>(i);
  }
  return -1;
}

ErrorCode ProjectList::OpenProject(int index, Prompter* owner) {
  if (index < 0) index = 0;
  if (index >= static_cast<int>(paths_.size())) index = static_cast<int>(paths_.size()) - 1;
  if (current_ && index == current_index_) return 0;
  // Loading into a separate object is what keeps the current project intact on failure. On success
  // the old Project is destroyed, so pointers taken earlier from current() dangle.
  auto project = std::make_unique<Project>();
  const ErrorCode e = LoadProject(paths_[static_cast<size_t>(index)], owner, project.get());
  if (e != 0) return e;
  current_ = std::move(project);
  current_index_ = index;
  GlobalOptions().Project = static_cast<uint32_t>(index);
  return 0;
}

ErrorCode ProjectList::Refresh(int stored_index, Prompter* owner) {
  std::u16string current_path;
  if (current_) current_path = current_->is_default ? u"" : current_->folder;
  const bool had_current = current_ != nullptr;
  GetProjectList();
  int index = had_current ? IndexOf(current_path) : -1;
  if (index < 0) index = stored_index;
  // The current project may have been taken away with its card: load it again.
  const int kept_index = current_index_;
  // OpenProject returns early when the index is already current. With -1 here that cannot happen,
  // as it clamps its argument to 0 or more, so the record is read again. If loading fails, the
  // index found by the rescan is put back, which is -1 when the folder is gone.
  current_index_ = -1;
  const ErrorCode e = OpenProject(index, owner);
  if (e != 0) current_index_ = kept_index;
  return e;
}

ErrorCode ProjectList::RenameProjectTo(int index, std::u16string_view new_name) {
  if (index <= 0 || index >= static_cast<int>(paths_.size())) return err::kAccessDenied;
  if (!IsValidProjectName(new_name) || EqualsNoCase(new_name, kDefaultProjectFolderName)) return err::kInvalidName;
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  const std::u16string old_path = paths_[static_cast<size_t>(index)];
  const std::u16string new_path = ParentFolder(old_path) + std::u16string(new_name) + u"\\";
  const ErrorCode e = device->files().MoveFile(WithoutTrailingBackslash(old_path), WithoutTrailingBackslash(new_path));
  TraceLog::log(1, u"RenameProject %s -> %x\n", new_path, e);
  if (e != 0) return e;
  // The entry changes only after the move succeeded, and sorting may then shift other projects
  // too. With Alpha at 1 and Beta at 2, renaming Alpha to Zulu puts Beta at 1 and Zulu at 2.
  paths_[static_cast<size_t>(index)] = new_path;
  Sort();
  // current_index_ still holds the position from before the sort, as does `index`, so the two can
  // be compared. The folder must be updated before IndexOf looks it up below, or a renamed current
  // project would not be found.
  if (current_ && index == current_index_) {
    current_->folder = new_path;
    ClearNewestSetCache(current_.get());
  }
  if (current_) {
    current_index_ = IndexOf(current_->is_default ? std::u16string() : current_->folder);
    if (current_index_ >= 0) GlobalOptions().Project = static_cast<uint32_t>(current_index_);
  }
  return 0;
}

ErrorCode ProjectList::RenameProject(int index, Prompter* owner) {
  if (index == 0) {
    if (owner) owner->ShowMessage(u"Can't rename default project", kWarningCaption, kMbOk | kMbIconExclamation);
    return err::kAccessDenied;
  }
  if (index < 0 || index >= static_cast<int>(paths_.size())) return err::kInvalidParameter;
  if (owner == nullptr) return err::kAborted;  // no one to ask for the name
  std::u16string new_name = name(static_cast<size_t>(index));
  for (;;) {
    // new_name lives outside the loop, so after a rejected name or a failed move the dialog starts
    // from the last text rather than from the old name.
    if (!owner->AskText(u"Rename to", u"Rename to", kMaxProjectNameLength, false, &new_name)) return err::kAborted;
    if (!IsValidProjectName(new_name) || EqualsNoCase(new_name, kDefaultProjectFolderName)) {
      owner->ShowMessage(u"Invalid project name", kWarningCaption, kMbOk | kMbIconExclamation);
      continue;
    }
    const ErrorCode e = RenameProjectTo(index, new_name);
    if (e == 0) return 0;
    ShowError(owner, u"", u"", e);
  }
}

ErrorCode ProjectList::DeleteProject(Prompter* owner, ErrorCode* reopen_error) {
  if (reopen_error) *reopen_error = 0;
  if (!current_ || current_index_ <= 0) return err::kAccessDenied;
  const int index = current_index_;
  const ErrorCode e = DeleteFolderTree(current_->folder);
  TraceLog::logError(0, Format(u"DeleteProject %s", current_->folder), e);
  if (e != 0) return e;
  paths_.erase(paths_.begin() + index);
  // Set before opening so that, if the previous project fails to load, the index agrees with the
  // null current_. The deletion itself still counts as done: the function returns 0 and the load
  // error goes out through reopen_error.
  current_index_ = -1;
  const ErrorCode opened = OpenProject(index - 1, owner);
  if (opened != 0) {
    // The deleted project must not stay current.
    current_.reset();
  }
  if (reopen_error) *reopen_error = opened;
  return 0;
}

ProjectList& Projects() {
  static ProjectList list;
  return list;
}

}  // namespace talvo
