#pragma once
// Helper threads that restore the files and folders of a restore list ahead of the
// restore's worker, a whole archive at a time: each helper opens a cluster (or a
// large-file archive) on its own, inflates its items straight into the device's files and
// keeps each item's outcome. The worker takes the outcomes strictly in list order and does
// with them what it does after restoring an item itself (status, report row, progress,
// the exact copy's marks, the stop between items), so the results are those of one
// thread. Items of other kinds, whose families reach services that belong to the worker,
// and items whose path comes twice are left to the worker, as is anything a helper had
// not begun when the worker reached it.
//
// The writing is the one-thread restore's (restore/restore_item.h): paths confined to
// their volume, a file another program holds moved aside first, nothing half-written left.
// Helpers stay at most a few archives ahead of the worker; memory is their outcomes plus
// one archive, one inflate engine and one copy buffer per helper.
//
// Ownership: the pool points at the restore list and its items, which outlive it; it only
// reads them, and the worker writes to an item only once its outcome is taken.
// Threading: one worker calls Take and Stop; the destructor stops the helpers and joins
// them (each finishes the item it is on first).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error_code.h"
#include "engine/ordered_helpers.h"
#include "engine/progress_display.h"
#include "project/backup_item.h"

namespace talvo {

namespace platform {
class Device;
}

class ClusterRestorers {
 public:
  struct Outcome {
    ErrorCode error = err::kOk;  // RestoreItem's result, or why the archive or entry would not open
    bool reset_needed = false;
    bool archive_failed = false;  // the archive could not be opened
    uint64_t shown = 0;           // bytes of the item the display was advanced by while waiting
  };

  // What every helper restores with; the strings must outlive the pool.
  struct Settings {
    platform::Device* device = nullptr;
    const std::u16string* set_path = nullptr;  // ends in a backslash
    const std::u16string* password = nullptr;
    bool reprotect = true;
    // Whose cancel request stops the helpers, and which Take advances by the bytes helpers
    // write while the worker waits for them; may be null.
    ProgressDisplay* progress = nullptr;
  };

  // A pool of `helpers` threads over `list` as it is now (which must stay as it is); null
  // when `helpers` is 0, no item is theirs to restore, or threads cannot be had.
  static std::unique_ptr<ClusterRestorers> Start(const std::vector<BackupItem*>& list, const Settings& settings,
                                                 unsigned helpers);
  ~ClusterRestorers();
  ClusterRestorers(const ClusterRestorers&) = delete;
  ClusterRestorers& operator=(const ClusterRestorers&) = delete;

  // The outcome of list item `index`, waiting for the helper on it (and meanwhile showing
  // the bytes it writes). False when no helper restored it: the worker restores it itself
  // (or, after Stop, leaves it undone). Called for the list's items in order.
  bool Take(size_t index, Outcome* out);
  // Helpers begin no further archive.
  void Stop();

 private:
  // A run of list items that lie in one archive, restored together.
  struct Task {
    size_t first = 0;
    size_t count = 0;
  };
  struct TaskOutcome {
    std::vector<Outcome> items;  // those the helper restored, from the task's first on
  };

  explicit ClusterRestorers(const std::vector<BackupItem*>& list, const Settings& settings)
      : list_(list), settings_(settings) {}
  TaskOutcome RestoreTask(const Task& task, uint8_t* buffer, std::atomic<uint64_t>* written);

  const std::vector<BackupItem*>& list_;
  const Settings settings_;
  std::vector<Task> tasks_;                 // fixed once helpers run
  std::vector<size_t> task_of_;             // list index -> task number + 1 (0: none); fixed once helpers run
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;  // one per helper, used by it alone
  std::unique_ptr<std::atomic<uint64_t>[]> written_;  // per task: bytes its helper wrote
  // The worker's: the task taken last, its outcome, the bytes of it shown while waiting
  // and how many of those its items were credited with.
  size_t taken_task_ = 0;
  bool taken_ok_ = false;
  TaskOutcome taken_;
  uint64_t shown_ = 0;
  uint64_t credited_ = 0;
  std::unique_ptr<OrderedHelpers<TaskOutcome>> helpers_;  // last: joined first
};

}  // namespace talvo
