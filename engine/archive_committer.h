#pragma once
// Makes the finished archives of a backup durable and names them while the worker goes on
// with the next ones. Several threads flush archives to the medium at once (the costly
// part, which the medium can overlap); one at a time names them, strictly in the order
// they were handed over, and tells the archive commit hook. Before naming an archive the
// committer asks the progress whether to stop: once it says so, no further archive takes
// its name and each is deleted instead, as the open cluster is when a backup is stopped.
//
// Ownership: the committer owns the archives handed to it until they are named or
// deleted. Threading: one worker thread calls Submit and Finish; the committer's own
// threads do the rest and are joined by Finish (or the destructor, which deletes what is
// still unnamed).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "archive/unnamed_archive.h"
#include "base/error_code.h"
#include "core/operation_progress.h"
#include "platform/thread/thread.h"

namespace talvo {

class ArchiveCommitter {
 public:
  // Null when `threads` is 0 or no thread can be had (the caller then commits each
  // archive itself).
  static std::unique_ptr<ArchiveCommitter> Start(unsigned threads, OperationProgress* progress);
  ~ArchiveCommitter();
  ArchiveCommitter(const ArchiveCommitter&) = delete;
  ArchiveCommitter& operator=(const ArchiveCommitter&) = delete;

  // Hands an archive over, waiting while many are still to be flushed. Archives are
  // numbered 0, 1, ... in the order handed over.
  void Submit(std::unique_ptr<UnnamedArchive> archive);
  // Waits until every archive is named or deleted and stops the threads. The result has
  // one code per archive in order: 0 named, the stop code when it was deleted because of
  // a stop, else the error that kept it from durability or its name (it is deleted).
  std::vector<ErrorCode> Finish();

 private:
  struct Job {
    std::unique_ptr<UnnamedArchive> archive;
    enum class State { kWaiting, kFlushing, kDurable, kDone } state = State::kWaiting;
    ErrorCode error = err::kOk;
  };

  explicit ArchiveCommitter(OperationProgress* progress) : progress_(progress) {}
  void ThreadBody();
  // Names the durable archives at the head of the list; called with the lock held,
  // which it lets go while it works.
  void NameReady(std::unique_lock<std::mutex>* lock);

  OperationProgress* progress_;
  std::vector<std::unique_ptr<platform::WorkerThread>> threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_;    // the committer's threads wait for a job
  std::condition_variable worker_wakes_;  // Submit and Finish wait for room or the end
  std::deque<Job> jobs_;              // guarded by mutex_: from the oldest not yet done
  std::vector<ErrorCode> outcomes_;   // guarded by mutex_: of the jobs done, in order
  size_t unflushed_ = 0;              // guarded by mutex_: jobs waiting or flushing
  bool naming_ = false;               // guarded by mutex_: a thread is naming
  // Used only by the thread that is naming (naming_ hands them on under mutex_).
  bool stopped_ = false;              // the progress said stop
  ErrorCode stop_code_ = err::kOk;
  bool finishing_ = false;            // guarded by mutex_
  bool abandoned_ = false;            // guarded by mutex_: destroyed before Finish
};

}  // namespace talvo
