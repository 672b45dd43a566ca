#pragma once
// The step between loading a backup's items and writing them: the set is recorded as the
// latest backup for the Today item, the items are sorted by path and split into small
// ones (at most 45000 bytes, packed into clusters) and large ones, and the set is
// written (DoBackup).
//
// Threading: the operation's worker thread.

#include <cstdint>
#include <vector>

#include "base/error_code.h"
#include "base/filetime.h"
#include "engine/backup_job.h"
#include "project/backup_item.h"

namespace talvo {

class BackupOperation;
class OperationDriver;

// Sorts `items` by path and splits them into the job's small and large lists. Every item
// not marked inaccessible becomes not done (12000). The small list puts the system items
// (databases, PIM, registry) and the ActiveSync files first, then goes by kind word,
// higher first, then by path: the order in which clusters are filled. 8 when memory runs
// out.
[[nodiscard]] ErrorCode SplitBackupItems(ItemList* items, BackupJob* job);

// Writes the set of `backup`: `kind` 0 for a backup started by the user, 1 for a
// scheduled one, `backup_time` the local time the set is named after. Fills
// backup.files_stored. The result is the status recorded for the set, or the error that
// kept the set from being written (which the first item also takes, so that the report
// shows why the backup ended). An update whose set does not open with the password its
// entries would get ends with 1323 before anything is written.
[[nodiscard]] ErrorCode BackupInit(OperationDriver& driver, BackupOperation& backup, uint32_t kind, FileTime backup_time);

}  // namespace talvo
