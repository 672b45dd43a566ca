#pragma once
// The restore as the operation driver runs it: the items of a backup set written back
// onto the device, in full (every item of the set) or in part (the user's pick). The
// starter (restore/restore_start.h) settles the set, its password, the items, whether
// applications are stopped and whether the device becomes an exact copy of the set;
// Run does the rest on the worker and leaves the per-item results here for the report.
//
// A run: every chosen item gets 12000, the list is put into restore order (restore/
// restore_order.h), applications are stopped when asked, the device is scanned for the
// exact copy, each item is restored by its family (engine/item_family.h) from its
// archive (each archive opened once), the databases are finalised, and for an exact copy
// what the set does not hold is deleted. Every item's result stays on the item; one
// failure never stops the others, only a cancel does.
//
// Ownership: the operation owns its candidate items; the restore list points into them.
// Threading: see engine/operation.h. The old-format question is asked from the worker
// thread, so the owner prompter must allow that. Files and folders may be restored on
// helper threads (as many as CompressionThreads, engine/compression_threads.h) whose
// outcomes the worker takes in list order (restore/cluster_restorers.h), so that the
// results are those of one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error_code.h"
#include "engine/operation.h"
#include "project/backup_item.h"
#include "restore/restore_services.h"
#include "restore/set_items.h"
#include "sysdata/oid_map.h"

namespace talvo {

namespace platform {
class Device;
}
class ProgressDisplay;
class Prompter;
class StaleEntrySet;

// The question when old-format messages would be restored together with the hive keys.
inline constexpr std::u16string_view kOldFormatQuestion =
    u"Messages are stored in the old format.\n\nRestore them later using Restore->Select Files and selecting "
    u"Messages only.";

class RestoreOperation final : public Operation {
 public:
  RestoreOperation(platform::Device& device, bool full);
  ~RestoreOperation() override;

  // Settled by the starter.
  std::u16string set_path;     // ends in a backslash
  std::u16string password;     // the set's; empty for a set without encryption; wiped with the operation
  bool stop_apps = false;      // the user let applications be stopped
  bool exact_copy = false;     // delete what the set does not hold
  bool messaging_included = false;
  // Folders an exact copy leaves alone besides its fixed ones (the project's folder).
  std::vector<std::u16string> protected_folders;
  RestoreServices services;    // null members: the defaults
  ItemList candidates;         // the selected ones are restored
  std::vector<SetProblem> problems;  // what the set could not give as items

  ErrorCode Run(OperationDriver& driver) override;
  platform::Device& device() { return device_; }

  // What the run leaves.
  std::vector<BackupItem*> restore_list;  // in the order restored
  bool full = false;           // no candidate was left out
  uint32_t restored = 0;       // items that ended with 0x200003E9 (or were skipped by the plan)
  bool reset_needed = false;   // the device must be reset for the restore to take effect
  bool aborted = false;
  uint64_t elapsed = 0;        // 100-ns units
  ErrorCode result = err::kOk;

  // The number of items that failed (not those a cancel left undone), and of the set's
  // problems.
  size_t FailedCount() const;

 private:
  // The plan, the questions, the stops and the scan; then the items. False when the user
  // declined the old-format question.
  bool RunRestore(ProgressDisplay* progress, Prompter* owner);
  void RestoreItems(ProgressDisplay* progress);
  void Abort(ErrorCode code);

  platform::Device& device_;
  bool hive_keys_included_ = false;
  bool skip_messages_ = false;
  ErrorCode abort_code_ = err::kOk;
  std::unique_ptr<StaleEntrySet> stale_;  // the exact copy's scan
  OidMapList oid_maps_;  // the identifiers the run gave anew, per volume
};

}  // namespace talvo
