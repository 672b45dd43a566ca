#pragma once
// Storing the large items of a backup, each in an archive of its own in the set folder,
// numbered after the highest number the set holds. An archive is written under a
// temporary name and takes its own name only once complete; an item that fails keeps its
// error and the run goes on with the next one, an abort ends it.
//
// Threading: the operation's worker thread.

#include <cstddef>
#include <memory>

#include "base/error_code.h"
#include "engine/backup_job.h"

namespace talvo {

inline constexpr size_t kLargeFileCopyBufferSize = 131072;

// Helper threads that write the large files' archives of a new set (up to their names)
// while the small files still go into clusters.
class LargeFilesAhead;
struct LargeFilesAheadDeleter {
  void operator()(LargeFilesAhead* ahead) const;
};
using LargeFilesAheadPtr = std::unique_ptr<LargeFilesAhead, LargeFilesAheadDeleter>;

// Starts them, or returns null: for an update (its change analysis comes first), with one
// thread, with nothing large to store, or when the set's volume has not room for twice the
// backup (on a volume that may run full the items must meet it in their order).
LargeFilesAheadPtr StartLargeFilesAhead(BackupJob* job);

// Stores the job's large list (after the change analysis of an update). Results go into
// the items; each archive counts one into the job's files stored. The result is the stop
// code or the error that ended the run (the analysis's, 8 without a buffer), else 0.
// `ahead`, when given, holds what StartLargeFilesAhead began for this job; an early end
// deletes whatever it wrote.
[[nodiscard]] ErrorCode DoLargeFileBackup(BackupJob* job, LargeFilesAheadPtr ahead = nullptr);

}  // namespace talvo
