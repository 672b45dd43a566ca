/*
 * Runs a whole mirror command in a session of its own: open, work, close, log the result. An
 * upload fills the remote folder under its marked name and gives it the final name as the last
 * step, so an error on the way leaves the mark standing. A deletion sets the same mark and then
 * empties the folder. A download records its outcome in the local set's status instead.
 */
#include "ftp/mirror_transfer.h"

#include <memory>
#include <vector>

#include "core/trace_log.h"
#include "ftp/ftp_client.h"
#include "ftp/mirror_copy.h"
#include "ftp/mirror_names.h"
#include "ftp/mirror_support.h"
#include "ftp/mirror_update.h"
#include "project/backup_set.h"
#include "project/set_status.h"

namespace talvo {
namespace {

// Renames the remote set folder to "~" + its name (unless it has the mark) and gives the
// new path.
ErrorCode MarkIncomplete(FtpSession& session, std::u16string_view remote_set, std::u16string* marked) {
  // A folder already marked is taken as it is, so a cut-off deletion can be run again. *marked is
  // set before the rename is tried, which lets a first upload go on with that path although there
  // was nothing to rename.
  const std::u16string name = RemoteNameOf(remote_set);
  if (!name.empty() && name[0] == kIncompleteMark) {
    *marked = std::u16string(remote_set);
    return err::kOk;
  }
  const std::u16string parent = RemoteParentOf(remote_set);
  const std::u16string new_name = kIncompleteMark + name;
  *marked = RemoteJoin(parent, new_name);
  return session.Rename(parent, name, new_name);
}

ErrorCode Upload(FtpSession& session, const MirrorTransfer& t, MirrorProgress* progress) {
  std::u16string working;
  ErrorCode rc = err::kOk;
  if (t.update) {
    // What the server holds is read before anything there changes.
    RemoteSetState before;
    rc = ReadRemoteSet(session, t.remote_set, false, &before);
    if (rc == err::kOk) rc = MarkIncomplete(session, t.remote_set, &working);
    if (rc == err::kOk) rc = UploadSetChanges(session, t.local_set, working, before, progress);
  } else {
    // A first upload finds no folder to rename.
    const ErrorCode ignored = MarkIncomplete(session, t.remote_set, &working);
    (void)ignored;
    rc = UploadWholeSet(session, t.local_set, working, progress);
  }
  if (rc != err::kOk) return rc;
  // Complete: the folder takes the local set's name.
  const std::u16string parent = RemoteParentOf(working);
  // The name comes from the local set, so an update into a remote set of another name renames that
  // folder too.
  return session.Rename(parent, RemoteNameOf(working), SetNameOfPath(t.local_set));
}

ErrorCode Download(FtpSession& session, const MirrorTransfer& t, MirrorProgress* progress) {
  bool marked = false;
  const ErrorCode rc = t.update ? DownloadSetChanges(session, t.remote_set, t.local_set, progress, &marked)
                                : DownloadWholeSet(session, t.remote_set, t.local_set, progress, &marked);
  // Unless the set was marked, its earlier status still holds and is not overwritten. Otherwise
  // the result is written even when it is an error, and a failure to write it counts only if the
  // download itself succeeded.
  if (!marked) return rc;
  const ErrorCode recorded = WriteSetStatus(t.local_set, rc, kSetKindUser);
  return rc != err::kOk ? rc : recorded;
}

}  // namespace

ErrorCode MirrorTransferSet(const MirrorTransfer& transfer, ProgressDisplay* progress, FtpLogView* view,
                            bool* attempted) {
  *attempted = false;
  TraceLog::log(0, u"\n*** %s ***\n%s\n%s\n", transfer.download ? kMirrorDownloadTitle : kMirrorUploadTitle,
                transfer.local_set, transfer.remote_set);
  std::unique_ptr<FtpSession> session;
  ErrorCode rc = FtpOpen(&session, transfer.log_folder, view);
  if (rc == err::kOk) {
    *attempted = true;
    MirrorProgress shown(progress);
    rc = transfer.download ? Download(*session, transfer, &shown) : Upload(*session, transfer, &shown);
    FtpClose(&session);
  }
  TraceLog::logError(0, u"**EndFtp**", rc);
  return rc;
}

ErrorCode MirrorDeleteRemoteSet(std::u16string_view log_folder, std::u16string_view remote_set,
                                ProgressDisplay* progress, FtpLogView* view) {
  TraceLog::log(0, u"\n*** %s ***\n%s\n", kMirrorDeleteTitle, remote_set);
  std::unique_ptr<FtpSession> session;
  ErrorCode rc = FtpOpen(&session, log_folder, view);
  if (rc == err::kOk) {
    std::u16string working;
    std::vector<MirrorTreeEntry> entries;
    rc = MarkIncomplete(*session, remote_set, &working);
    // The manifest is listed as well, because the folder has to be emptied before it is deleted
    // itself.
    if (rc == err::kOk) rc = ListRemoteTree(*session, working, true, &entries);
    MirrorProgress shown(progress);
    // Deletions move no data, so each entry counts as one byte and one file, plus one for the set
    // folder: 12 entries give 13 of both.
    shown.Begin(kMirrorDeleteTitle, entries.size() + 1, entries.size() + 1);
    // The deepest first: files before their folders, folders before their parents.
    for (auto e = entries.rbegin(); rc == err::kOk && e != entries.rend(); ++e) {
      // A stop between two deletions leaves the remaining entries under the marked name.
      rc = shown.StopCode();
      if (rc != err::kOk) break;
      shown.BeginFile(BackslashSeparated(e->relative), 1);
      rc = session->Delete(RemoteJoin(working, e->relative));
      shown.EndFile(rc);
    }
    if (rc == err::kOk) {
      shown.BeginFile(RemoteNameOf(working), 1);
      rc = session->Delete(working);
      shown.EndFile(rc);
    }
    FtpClose(&session);
  }
  TraceLog::logError(0, u"**EndFtp**", rc);
  return rc;
}

}  // namespace talvo
