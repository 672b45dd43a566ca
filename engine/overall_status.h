#pragma once
// The status a backup records for its set, summed up from its items.

#include "base/error_code.h"
#include "project/backup_item.h"

namespace talvo {

// Over the items that are not inaccessible folders: the first item not done (12000) or
// aborted by a call (0x20000070) sets it while it is still 0, and a call's item also
// replaces a 12000 (the items not done before it stopped for the call too, wherever the
// walk's order put them); every item that failed with disk full (112), a write fault
// (29), access denied (5), a sharing violation (32) or no memory (8) sets it, so the
// last such item wins. Other errors of single items leave it.
[[nodiscard]] ErrorCode OverallStatus(const ItemList& items);

}  // namespace talvo
