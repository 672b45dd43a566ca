#pragma once
// The order in which a restore writes its items. The PIM volume comes first; then
// everything that is not a message file or message database, with files and folders
// before the registry roots; then the message databases ("pmailFolders" first), then the
// message files, then items that are both. Within each group the items of cluster
// archives come before those with archives of their own, by archive number, so that each
// archive is opened once.
//
// Pure and thread-safe.

#include <vector>

#include "project/backup_item.h"

namespace talvo {

// True when `a` is restored before `b`.
bool RestoresBefore(const BackupItem& a, const BackupItem& b);
// Sorts the restore list; items that compare equal keep their order.
void SortRestoreList(std::vector<BackupItem*>* items);

}  // namespace talvo
