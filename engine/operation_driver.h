#pragma once
// The driver of a project's long operations (backup, scheduled backup, restore, verify,
// the comparisons, the integrity check). Each runs on a worker thread of its own: the
// starter sets the kind and its arguments, creates the worker suspended (StartWorker),
// attaches whoever listens for the end and the progress display, and resumes it
// (AttachAndRun). When the operation returns, the worker reports the result to the
// listener and ends.
//
// Ownership: the driver belongs to the owner of its Project (one driver per project) and
// owns the operation's item lists and the worker; it does not own the project, the
// listener, the progress display or the owner prompter, which must outlive the worker.
// Destruction waits for the worker without a time limit.
//
// Threading: the starter's thread fills the state before AttachAndRun; from then until
// the worker has reported its end the worker owns the state and the starter only reads
// the progress display and requests cancels through it. Join() (or running() turning
// false) hands the state back.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error_code.h"
#include "engine/operation_listener.h"
#include "engine/progress_display.h"
#include "platform/thread/thread.h"
#include "project/backup_item.h"

namespace talvo {

class Project;
class Prompter;

enum class OperationKind : uint32_t {
  kBackup = 0,
  kAutoBackup = 1,
  kRestoreFull = 2,
  kRestorePartial = 3,
  kVerify = 4,
  kBackupDifferences = 5,
  kRestoreDifferences = 6,
  kCompareSets = 7,
  kDiff = 8,
  kRecompareContent = 9,
  kDiffRestore = 10,
  kDiffBackup = 11,
  kIntegrityCheck = 12,
  kRegistryCompare = 13,
};

// What an operation works on and leaves behind for the report and the log.
struct OperationState {
  OperationKind kind = OperationKind::kBackup;
  bool update = false;           // a backup writes into an existing set
  std::u16string set_path;       // the set folder (ends in a backslash), or empty
  ItemList items;                // the operation's items
  ItemList second_items;         // restore and comparison
  uint32_t files_stored = 0;     // entries written by the last backup
  uint32_t compare_counts[2] = {0, 0};
  std::u16string last_set;       // the set of the last operation, for report and log
  uint64_t duration = 0;         // of the last backup, 100-ns units
  bool apps_stopped = false;     // applications were stopped for this operation
};

class OperationDriver {
 public:
  explicit OperationDriver(Project* project) : project_(project) {}
  ~OperationDriver();
  OperationDriver(const OperationDriver&) = delete;
  OperationDriver& operator=(const OperationDriver&) = delete;

  // Creates the worker for state().kind, suspended. 170 while an operation runs; the
  // system's error when no thread can be created ("FATAL: CantCreateThread").
  ErrorCode StartWorker();
  // Attaches the listener and the progress display (either may be null) and resumes
  // the worker.
  void AttachAndRun(OperationListener* listener, ProgressDisplay* progress);
  // Waits until the worker has ended. Nothing happens without a worker.
  void Join();
  // True from StartWorker until the worker has ended.
  bool running() const;

  Project* project() const { return project_; }
  OperationState& state() { return state_; }
  const OperationState& state() const { return state_; }
  // The user who may be asked during the operation (the free-space question is asked
  // from the worker thread); null when nobody watches. Set by the starters.
  Prompter* owner() const { return owner_; }
  void set_owner(Prompter* owner) { owner_ = owner; }
  // Null while no display is attached.
  ProgressDisplay* progress() const { return progress_; }

 private:
  void RunOnWorker();

  Project* project_;
  OperationState state_;                  // see the threading note above
  Prompter* owner_ = nullptr;
  OperationListener* listener_ = nullptr;  // set before the worker resumes
  ProgressDisplay* progress_ = nullptr;    // set before the worker resumes
  std::unique_ptr<platform::WorkerThread> worker_;
};

// The body of the operation that state().kind names, run on the worker: the backups of
// this subsystem; kinds whose body is not part of the program yet end with 50.
ErrorCode RunOperation(OperationDriver* driver);

}  // namespace talvo
