#pragma once
// The two stored forms of a project record. A named project keeps "project.tbprj" in its
// folder: the u32 version 1 and the 168-byte record. The default project keeps its record
// in HKEY_LOCAL_MACHINE\Software\Talvo\Backup\DefaultProject ("Version", "Preferences",
// "Path", and "Card", the identity of the card holding the path) so that it survives the
// loss of the card. In both, the password field is always scrambled: the password when
// the user lets the program store it, an empty password otherwise.
//
// Threading: the thread that owns the Project. Failures are the device's codes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "project/project.h"
#include "project/project_record.h"

namespace talvo {

class Prompter;

inline constexpr std::u16string_view kProjectFileName = u"project.tbprj";
inline constexpr std::u16string_view kDefaultProjectKeyPath = u"Software\\Talvo\\Backup\\DefaultProject";
inline constexpr uint32_t kProjectFileVersion = 1;

// Loads the project of `folder` ("" for the default project) into *project.
//
// A missing or short project file gives its error (30 for a short one) and, for the
// default project, a missing key the registry's error; a default project whose card is
// not the one it was made for gives 3. Without a prompter (a scheduled run, the command
// line) the error is returned and nothing is written. With one, the defaults are applied
// (a named project is saved at once; the default project comes up with
// `defaults_applied` set so that the user confirms its settings) and the result is 0.
ErrorCode LoadProject(std::u16string_view folder, Prompter* owner, Project* project);

// The default project's folder as the registry names it, without loading the project
// (which may create the folder). 2 when the default project was never saved.
ErrorCode ReadDefaultProjectPath(std::u16string* path);

// Writes the project's record (the password scrambled, or a scrambled empty one without
// the store flag) to its file or, for the default project, to the registry. The first
// error met is returned; the project in memory is not changed.
ErrorCode SaveProject(const Project& project);

}  // namespace talvo
