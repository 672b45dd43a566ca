#pragma once
// The items of the database and message categories, which live in the object store's
// database volumes and the message store. The file walk must never copy their volume
// files and folders as plain files, so both loaders always put those places into the
// exclusion list; with `exclude_only` (their category is not selected) that is all they
// do.
//
// The databases themselves become items once the object store can be read; until then
// the loaders add no items and say so in the trace log.
//
// Threading: the loading thread.

#include <string>
#include <vector>

#include "base/error_code.h"
#include "project/backup_item.h"
#include "project/exclusions.h"
#include "core/operation_progress.h"

namespace talvo {

// The system volumes whose databases form the "System Databases" category, in order:
// the default database volume, "\mxip_initdb.vol", "\mxip_lang.vol", "\mxip_notify.vol",
// "\mxip_system.vol", "\mxip_swmgmt.vol", "\ReplStorVol", "\ISFSSVolume.vol" (the
// configurable ones read from the registry).
std::vector<std::u16string> SystemVolumePaths();

// The mail store volume.
inline constexpr std::u16string_view kMailStoreVolume = u"\\cemail.vol";

// The message store's folders that the file walk leaves alone: the attachments folder and
// the property folder, or only the shorter when one holds the other.
std::vector<std::u16string> MessageStoreFolders();

// Database items of the system volumes. With `exclude_only` nothing is added to `items`,
// which may then be null. 0 or 8.
ErrorCode LoadDatabaseItems(ItemList* items, ExclusionList* exclusions, bool with_sizes, bool exclude_only,
                            OperationProgress* progress);
// Items of the message store (its databases, files and folders); `items` as above. 0 or 8.
ErrorCode LoadMessageItems(ItemList* items, ExclusionList* exclusions, bool with_sizes, bool exclude_only,
                           OperationProgress* progress);

}  // namespace talvo
