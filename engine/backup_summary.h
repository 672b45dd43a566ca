#pragma once
// What a backup started by the user shows when it ends: counters over its items and the
// summary the main window shows as HTML (a terminal shows the same counters as text).
//
// Pure functions over the items; thread-safe.

#include <cstdint>
#include <string>

#include "project/backup_item.h"

namespace talvo {

struct BackupSummaryCounts {
  int successful = 0;    // stored by this backup
  int errors = 0;        // any status not counted below
  int inaccessible = 0;  // inaccessible folders, whatever their status
  int aborted = 0;       // not done, or aborted by a call
  int excluded = 0;      // status 0
  int unchanged = 0;     // kept from the set
  int total = 0;

  // Every item of the backup was kept as it was.
  bool up_to_date() const { return total > 0 && unchanged == total; }
};

BackupSummaryCounts CountBackupSummary(const ItemList& items);

// "<b>Backup summary</b><hr><table>" with the time row and a row for each non-zero
// counter, "Backup set is up-to-date" when nothing changed, and the hint about hard
// resets when the whole device was backed up without errors or aborts.
// `whole_device`: the project has no device selection file.
std::u16string BackupSummary(const ItemList& items, uint64_t duration, bool whole_device);

}  // namespace talvo
