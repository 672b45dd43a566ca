#pragma once
// Restoring one item of a restore from its opened entry, by kind: folders and files
// (also the PIM volume and the message store's folders and files) need their storage
// card when they live on one; every path must stay inside its volume; the item's family
// (engine/item_family.h) does the writing. Items whose restore takes effect only after a
// reset (the PIM volume, message files, databases) ask for one whatever their outcome.
//
// Threading: the operation's worker thread; files and folders (without `oid_maps`), which
// only the device's file system is needed for, any thread.

#include "base/error_code.h"
#include "engine/item_family.h"
#include "project/backup_item.h"

namespace talvo {

class ZipEntryStream;

// Whether an inserted storage card of the device holds `path` (its first component names
// the card, without regard to case).
bool CardHoldsPath(platform::Device& device, std::u16string_view path);

// 0 or the item's error: 0x20000072 for an item of a card that is not inserted, 161 for
// a path that would leave its volume, 1630 for a database whose path names no volume or
// a message database that is not of the current kind (".cedb"), the family's error. A
// database of the second kind (".edb") is left as the device has it: 0. *reset_needed is
// set as above.
//
// Databases enter the identifiers they were given into `oid_maps` (null: kept for this
// call only), which the restore owns; a message file whose name carries identifiers that
// the message volume's map knows is written under its new name. `reprotect` as
// ItemRestoreRequest says.
ErrorCode RestoreItem(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work, bool* reset_needed,
                      OidMapList* oid_maps = nullptr, bool reprotect = true);

}  // namespace talvo
