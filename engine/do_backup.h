#pragma once
// Writing a backup set once its items are split: the set is marked as a backup in
// progress ("project.error" 0xFFFFFFFF, which a crash leaves behind), the encryption
// marker and the comment are written, the small items go into clusters and the large
// ones into archives of their own, then "project.crc" and the final status follow, and a
// new set rotates the oldest sets away (unless the backup was stopped: an incomplete set
// never pushes a complete one out).
//
// Threading: the operation's worker thread.

#include "base/error_code.h"
#include "engine/backup_job.h"
#include "project/backup_item.h"

namespace talvo {

// `scheduled`: the entry streams keep their own buffers instead of sharing one. `items`
// are all items of the backup (the job's lists point into them). *status receives the
// status recorded for the set. The result is 0 once the set has been written (whatever
// single items met), or 8 when the shared work buffer cannot be had (nothing written).
[[nodiscard]] ErrorCode DoBackup(BackupJob* job, bool scheduled, const ItemList& items, ErrorCode* status);

}  // namespace talvo
