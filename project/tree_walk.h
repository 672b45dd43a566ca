#pragma once
// The walk that turns the files and folders under one path into items (LoadTree).
//
// A folder is walked breadth-first through a list of pending folders, each listed in the
// device's order (files are never sorted here). Folders with the temporary attribute
// (mounted volumes such as storage cards carry it) are passed over, except directly in a
// starting folder on a card; other folders are checked against the exclusions with a
// trailing backslash and skipped with everything below them. Files in ROM or with the
// temporary attribute, and files whose name or full path is excluded, are skipped.
//
// A folder that cannot be listed never stops the walk: a missing or empty folder becomes
// an empty-folder item, any other error an inaccessible-folder item (kind 0x8000, 0x9000
// on a card) with the error as its status. Items on a card carry the 0x1000 modifier.
//
// Threading: runs on the calling thread; `progress` may be asked to stop from another.

#include <cstdint>
#include <string_view>

#include "base/error_code.h"
#include "project/backup_item.h"
#include "project/exclusions.h"
#include "project/item_kinds.h"
#include "core/operation_progress.h"

namespace talvo {

// The kinds a walk gives its files and empty folders.
struct WalkKinds {
  uint32_t file;
  uint32_t empty_folder;
};
inline constexpr WalkKinds kDeviceFileKinds{kKindFile, kKindFolder};
inline constexpr WalkKinds kMessageKinds{kKindMessageFile, kKindMessageFolder};

// Adds the items under `path` to `items`: a folder (with a trailing backslash, or found to
// be one) is walked, `recurse` saying whether its subfolders are entered; a path naming a
// file adds that file alone. New items have status 12000 ("not done") and, with
// attributes, the attributes, last-write time and size of the listing (the size always).
// 0; the progress display's stop code when it asks to stop (the items found so far stay);
// 8 when memory runs out.
ErrorCode LoadTree(std::u16string_view path, WalkKinds kinds, bool recurse, ItemList* items,
                   const ExclusionList& exclusions, bool with_attributes, OperationProgress* progress);

}  // namespace talvo
