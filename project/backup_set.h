#pragma once
// Backup sets of a project: folders inside the project folder named after the device
// owner and the local time of the backup, "Device Owner 26-03-07 09-05". A set's time
// comes from the last 14 characters of its name (seconds 0). A pinned set carries "=" in
// front of the owner prefix; since it no longer begins with the prefix, the searches of
// sets (newest, oldest, rotation, reuse) never see it.
//
// Changing the device owner's name hides the older sets from those searches until the
// name is changed back.
//
// Threading: the thread that owns the Project (the window thread, or the worker of a
// running operation). Failures are the device's codes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "base/filetime.h"
#include "project/project.h"

namespace talvo {

struct BackupSet {
  std::u16string path;  // the set folder, ending in a backslash
  std::u16string name;  // the folder name ("=" first when pinned)
  FileTime time = 0;    // local, from the name
  bool pinned = false;
};

// The owner's name made safe for folder names, "X" when there is none.
std::u16string SetOwnerPrefix();

// "Prefix YY-MM-DD HH-MM" for a local time.
std::u16string SetFolderName(std::u16string_view owner_prefix, FileTime local_time);

// The time in the last 14 characters of a set name or path (trailing backslashes
// ignored): years 80-99 are 1980-1999, the others 2000-2079. 0 for a shorter name or one
// that is no valid calendar time.
FileTime SetTimeFromName(std::u16string_view name);

// Whether a folder name is a set of the owner: it begins with the prefix (without regard
// to case) and has a time.
bool IsSetFolderName(std::u16string_view name, std::u16string_view owner_prefix);
// Whether a set folder name or path is pinned.
bool IsPinnedSetName(std::u16string_view name_or_path);
// The folder name of a path ("...\Device Owner 26-03-07 09-05\" -> "Device Owner 26-03-07 09-05").
std::u16string SetNameOfPath(std::u16string_view set_path);

// The newest (or oldest) set of the project and the number of sets. Among sets of equal
// time the newest search keeps the first found, the oldest search the last. 4312 when
// the project has no set; another error of listing the folder is returned.
ErrorCode FindBackupSet(const Project& project, bool newest, std::u16string* set_path,
                        uint32_t* count);

// The newest set, remembered in the project until ClearNewestSetCache (also when there
// is none: 4312 again without a search).
ErrorCode GetNewestSet(Project* project, std::u16string* set_path);
void ClearNewestSetCache(Project* project);

// Every set of the project, pinned ones included, in folder listing order.
ErrorCode ListBackupSets(const Project& project, std::vector<BackupSet>* sets);

// Creates the set for a backup at `local_time`: a new folder whose "project.error" says
// that a backup of `kind` runs, or, when `reuse_set` names a set, that set renamed to the
// new time (kept when it has that name already). 0x2000006B when the name is taken.
// *set_path ends in a backslash.
ErrorCode CreateBackupSet(Project* project, FileTime local_time, std::u16string_view reuse_set,
                          uint32_t kind, std::u16string* set_path);

// Pins or unpins a set by renaming its folder; *new_path (may be null) is the set's path
// afterwards. Nothing happens when the set is in that state already.
ErrorCode PinSet(std::u16string_view set_path, bool pinned, std::u16string* new_path);

}  // namespace talvo
