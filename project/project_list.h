#pragma once
// The list of projects and the current project. Element 0 is always "", the default
// project; the others are project folder paths ending in a backslash, found in the
// "TalvoBackup" folder of internal storage and of every inserted card, in the order of
// their paths without regard to case (from the second character on).
//
// Ownership: the list owns the current Project. Threading: the window thread (or the
// command line's one thread) only; nothing here locks.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "project/project.h"

namespace talvo {

class Prompter;

class ProjectList {
 public:
  // Rebuilds the list from the device's folders (the current project stays loaded; its
  // index follows its path, or is -1 when the path is gone).
  void GetProjectList();

  size_t size() const { return paths_.size(); }
  // "" for the default project.
  const std::u16string& path(size_t index) const { return paths_[index]; }
  // "Default" for the default project, else the folder name.
  std::u16string name(size_t index) const;
  // The index of a project folder (compared without regard to case), or -1; "" is 0.
  int IndexOf(std::u16string_view folder) const;
  // The index whose name is `name` (without regard to case), or -1.
  int IndexOfName(std::u16string_view name) const;

  // The current project, null before the first successful OpenProject.
  Project* current() { return current_.get(); }
  int current_index() const { return current_index_; }

  // Loads the project at `index` (clamped to the list; negative means 0) and makes it
  // current, remembering the index in the options. A failed load leaves the current
  // project in place. Nothing happens when the index is current already.
  ErrorCode OpenProject(int index, Prompter* owner);

  // After the storage cards changed: rebuilds the list and opens the current project
  // again by its path, or by `stored_index` when the path is gone.
  ErrorCode Refresh(int stored_index, Prompter* owner);

  // Renames project `index` to `new_name` within its "TalvoBackup" folder. The default
  // project cannot be renamed (5); an invalid name gives 123; the folder move's error is
  // returned.
  ErrorCode RenameProjectTo(int index, std::u16string_view new_name);
  // Asks for the new name (the current one preset) until the move succeeds or the user
  // cancels (12000). For the default project "Can't rename default project" is shown.
  ErrorCode RenameProject(int index, Prompter* owner);

  // Deletes the current project's folder with all its sets and drops it from the list;
  // the previous project becomes current. The default project cannot be deleted (5).
  // *reopen_error (may be null) is the error of opening the previous project.
  ErrorCode DeleteProject(Prompter* owner, ErrorCode* reopen_error);

 private:
  void Sort();

  std::vector<std::u16string> paths_{u""};
  std::unique_ptr<Project> current_;
  int current_index_ = -1;
};

// The process-wide list.
ProjectList& Projects();

}  // namespace talvo
