#pragma once
// Getting an old file out of the way of the one a restore writes. A file is deleted, or,
// since another program may still hold it open, moved into the deletion folder (the
// Windows folder followed by "FilesToBeDeleted\") under the first free name of
// "REXP000.tmp" ... "REXP999.tmp". The device lets a held file move within its volume; its
// holder goes on using it there, and after the next reset nobody holds it any more.
// Nothing of the program deletes those files later.
//
// Threading: the operation's worker thread. The name counter is shared by the whole
// program run (atomic), so two moves never start from the same name.

#include <string>
#include <string_view>

#include "base/error_code.h"

namespace talvo {

namespace platform {
class Device;
}

inline constexpr std::u16string_view kDeletionFolderName = u"FilesToBeDeleted\\";
inline constexpr int kDeletionNames = 1000;

// The deletion folder of the device, ending in a backslash.
std::u16string DeletionFolder();

// With `move` false: deletes `path`; a read-only file loses that attribute for the
// deletion, and gets its attributes back when the deletion still fails. With `move`:
// moves `path` into the deletion folder (created when missing) and hands its new path
// back in *moved_to (may be null). 0, 18 when every name of the folder is taken, or the
// device's error (32 while the file is held and cannot go where it is asked to go).
[[nodiscard]] ErrorCode MoveFileAside(platform::Device& device, std::u16string_view path, bool move,
                                      std::u16string* moved_to);

}  // namespace talvo
