#pragma once
// Comparing one item on the device with its stored entry: what the change analysis of an
// update asks of items compared by content, and what verifying a set asks of every item.
// The item's family (engine/item_family.h) does the comparing; this opens and closes the
// entry and writes the trace lines.
//
// Threading: the operation's worker thread; for files and folders, whose family uses only
// the device's file system, any thread.

#include <string_view>

#include "base/error_code.h"
#include "engine/item_family.h"
#include "project/backup_item.h"

namespace talvo {

class ZipArchive;

// Compares the item with the entry `entry_name` of `archive`, opened with `password`:
// 0x200003E9 equal, 0x20000065 different, or the error that kept the comparison from
// being made (the entry's, the device's, the stop code). A stored copy found different
// is read to its end, so that a damaged copy gives its error (23) rather than a
// difference.
[[nodiscard]] ErrorCode VerifyItem(const BackupItem& item, ZipArchive* archive, std::u16string_view entry_name,
                     std::u16string_view password, const ItemWork& work);

}  // namespace talvo
