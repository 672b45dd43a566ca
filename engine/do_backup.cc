/*
 * Takes a set from its running mark to its final status, then, for a new set, removes an empty
 * folder or rotates old sets. Failures of single steps are logged and the sequence goes on; only a
 * missing shared buffer ends it early. The storing passes report through the items, from which the
 * overall status is formed. The order matters: the running mark precedes the archives and is
 * replaced only after the checksum, so that an interrupted run stays recognizable.
 */
#include "engine/do_backup.h"

#include <memory>
#include <vector>

#include "archive/archive_password.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "engine/cluster_backup.h"
#include "engine/large_file_backup.h"
#include "engine/overall_status.h"
#include "engine/progress_display.h"
#include "engine/shared_work_buffer.h"
#include "engine/stale_temp_archives.h"
#include "platform/device.h"
#include "project/project.h"
#include "project/selection.h"
#include "project/set_checksum.h"
#include "project/set_comment.h"
#include "project/set_rotation.h"
#include "project/set_status.h"

namespace talvo {
namespace {

void LogIfFailed(std::u16string_view what, ErrorCode error) {
  if (error != err::kOk) TraceLog::logError(0, what, error);
}

bool FolderIsEmpty(std::u16string_view folder) {
  std::unique_ptr<platform::FindHandle> find;
  platform::FindData data;
  const ErrorCode error = platform::CurrentDevice()->files().FindFirst(JoinPath(folder, u"*"), &find, &data);
  // A listing that fails for another reason counts as not empty, so the folder is left alone then.
  return error == err::kNoMoreFiles || error == err::kFileNotFound;
}

}  // namespace

ErrorCode DoBackup(BackupJob* job, bool scheduled, const ItemList& items, ErrorCode* status) {
  TraceLog::log(0, u"\nDoBackup %s\n", job->set_path);
  *status = err::kOk;
  if (job->progress) job->progress->BeginOperation(job->grand_total, job->small.size() + job->large.size());
  ScopedSharedWorkBuffer shared;
  // This comes before anything in the set is touched, so that a lack of memory leaves the folder
  // as it was. A scheduled run skips the installation and cannot fail here.
  if (!scheduled && shared.Install() != err::kOk) {
    TraceLog::logError(0, u"DoBackup exit", err::kNotEnoughMemory);
    return err::kNotEnoughMemory;
  }
  RemoveStaleTempArchives(job->set_path);
  LogIfFailed(u"WriteSetStatus", WriteSetStatus(job->set_path, kSetStatusRunning, job->kind));
  LogIfFailed(u"WriteSetMarker", WriteSetMarker(job->set_path, job->entries.password));
  const bool whole_device = !HasDeviceSelection(*job->project);
  LogIfFailed(u"WriteSetComment", WriteSetComment(job->set_path, whole_device));

  // The large files of a new set deflate while the small ones go into clusters.
  LargeFilesAheadPtr ahead = StartLargeFilesAhead(job);
  (void)DoClusterBackup(job);  // its outcome is in the items
  (void)DoLargeFileBackup(job, std::move(ahead));

  if (job->stored_copies == StoredCopies::kRemoveMatched) {
    // The items are only part of what the set holds: the checksum comes from the set.
    LogIfFailed(u"RenewSetChecksum", RenewSetChecksum(job->set_path));
  } else {
    std::vector<uint32_t> crcs;
    for (const auto& item : items) {
      // DoClusterBackup skips an unchanged item, yet its entry remains part of what the set holds,
      // so its CRC counts as well. Items that failed or were aborted add nothing.
      if (item->status == err::kItemDone || item->status == err::kItemUnchanged) crcs.push_back(item->info.crc);
    }
    LogIfFailed(u"WriteSetChecksum", WriteSetChecksum(job->set_path, crcs));
  }
  *status = OverallStatus(items);
  LogIfFailed(u"WriteSetStatus", WriteSetStatus(job->set_path, *status, job->kind));

  // A set the user (or a call) stopped is knowingly incomplete: it does not push a
  // complete older set out.
  const bool stopped = *status == err::kAborted || *status == err::kOperationAbortedByCall;
  // An update works on a set that already existed, so it adds none to the number of sets and
  // neither removal nor rotation applies.
  if (!job->update) {
    if (FolderIsEmpty(job->set_path)) {
      LogIfFailed(u"RemoveDirectory",
                  platform::CurrentDevice()->files().RemoveDirectory(WithoutTrailingBackslash(job->set_path)));
    } else if (stopped) {
      TraceLog::logError(0, u"No rotation after", *status);
    } else {
      if (job->progress) job->progress->SetText(u"Cleaning up...");
      LogIfFailed(u"Cleaning old backup sets", DeleteOldSets(job->project, job->project->record.max_sets));
    }
  }
  shared.Remove();
  TraceLog::logError(0, u"DoBackup exit", err::kOk);
  return err::kOk;
}

}  // namespace talvo
