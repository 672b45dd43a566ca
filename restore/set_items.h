#pragma once
// The items a backup set holds, read from its archives through the set walk: one item
// per entry whose name maps to a device path, with the path and kind the name gives, the
// entry's size, attributes, time and CRC-32, and where it lies (archive number, cluster
// or an archive of its own). Restore, the set listing and export start from this list.
//
// What gives no item is reported instead of being passed over in silence: an archive
// that cannot be opened (its items cannot even be named) and an entry whose name would
// write outside the device's volume.
//
// Threading: the calling thread (the window thread before a restore, or a worker).

#include <string>
#include <vector>

#include "base/error_code.h"
#include "core/operation_progress.h"
#include "project/backup_item.h"

namespace talvo {

struct SetProblem {
  // "smll\20000000.zip" or "87654321.zip" for an archive, else the entry's name.
  std::u16string name;
  // The archive's error, or 161 for a name that points outside the device.
  ErrorCode error = err::kOk;
};

// Appends the set's items to `items`, each selected and with status 12000, in the walk's
// order (large-file archives, then clusters, entries by name). *problems (may be null)
// receives what gave no item. 0; 8 when memory runs out; the stop code of `progress`;
// an error of listing the set's folders.
ErrorCode LoadSetItems(std::u16string_view set_path, ItemList* items, std::vector<SetProblem>* problems,
                       OperationProgress* progress);

}  // namespace talvo
