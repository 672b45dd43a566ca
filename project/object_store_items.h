#pragma once
// The items of the database and message categories, which live in the object store's
// database volumes and the message store. The file walk must never copy their volume
// files and folders as plain files, so both loaders always put those places into the
// exclusion list; with `exclude_only` (their category is not selected) that is all they
// do.
//
// Each database of a volume becomes an item named "<volume path>\<name>.cedb" with the
// volume's identifier and the database's OID; with sizes, its size is the estimate of its
// capture and its time the database's last change.
//
// Threading: the loading thread.

#include <string>
#include <vector>

#include "base/error_code.h"
#include "project/backup_item.h"
#include "project/exclusions.h"
#include "core/operation_progress.h"

namespace talvo {

namespace platform {
class Device;
}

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

// Appends one item of `kind` per database of the volume and excludes the volume file
// from the file walk. A missing volume adds nothing; a volume that cannot be mounted or
// searched adds an item of kind | 0x4000 with the error as its status (unless the error
// is 2, 8 or 14). Errors: the store's when a database's information cannot be read, 8.
ErrorCode LoadVolumeDatabases(platform::Device& device, std::u16string_view volume_path, uint32_t kind,
                              ItemList* items, ExclusionList* exclusions, bool with_sizes);

// Database items of the system volumes. With `exclude_only` nothing is added to `items`,
// which may then be null. 0, 8 or the error of LoadVolumeDatabases.
ErrorCode LoadDatabaseItems(ItemList* items, ExclusionList* exclusions, bool with_sizes, bool exclude_only,
                            OperationProgress* progress);
// Items of the message store (its databases, files and folders); `items` as above. 0, 8,
// or the error of a volume or folder that could not be read.
ErrorCode LoadMessageItems(ItemList* items, ExclusionList* exclusions, bool with_sizes, bool exclude_only,
                           OperationProgress* progress);

}  // namespace talvo
