#pragma once
// "Force exact backup copy": before the items are written, every file and folder of the
// device goes into a StaleEntrySet; each item of the restore marks its path as kept, and
// after the run the keep list is marked too and everything still unmarked is deleted.
// Files in ROM and mounted volumes (storage cards) are never part of the scan, nor are
// the program's own folder in My Documents, the ActiveSync folder, and the folders of
// the project and set being restored (the set must survive its own restore wherever it
// lies).
//
// Threading: the operation's worker thread.

#include <string>
#include <vector>

#include "base/error_code.h"
#include "core/operation_progress.h"
#include "sysdata/stale_entry_set.h"

namespace talvo {

namespace platform {
class Device;
}

// The folders the scan never enters, each ending in a backslash: the program's folder in
// My Documents, the ActiveSync folder, and `also` (the project and the set).
std::vector<std::u16string> ExactCopyExcludedFolders(const std::vector<std::u16string>& also);

// Fills `set` with every file and folder of the device's internal storage (folders with
// a trailing backslash), walking folder by folder from "\". A folder that is gone or
// empty is passed over; any other listing error ends the scan with it, keeping what was
// found (the clean-up then deletes only among those). The stop code of `progress` ends it
// too.
ErrorCode ScanDeviceForExactCopy(platform::Device& device, const std::vector<std::u16string>& excluded,
                                 StaleEntrySet* set, OperationProgress* progress);

// The paths an exact copy never deletes: the registry hive, the database volumes, the
// Internet, temporary, dump, document and application data folders, the trace log (the
// configurable ones as the registry names them). Folders end with a backslash.
std::vector<std::u16string> ExactCopyKeepList();

// Marks the keep list as kept; paths the scan did not find change nothing.
void MarkKeepListKept(StaleEntrySet* set);

}  // namespace talvo
