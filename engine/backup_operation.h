#pragma once
// The two backup operations (the one the user starts, kind 0, and the scheduled one,
// kind 1) with what they work on and leave behind for the report and the log. Their
// bodies are engine/backup_run.h; the starters are engine/backup_start.h.
//
// Threading: see engine/operation.h.

#include <cstdint>
#include <string>

#include "engine/backup_job.h"
#include "engine/operation.h"
#include "project/backup_item.h"

namespace talvo {

class BackupOperation final : public Operation {
 public:
  // `kind` is kBackup or kAutoBackup.
  explicit BackupOperation(OperationKind kind) : Operation(kind) {}
  // Wipes the password.
  ~BackupOperation() override;

  [[nodiscard]] ErrorCode Run(OperationDriver& driver) override;

  bool update = false;         // the backup writes into an existing set
  // The password of the set's entries as the starter settled it (the project's in memory
  // when it keeps one); used when the project encrypts or the updated set has a marker.
  std::u16string password;
  std::u16string set_path;     // the set folder (ends in a backslash), or empty for a new set
  // For an update: kRemoveMatched stores only `items`, replacing their stored copies and
  // leaving the rest of the set as it is (the backup of differences).
  StoredCopies stored_copies = StoredCopies::kKeepCurrent;
  // The starter filled `items` with what to store (the backup of differences); the
  // project's items are not loaded.
  bool store_given_items = false;
  ItemList items;              // the backup's items with their outcome
  uint32_t files_stored = 0;   // entries written
  std::u16string last_set;     // the set written, for the report and the log
  uint64_t duration = 0;       // 100-ns units
};

}  // namespace talvo
