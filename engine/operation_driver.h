#pragma once
// The driver of a project's long operations (backup, scheduled backup, restore, verify,
// the comparisons, the integrity check). Each runs on a worker thread of its own: the
// starter builds the operation (engine/operation.h), hands it over with StartWorker,
// which creates the worker suspended, then attaches whoever listens for the end and the
// progress display and resumes it (AttachAndRun). The worker runs the operation's body
// and reports its result to the listener.
//
// Ownership: the driver belongs to the owner of its Project (one driver per project) and
// owns the operation it runs (until the next is started) and the worker; it does not own
// the project, the listener, the progress display or the owner prompter, which must
// outlive the worker. Destruction waits for the worker without a time limit.
//
// Threading: the starter's thread fills the operation before AttachAndRun; from then
// until the worker has reported its end the worker owns the operation and the starter
// only reads the progress display and requests cancels through it. Join() (or running()
// turning false) hands the operation back.

#include <memory>

#include "base/error_code.h"
#include "engine/operation.h"
#include "engine/operation_listener.h"
#include "engine/progress_display.h"
#include "platform/thread/thread.h"

namespace talvo {

class Project;
class Prompter;

class OperationDriver {
 public:
  explicit OperationDriver(Project* project) : project_(project) {}
  ~OperationDriver();
  OperationDriver(const OperationDriver&) = delete;
  OperationDriver& operator=(const OperationDriver&) = delete;

  // Takes the operation, gives it its copy of the program's options, and creates its
  // worker, suspended. 170 while an operation runs
  // (the one given is dropped); the system's error when no thread can be created
  // ("FATAL: CantCreateThread").
  [[nodiscard]] ErrorCode StartWorker(std::unique_ptr<Operation> operation);
  // Attaches the listener and the progress display (either may be null) and resumes
  // the worker.
  void AttachAndRun(OperationListener* listener, ProgressDisplay* progress);
  // Waits until the worker has ended. Nothing happens without a worker.
  void Join();
  // True from StartWorker until the worker has ended.
  bool running() const;

  Project* project() const { return project_; }
  // The operation last started, with its results; null before the first.
  Operation* operation() const { return operation_.get(); }
  // The same when it is of type T, else null.
  template <typename T>
  T* operation_as() const {
    return dynamic_cast<T*>(operation_.get());
  }
  // The user who may be asked during the operation (the free-space question is asked
  // from the worker thread); null when nobody watches. Set by the starters.
  Prompter* owner() const { return owner_; }
  void set_owner(Prompter* owner) { owner_ = owner; }
  // Null while no display is attached.
  ProgressDisplay* progress() const { return progress_; }

 private:
  void RunOnWorker();

  Project* project_;
  std::unique_ptr<Operation> operation_;   // see the threading note above
  Prompter* owner_ = nullptr;
  OperationListener* listener_ = nullptr;  // set before the worker resumes
  ProgressDisplay* progress_ = nullptr;    // set before the worker resumes
  std::unique_ptr<platform::WorkerThread> worker_;
};

}  // namespace talvo
