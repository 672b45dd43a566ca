/*
 * Builds rows that join the backup sets found on the device with those found on the server. Local
 * rows go in first, since the remote pass looks for its sets among the rows already there and
 * marks a match instead of adding a second row. One session serves the remote folders of the
 * projects in turn. The rows are sorted after both passes, so a failed remote pass still leaves
 * what was gathered, in order.
 */
#include "ftp/mirror_sets.h"

#include <algorithm>
#include <memory>

#include "base/text.h"
#include "core/device_paths.h"
#include "ftp/ftp_client.h"
#include "ftp/mirror_names.h"
#include "ftp/mirror_support.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"
#include "project/set_status.h"

namespace talvo {
namespace {

constexpr char16_t kPinMark = u'=';

// Whether a remote folder name is a set of the owner with `prefix`.
bool IsRemoteSetName(std::u16string_view listed, std::u16string_view prefix) {
  if (!IsSafeMirrorName(listed)) return false;
  const std::u16string_view name = WithoutIncompleteMark(listed);
  std::u16string_view compared = name;
  // Only `compared` loses the pin: "=Device Owner 26-03-07 09-05" is matched from the "D" on,
  // while the time is read from `name` with the pin still there.
  if (!compared.empty() && compared[0] == kPinMark) compared.remove_prefix(1);
  return StartsWithNoCase(compared, prefix) && SetTimeFromName(name) != 0;
}

}  // namespace

ErrorCode AddLocalMirrorRows(const Project& project, std::vector<MirrorSetRow>* rows) {
  std::vector<BackupSet> sets;
  if (const ErrorCode rc = ListBackupSets(project, &sets)) return rc;
  for (const BackupSet& set : sets) {
    MirrorSetRow row;
    row.name = set.name;
    row.project_folder = project.folder;
    row.local_set = set.path;
    row.time = set.time;
    row.presence = kMirrorLocal;
    uint32_t status = 0;
    ReadSetStatus(set.path, &status);  // a damaged file reads as a backup that never finished
    row.local_result = status;
    MeasureFolder(set.path, &row.bytes);
    rows->push_back(std::move(row));
  }
  return err::kOk;
}

ErrorCode AddRemoteMirrorRows(FtpSession& session, const Project& project, std::vector<MirrorSetRow>* rows) {
  const std::u16string remote_project = RemoteFolderOf(project.folder);
  std::vector<FtpDirEntry> listed;
  const ErrorCode rc = ListRemoteFolder(session, remote_project, &listed);
  // ListMirrorSets stops at the first error, so a project without a remote folder must not count
  // as one, or the projects after it would go unlisted.
  if (rc == err::kAccessDenied || rc == err::kFileNotFound) return err::kOk;
  if (rc != err::kOk) return rc;
  const std::u16string prefix = SetOwnerPrefix();
  for (const FtpDirEntry& e : listed) {
    if (!e.is_directory || !IsRemoteSetName(e.name, prefix)) continue;
    const std::u16string name(WithoutIncompleteMark(e.name));
    const std::u16string local_set = JoinPath(project.folder, name) + u"\\";
    const ErrorCode remote_result = e.name[0] == kIncompleteMark ? err::kFtpInvalidSet : err::kOk;
    auto same = std::find_if(rows->begin(), rows->end(),
                             [&](const MirrorSetRow& r) { return r.local_set == local_set; });
    if (same != rows->end() && same->remote()) {
      // "name" and "~name" both there: the complete one stands for the set.
      if (remote_result != err::kOk || same->remote_result == err::kOk) continue;
    }
    if (same == rows->end()) {
      MirrorSetRow row;
      row.name = name;
      row.project_folder = project.folder;
      row.local_set = local_set;
      row.time = SetTimeFromName(name);
      rows->push_back(std::move(row));
      // push_back may have moved the rows, so the iterator is taken anew before the remote fields
      // are filled in.
      same = rows->end() - 1;
    }
    // When "~name" was listed before "name", the second arrival here replaces its path and its
    // 0x200001F8 with those of the complete folder.
    same->presence |= kMirrorRemote;
    same->remote_set = RemoteJoin(remote_project, e.name);
    same->remote_result = remote_result;
  }
  return err::kOk;
}

ErrorCode ListMirrorSets(const std::vector<const Project*>& projects, std::u16string_view log_folder,
                         FtpLogView* view, std::vector<MirrorSetRow>* rows) {
  rows->clear();
  for (const Project* project : projects) {
    if (const ErrorCode rc = AddLocalMirrorRows(*project, rows)) return rc;
  }
  std::unique_ptr<FtpSession> session;
  ErrorCode rc = FtpOpen(&session, log_folder, view);
  for (size_t i = 0; rc == err::kOk && i < projects.size(); ++i) rc = AddRemoteMirrorRows(*session, *projects[i], rows);
  FtpClose(&session);
  // Stable, so rows of equal time stay in the order they were added, local rows before those found
  // only on the server.
  std::stable_sort(rows->begin(), rows->end(), [](const MirrorSetRow& a, const MirrorSetRow& b) { return a.time > b.time; });
  return rc;
}

}  // namespace talvo
