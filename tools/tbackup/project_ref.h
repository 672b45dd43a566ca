#pragma once
// How every tbackup command names a project: by its name (without regard to case), its
// folder on the device, or its number in `tbackup projects`; without one, the current
// project (`tbackup project use` sets it). A failure is reported through the context
// and its exit code returned: 10 when the project or its card is not there.
//
// Threading: the main thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "project/project.h"
#include "tools/tbackup/command.h"

namespace talvo::cli {

enum class ProjectUse {
  kRead,   // nothing on the device changes: a project that cannot be loaded is reported
  kSetUp,  // as kRead, except that a default project that was never set up is set up
           // with its defaults (a new device's first backup or selection)
};

// The list index of the project `ref` names ("" = the current project). `argument` names
// where `ref` came from in messages ("--project", or "" for a positional NAME). 0 or the
// exit code.
int FindProject(CommandContext& ctx, std::string_view ref, std::string_view argument, size_t* index);

// Finds and loads the project. 0 or the exit code.
int LoadProjectNamed(CommandContext& ctx, std::string_view ref, std::string_view argument, ProjectUse use,
                     Project* project, size_t* index = nullptr);

// The project of the command's --project option.
int LoadProjectOption(CommandContext& ctx, const CommandArgs& args, ProjectUse use, Project* project);

// The current project is stored as its place in the project list, which shifts when a
// project is added or deleted. A command that changes the list takes the current
// project's folder first ("" for the default project) and stores its new place after
// (the default project's when the folder is gone). The second returns false when the
// options cannot be written.
std::u16string CurrentProjectFolder(CommandContext& ctx);
bool KeepCurrentProject(std::u16string_view folder);

// Whether the default project was ever saved (its registry key exists).
bool DefaultProjectSetUp();

}  // namespace talvo::cli
