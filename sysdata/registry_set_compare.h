#pragma once
// Comparing one registry root of the device with its capture in a backup set, for the
// registry differences report: the stored capture is opened from the set's archive, the
// live root is captured afresh into the comparing stream that reads it in step, and the
// differences land in the report's section of that root.
//
// Threading: the operation's worker. `progress` may be null.

#include <string_view>

#include "base/error_code.h"
#include "core/operation_progress.h"
#include "project/backup_item.h"
#include "sysdata/registry_diff.h"

namespace talvo {

class ZipArchive;

// `item` is the root's item (its kind names the root); `entry_name` its entry in
// `archive`. The section's status becomes the result: 0 when the comparison ran to its
// end; the error of opening the stored capture (nothing else recorded); or the error of
// the capture or of the stored data that ended it (the differences before it stay). The
// item's status becomes 0x200003E8, as for an item that was looked at and left alone.
// Returns the section's status; the stop code of `progress` ends it too.
ErrorCode CompareRegistryRootWithSet(ZipArchive* archive, std::u16string_view entry_name,
                                     std::u16string_view password, BackupItem* item, RegistryDiffSection* section,
                                     OperationProgress* progress);

}  // namespace talvo
