#pragma once
// Helper threads that write the entries of a backup's small files into memory ahead of
// the cluster writer. They take the files in list order and stay at most a window of
// files ahead of the writer, so memory is bounded by the window (each small file is at
// most 45000 bytes) plus one deflate engine and one copy buffer per helper. The writer
// alone decides which cluster an entry goes into, numbers the clusters, commits them,
// moves the progress and stops: helpers only deflate (and encrypt) and keep no order of
// their own, so an archive holds the same entries, in the same order, whatever the
// number of helpers.
//
// Only file contents are prepared (the file system is safe to use from any thread);
// other items, folders and items the walk passes over are left to the writer.
//
// Ownership: the pool points at the job and its items, which outlive it; the items it
// takes are only read, and only until Take has returned them.
// Threading: one writer thread calls Take; the helpers run inside the pool, which joins
// them when destroyed (a helper finishes the file it is on first).

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "archive/prepared_entry.h"
#include "base/error_code.h"
#include "engine/backup_job.h"
#include "platform/thread/thread.h"

namespace talvo {

class EntryPreparers {
 public:
  // A pool of `helpers` threads over the job's small list as it is now; null when
  // `helpers` is 0, the list holds nothing to prepare, or threads cannot be had (the
  // writer then writes every entry itself, as without the pool).
  static std::unique_ptr<EntryPreparers> Start(BackupJob* job, unsigned helpers);
  ~EntryPreparers();
  EntryPreparers(const EntryPreparers&) = delete;
  EntryPreparers& operator=(const EntryPreparers&) = delete;

  struct Prepared {
    ErrorCode error = err::kOk;             // what writing the entry met (the item's error)
    std::unique_ptr<PreparedEntry> entry;   // finished when error is 0
  };
  // The entry of `item`, waiting for a helper that is writing it. False when the pool
  // does not prepare the item or has handed it out already: the writer writes it itself.
  bool Take(const BackupItem* item, Prepared* out);

 private:
  struct Task {
    BackupItem* item = nullptr;
    enum class State { kWaiting, kWorking, kDone, kTaken } state = State::kWaiting;
    Prepared result;
  };

  explicit EntryPreparers(BackupJob* job) : job_(*job) {}
  void HelperBody();
  Prepared PrepareOne(const BackupItem& item, std::unique_ptr<Deflater>* engine, uint8_t* buffer);

  BackupJob& job_;
  std::vector<Task> tasks_;                               // fixed once helpers run
  std::unordered_map<const BackupItem*, size_t> index_;   // fixed once helpers run
  size_t window_ = 0;
  std::vector<std::unique_ptr<platform::WorkerThread>> helpers_;

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;        // guarded by mutex_: the first task no helper has claimed
  size_t writer_at_ = 0;   // guarded by mutex_: the task the writer asked for last
  bool stopping_ = false;  // guarded by mutex_
  // Task::state and Task::result are guarded by mutex_, except that the helper that
  // claimed a task fills its result before marking it done.
};

}  // namespace talvo
