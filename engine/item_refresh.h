#pragma once
// Refreshing what an item knows of itself from the device: the comparisons and the
// backup of differences take an item's size and time afresh before they act on it.
//
// Threading: the operation's worker thread.

#include "base/error_code.h"
#include "core/operation_progress.h"
#include "project/backup_item.h"

namespace talvo {

// Size of a database that cannot be read, for estimates.
inline constexpr uint64_t kUnreadableDatabaseSize = 102400;

// Files, folders, the PIM volume and message folders and files: attributes, last-write
// time and size from the file system (only the size with `size_only`); registry roots:
// their nominal size; databases: the unreadable size until databases can be read. The
// item's mask says what is valid. 0 or the file system's error (the item is unchanged).
[[nodiscard]] ErrorCode RefreshItemInfo(BackupItem* item, bool size_only, OperationProgress* progress);

}  // namespace talvo
