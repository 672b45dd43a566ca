#pragma once
// Loading what a backup takes from the device (LoadItems): the PIM volume, the message
// and database items, the registry roots and the files and folders under the project's
// selection, minus the built-in exclusions.
//
// Threading: runs on the operation's worker thread; `progress` may be told to stop from
// the window thread.

#include "base/error_code.h"
#include "project/backup_item.h"
#include "core/operation_progress.h"

namespace talvo {

class Project;

// Fills `items` (appending, in this order: PIM, messages, databases, registry, then files
// of the cards in card order and of internal storage). With `use_selection` the project's
// selection decides what is loaded and every item is marked selected; without it
// everything is loaded and nothing is marked. 0; the first error, which stops the
// sequence (8 when memory runs out); or the progress display's stop code (12000).
// Folders that cannot be listed are no error: they become inaccessible-folder items.
ErrorCode LoadItems(const Project& project, ItemList* items, bool use_selection, OperationProgress* progress);

}  // namespace talvo
