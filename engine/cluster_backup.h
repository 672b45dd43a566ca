#pragma once
// Storing the small items of a backup in cluster archives of about 65000 bytes in the
// set's folder "smll". A cluster takes a further item only while the bytes it has
// written so far plus the item's size stay within 65000. A cluster exists on the medium
// only complete or not at all: when an item cannot be written, the cluster is discarded,
// the item keeps its error and leaves the list, and the other items of the cluster are
// written again into the next one. An abort discards the open cluster and leaves its
// items not done (12000); clusters completed before stay.
//
// Threading: the operation's worker thread.

#include <cstdint>

#include "base/error_code.h"
#include "engine/backup_job.h"

namespace talvo {

inline constexpr uint64_t kClusterFillLimit = 65000;
inline constexpr size_t kClusterCopyBufferSize = 65536;

// Stores the job's small list (after the change analysis of an update). Results go into
// the items; the entries of completed clusters count into the job's files stored. The
// result is the error the walk ended with (the stop code, a cluster that could not be
// created, the analysis's error), or 0.
[[nodiscard]] ErrorCode DoClusterBackup(BackupJob* job);

}  // namespace talvo
