#pragma once
// Copying items out of a backup set into a folder of the host, without touching the
// device: for a user who wants one file (or a folder) back on the computer. Each item
// lands at the path that ExportRelativePath gives it below the folder; nothing is written
// outside the folder (platform/fs/host_folder.h), a file appears only once all its bytes
// have been read and checked, and an existing file of that name is replaced.
//
// Threading: the calling thread.

#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "core/operation_progress.h"
#include "project/backup_item.h"

namespace talvo {

namespace platform {
class HostFolder;
}
class ProgressDisplay;

// Where an item named by `pattern` (normalized, restore/item_patterns.h) goes below the
// export folder: its path below the folder that holds what the pattern names
// ("\My Documents\Personal" takes "\My Documents\Personal\Diary.txt" to
// "Personal\Diary.txt", "\*\Empty" takes "\My Documents\Empty\" to "Empty"; "\" keeps
// the whole path without its first backslash).
std::u16string ExportRelativePath(std::u16string_view pattern, std::u16string_view item_path);

// Selects the items of `items` that `patterns` name (restore/item_patterns.h) and gives
// each its relative path from the first pattern that names it. The number selected;
// *unmatched (may be null) receives the patterns that named nothing.
size_t SelectForExport(const std::vector<std::u16string>& patterns, ItemList* items,
                       std::vector<std::u16string>* unmatched);

// Exports `items` (read from the set at `set_path`; each item's extra_name holds its
// relative path) into `folder`. Every item gets its status: 0x200003E9, or the error
// that kept it out (the archive's, the entry's, 23 for damaged data, the host's). The
// progress (may be null) advances by the items' sizes and is told each item's end. 0, or
// the stop code of `progress`.
ErrorCode ExportItems(std::u16string_view set_path, std::u16string_view password, std::vector<BackupItem*> items,
                      platform::HostFolder& folder, ProgressDisplay* progress);

}  // namespace talvo
