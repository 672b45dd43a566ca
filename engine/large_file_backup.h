#pragma once
// Storing the large items of a backup, each in an archive of its own in the set folder,
// numbered after the highest number the set holds. An archive is written under a
// temporary name and takes its own name only once complete; an item that fails keeps its
// error and the run goes on with the next one, an abort ends it.
//
// Threading: the operation's worker thread.

#include <cstddef>

#include "base/error_code.h"
#include "engine/backup_job.h"

namespace talvo {

inline constexpr size_t kLargeFileCopyBufferSize = 131072;

// Stores the job's large list (after the change analysis of an update). Results go into
// the items; each archive counts one into the job's files stored. The result is the stop
// code or the error that ended the run (the analysis's, 8 without a buffer), else 0.
[[nodiscard]] ErrorCode DoLargeFileBackup(BackupJob* job);

}  // namespace talvo
