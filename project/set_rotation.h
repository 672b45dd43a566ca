#pragma once
// Which set a scheduled backup writes, and the rotation that keeps a project's number of
// sets within its maximum.
//
// Threading: the thread that runs the backup. Failures are the device's codes.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "base/filetime.h"
#include "project/project.h"

namespace talvo {

struct NewSetChoice {
  std::u16string set_path;  // ends in a backslash
  bool reused = false;      // an existing set is updated
  FileTime time = 0;        // the local time the set is named after
};

// Below this much free space a backup into a new set is refused when the free space is
// also less than half the estimated size.
inline constexpr uint64_t kFreeSpaceLimit = 4ULL << 30;
// How many later minutes a scheduled backup tries when its set name is taken.
inline constexpr int kSetNameRetries = 10;

// For a scheduled backup of about `estimated_bytes` whose entries get `password` (empty:
// not encrypted): reuses the newest set (no maximum) or the oldest (the maximum reached)
// unless the project asks for full backups, else creates a new set after the free-space
// test (112 when it fails; nothing is created). A set to reuse whose marker does not
// accept `password` gives 1323 and is left as it is: one set never holds entries under
// two passwords. A taken name moves the new set's time on by a minute, up to ten times.
ErrorCode NewBackupSet(Project* project, uint64_t estimated_bytes, std::u16string_view password,
                       NewSetChoice* choice);

// Deletes the oldest sets beyond `maximum` (0: no limit) with everything in them. Pinned
// sets and sets of another owner name are not counted. Every deletion is logged; the
// result is the last deletion error.
ErrorCode DeleteOldSets(Project* project, uint32_t maximum);

}  // namespace talvo
