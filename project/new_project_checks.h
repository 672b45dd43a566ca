#pragma once
// The checks that the project setup applies to a new project (and to the default
// project's place), in the order the user meets them, and the creation of the project
// folder. Messages go through the prompter with the caption "Warning"; without one
// nothing is shown and the question about internal storage counts as not confirmed.
//
// Threading: the window thread. Failures are the device's codes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "project/project.h"

namespace talvo {

class Prompter;

// 1 to 22 characters, none below 0x20 and none of \ / : * ? " < > |. Names made only of
// dots are refused as well: they would name the projects folder or its parent.
bool IsValidProjectName(std::u16string_view name);

// Where the user chose to put the project.
struct ProjectLocation {
  enum class Kind { kNone, kInternal, kCard };
  Kind kind = Kind::kNone;
  std::u16string card_root;  // "\Storage Card\" for kCard
};

// The location root: My Documents for internal storage, the card's root, "" for none.
std::u16string LocationRoot(const ProjectLocation& location);

// The locations offered to the user: "Internal storage" first, then each inserted card
// labelled with its folder name.
struct LabelledLocation {
  std::u16string label;
  ProjectLocation location;
};
std::vector<LabelledLocation> StorageLocations();

// The ready-made projects a new project may start from: the suggested name (none for
// "General Project") and the item categories it selects.
struct PredefinedProject {
  std::u16string_view button;
  std::u16string_view suggested_name;
  uint32_t category_mask;
};
inline constexpr PredefinedProject kPredefinedProjects[] = {
    {u"Messages", u"Messages", 0x00E0},
    {u"PIM", u"PIM", 0x0010},
    {u"System Databases", u"System Databases", 0x000C},
    {u"Registry", u"Registry", 0x0F00},
    {u"General Project", u"", 0},
};

// root + "TalvoBackup\" + name + "\", created with every missing level below the root.
// 183 when the folder exists already (nothing is changed then); 3 when the root is not
// there (a card that is not inserted).
ErrorCode CreateProjectFolder(std::u16string_view name, std::u16string_view location_root,
                              std::u16string* folder);

enum class NewProjectProblem {
  kNone,
  kNameEmpty,         // "Project name empty"
  kNameInvalid,       // "Invalid project name"
  kNoLocation,        // "Select location please"
  kInternalDeclined,  // the question about internal storage was answered No
  kNameUsed,          // "Project name already used"
  kCreateFailed,      // "Failed to create project folder:\n" and the error
};

struct NewProjectResult {
  NewProjectProblem problem = NewProjectProblem::kNone;
  ErrorCode error = 0;  // of creating the folder
  std::u16string folder;
};

// The message of a problem ("" for none and for a declined question).
std::u16string NewProjectProblemText(const NewProjectResult& result);

inline constexpr std::u16string_view kInternalStorageQuestion =
    u"Internal storage was selected for backup.\nAre you sure?\n\nThis storage is cleared during hard reset.";
inline constexpr std::u16string_view kWarningCaption = u"Warning";

// Checks name and location and creates the folder of a new project. For the default
// project (`is_default`) the name is not checked, the folder is "Default" and an existing
// folder is accepted (the project moves to a place that exists). The first problem met
// is shown and returned; the folder is created only when every check passed.
NewProjectResult CheckNewProject(std::u16string_view name, const ProjectLocation& location, bool is_default,
                                 Prompter* prompter);

// When a maximum other than 0 is below the project's number of sets, warns "Warning!\nThere
// are more backup sets than allowed maximum." and returns true. The maximum is accepted
// either way.
bool WarnIfMoreSetsThanMaximum(const Project& project, uint32_t maximum, Prompter* prompter);

}  // namespace talvo
