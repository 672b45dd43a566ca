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
// Threading: one writer thread calls Take; the pool joins its helpers when destroyed.

#include <memory>
#include <unordered_map>
#include <vector>

#include "archive/prepared_entry.h"
#include "base/error_code.h"
#include "engine/backup_job.h"
#include "engine/ordered_helpers.h"

namespace talvo {

class EntryPreparers {
 public:
  struct Prepared {
    ErrorCode error = err::kOk;            // what writing the entry met (the item's error)
    std::unique_ptr<PreparedEntry> entry;  // finished when error is 0
  };

  // A pool of `helpers` threads over the job's small list as it is now; null when
  // `helpers` is 0, the list holds nothing to prepare, or threads cannot be had (the
  // writer then writes every entry itself, as without the pool).
  static std::unique_ptr<EntryPreparers> Start(BackupJob* job, unsigned helpers);
  ~EntryPreparers();

  // The entry of `item`, waiting for a helper that is writing it. False when the pool
  // does not prepare the item or has handed it out already: the writer writes it itself.
  bool Take(const BackupItem* item, Prepared* out);

 private:
  struct Scratch {
    std::unique_ptr<uint8_t[]> buffer;
    std::unique_ptr<Deflater> engine;
  };

  explicit EntryPreparers(BackupJob* job) : job_(*job) {}
  Prepared PrepareOne(const BackupItem& item, Scratch* scratch);

  BackupJob& job_;
  std::vector<BackupItem*> items_;                       // fixed once helpers run
  std::unordered_map<const BackupItem*, size_t> index_;  // fixed once helpers run
  std::vector<Scratch> scratch_;                         // one per helper, used by it alone
  std::unique_ptr<OrderedHelpers<Prepared>> helpers_;    // last: joined first
};

}  // namespace talvo
