#pragma once
// The state one backup run works on once its items are loaded: the set it writes, the
// split of the items into small ones (clusters) and large ones (archives of their own),
// how entries are compressed and encrypted, and what it has stored so far.
//
// Ownership: the items belong to the operation's item list; the job only points at
// them. Threading: the operation's worker thread; `progress` may be asked to stop from
// the thread that shows it.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error_code.h"
#include "engine/entry_settings.h"
#include "project/backup_item.h"

namespace talvo {

class Project;
class ProgressDisplay;
namespace platform {
class Device;
}

// Items of at most this many bytes are packed into clusters.
inline constexpr uint64_t kSmallItemLimit = 45000;

// What an update does with the copies the set already holds.
enum class StoredCopies {
  // The change analysis: copies still current are kept, archives holding anything stale
  // are rebuilt.
  kKeepCurrent,
  // Removal: every stored copy of the job's items is taken out of its archive (an archive
  // left empty is deleted); everything else in the set stays as it is.
  kRemoveMatched,
};

// An archive of the set being updated that could not be opened (or whose first entry
// could not be read). It is named in the report; a cluster is deleted at once, a
// large-file archive once what it held is stored anew.
struct DamagedArchive {
  std::u16string path;
  ErrorCode error = 0;
  bool large_file = false;
  // The item it held, when its name could still be read and the item is selected.
  BackupItem* item = nullptr;
  // Whether the archive is gone, or its item known to be no longer selected.
  bool removed = false;
  bool item_known = false;
};

struct BackupJob {
  platform::Device* device = nullptr;  // the device backed up
  Project* project = nullptr;
  std::u16string set_path;  // ends in a backslash
  bool update = false;      // the set existed before: only what changed is written
  uint32_t kind = 0;        // the set status kind: 0 started by the user, 1 scheduled
  ProgressDisplay* progress = nullptr;  // null: nobody watches, nobody cancels
  EntryPolicy entries;      // the project's compression and encryption
  bool content_update = false;  // files are compared by content, not by time
  StoredCopies stored_copies = StoredCopies::kKeepCurrent;  // of an update
  // Threads that deflate entries side by side; 1: the worker writes every entry itself.
  unsigned threads = 1;

  std::vector<BackupItem*> small;  // in cluster order
  std::vector<BackupItem*> large;
  uint64_t small_total = 0;
  uint64_t grand_total = 0;
  uint32_t files_stored = 0;  // entries written so far
  std::vector<DamagedArchive> damaged;  // found by the change analysis of an update
};

}  // namespace talvo
