/*
 * Brings a set that exists on both sides up to date by moving whole archives. The server's files
 * and manifest are read into a RemoteSetState, PlanMirrorSync compares that manifest with one made
 * from the local set, and the resulting actions are carried out one by one. Upload and download
 * swap the roles of source and destination. Paths in the state are relative to the set folder with
 * "/" separators, so an archive's path must be converted before it is looked up there.
 */
#include "ftp/mirror_update.h"

#include "core/device_paths.h"
#include "core/trace_log.h"
#include "ftp/mirror_copy.h"
#include "ftp/mirror_names.h"
#include "ftp/mirror_sync_plan.h"
#include "ftp/mirror_transfer.h"
#include "ftp/set_manifest.h"
#include "platform/device.h"
#include "project/set_archives.h"
#include "project/set_checksum.h"
#include "project/set_status.h"

namespace talvo {
namespace {

// "smll/10000000.zip": the archive's path below the set folder on the server.
std::u16string RemoteArchivePath(const ManifestEntry& entry) { return SlashSeparated(ManifestArchivePath(entry)); }

bool Holds(const RemoteSetState& state, std::u16string_view relative) {
  return state.files.count(std::u16string(relative)) != 0;
}

}  // namespace

ErrorCode ReadRemoteSet(FtpSession& session, std::u16string_view remote_folder, bool manifest_needed,
                        RemoteSetState* state) {
  *state = RemoteSetState();
  std::vector<FtpDirEntry> listed;
  if (const ErrorCode rc = ListRemoteFolder(session, remote_folder, &listed)) return rc;
  // The folder is only noted in the loop and listed afterwards, because the second listing goes
  // into the same vector and would clear it during the walk.
  bool has_clusters = false;
  for (const FtpDirEntry& e : listed) {
    if (!e.is_directory) {
      state->files[e.name] = e.size;
    } else if (e.name == kClusterFolderName) {
      has_clusters = true;
    }
  }
  if (has_clusters) {
    const std::u16string prefix = std::u16string(kClusterFolderName) + u"/";
    if (const ErrorCode rc = ListRemoteFolder(session, RemoteJoin(remote_folder, kClusterFolderName), &listed)) {
      return rc;
    }
    for (const FtpDirEntry& e : listed) {
      if (!e.is_directory) state->files[prefix + e.name] = e.size;
    }
  }

  const auto manifest = state->files.find(std::u16string(kManifestFileName));
  // An upload can do without a manifest: with an empty one the plan finds nothing at the
  // destination and copies the source's archives.
  if (manifest == state->files.end() && !manifest_needed) return err::kOk;
  // Not listed: the transfer tells why it cannot be had.
  const uint32_t size = manifest != state->files.end() ? manifest->second : 0;
  // The listed size is checked before anything is transferred; the stream's limit then holds even
  // if the server sends more than it listed.
  if (size > kManifestMaxBytes) return err::kFtpInvalidSet;
  FtpMemoryStream stream({}, kManifestMaxBytes);
  const ErrorCode rc =
      session.Transfer(RemoteJoin(remote_folder, kManifestFileName), size, true, stream, nullptr, nullptr);
  if (rc != err::kOk) return rc;
  if (ReadManifest(stream.bytes(), &state->manifest) != err::kOk) {
    TraceLog::log(0, u"FTP: %s of %s is damaged\n", kManifestFileName, remote_folder);
    return err::kFtpInvalidSet;
  }
  return err::kOk;
}

ErrorCode UploadSetChanges(FtpSession& session, std::u16string_view local_set, std::u16string_view remote_folder,
                           const RemoteSetState& before, MirrorProgress* progress) {
  std::vector<ManifestEntry> source;
  if (const ErrorCode rc = ManifestOfSet(local_set, nullptr, &source)) return rc;
  // Copied because the plan sorts and flags its lists in place. The paths in `before` do not
  // contain the set folder's name, so they stay right after the folder was renamed.
  std::vector<ManifestEntry> destination = before.manifest;
  {
    const ErrorCode ignored = session.MakeFolder(remote_folder, kClusterFolderName);  // there already, mostly
    (void)ignored;
  }
  const std::vector<MirrorSyncAction> actions = PlanMirrorSync(&source, &destination);

  platform::FileSystem& files = platform::CurrentDevice()->files();
  // Indexed like `actions`. The size stays 0 for a deletion and for an archive whose information
  // cannot be read; the upload itself then gives the error.
  std::vector<uint32_t> sizes(actions.size(), 0);
  uint64_t bytes = 0;
  for (size_t i = 0; i < actions.size(); ++i) {
    platform::FindData info;
    if (actions[i].copy && files.GetInfo(JoinPath(local_set, ManifestArchivePath(actions[i].archive)), &info) == 0) {
      sizes[i] = static_cast<uint32_t>(info.size);
      bytes += info.size;
    }
  }
  progress->Begin(kMirrorUploadTitle, bytes, actions.size());
  for (size_t i = 0; i < actions.size(); ++i) {
    if (const ErrorCode stop = progress->StopCode()) return stop;
    const MirrorSyncAction& a = actions[i];
    const std::u16string relative = ManifestArchivePath(a.archive);
    const std::u16string remote = RemoteJoin(remote_folder, RemoteArchivePath(a.archive));
    progress->BeginFile(relative, sizes[i]);
    ErrorCode rc = err::kOk;
    // The manifest may name an archive that the server does not hold, and a failed deletion would
    // end the update. An archive to be replaced is deleted first, then sent under the same name.
    if (a.delete_at_destination && Holds(before, RemoteArchivePath(a.archive))) rc = session.Delete(remote);
    if (rc == err::kOk && a.copy) rc = UploadFile(session, JoinPath(local_set, relative), remote, progress);
    progress->EndFile(rc);
    if (rc != err::kOk) return rc;
  }

  // The checksum follows the archives; its failure is not the update's.
  const std::u16string crc = RemoteJoin(remote_folder, kSetChecksumFileName);
  if (Holds(before, kSetChecksumFileName)) {
    const ErrorCode ignored = session.Delete(crc);
    (void)ignored;
  }
  const ErrorCode crc_sent = UploadFile(session, JoinPath(local_set, kSetChecksumFileName), crc, nullptr);
  if (crc_sent != err::kOk) TraceLog::logError(0, u"FTP: project.crc not sent", crc_sent);

  // The new manifest goes last, so it reaches the server only after the archives it lists. Its
  // errors count, unlike the checksum's, because the next update is planned from it.
  const std::u16string manifest = RemoteJoin(remote_folder, kManifestFileName);
  if (Holds(before, kManifestFileName)) {
    if (const ErrorCode rc = session.Delete(manifest)) return rc;
  }
  return UploadBytes(session, WriteManifest(source), manifest);
}

ErrorCode DownloadSetChanges(FtpSession& session, std::u16string_view remote_folder, std::u16string_view local_set,
                             MirrorProgress* progress, bool* marked) {
  *marked = false;
  RemoteSetState remote;
  if (const ErrorCode rc = ReadRemoteSet(session, remote_folder, true, &remote)) return rc;
  // Only the manifest is moved out; remote.files is still needed for the lookups below.
  std::vector<ManifestEntry> source = std::move(remote.manifest);
  std::vector<ManifestEntry> destination;
  if (const ErrorCode rc = ManifestOfSet(local_set, nullptr, &destination)) return rc;
  const std::vector<MirrorSyncAction> actions = PlanMirrorSync(&source, &destination);

  uint64_t bytes = 0;
  // Each archive to copy is looked up before the local set is marked, so a manifest that does not
  // fit the server's files ends the command with the set untouched. The loop also gives the total:
  // copies of 300 and 500 bytes and one deletion make 800 bytes and 3 files.
  for (const MirrorSyncAction& a : actions) {
    if (!a.copy) continue;
    const auto file = remote.files.find(RemoteArchivePath(a.archive));
    if (file == remote.files.end()) {
      TraceLog::log(0, u"FTP: %s names %s, which is not on the server\n", kManifestFileName,
                    RemoteArchivePath(a.archive));
      return err::kFtpInvalidSet;
    }
    bytes += file->second;
  }

  // Once this is written the caller has to record a final result, which *marked tells it;
  // otherwise the set would go on reading as unfinished.
  if (const ErrorCode rc = WriteSetStatus(local_set, kSetStatusRunning, kSetKindUser)) return rc;
  *marked = true;
  platform::FileSystem& files = platform::CurrentDevice()->files();
  const ErrorCode made = files.CreateDirectory(JoinPath(local_set, kClusterFolderName));
  if (made != err::kOk && made != err::kAlreadyExists) return made;
  progress->Begin(kMirrorDownloadTitle, bytes, actions.size());
  for (const MirrorSyncAction& a : actions) {
    if (const ErrorCode stop = progress->StopCode()) return stop;
    const std::u16string relative = ManifestArchivePath(a.archive);
    const std::u16string local = JoinPath(local_set, relative);
    // The lookup finds its file, since the loop above refused a copy that the server does not
    // list.
    const uint32_t size = a.copy ? remote.files[RemoteArchivePath(a.archive)] : 0;
    progress->BeginFile(relative, size);
    ErrorCode rc = err::kOk;
    if (a.copy) {
      // The new copy takes the old one's place only once complete.
      rc = DownloadIntoPlace(session, RemoteJoin(remote_folder, RemoteArchivePath(a.archive)), size, local, progress);
    } else if (a.delete_at_destination) {
      // Reached only when nothing is to be copied, as a replacement needs no separate deletion. A
      // file that is already gone is the wanted state.
      rc = files.DeleteFile(local);
      if (rc == err::kFileNotFound) rc = err::kOk;
    }
    progress->EndFile(rc);
    if (rc != err::kOk) return rc;
  }

  // The checksum follows the archives; its failure is not the update's.
  const std::u16string crc = JoinPath(local_set, kSetChecksumFileName);
  // The old checksum belongs to the archives as they were, so it is removed even when the server
  // has none to take its place.
  const ErrorCode ignored = files.DeleteFile(crc);
  (void)ignored;
  const auto remote_crc = remote.files.find(std::u16string(kSetChecksumFileName));
  if (remote_crc != remote.files.end()) {
    const ErrorCode crc_got = DownloadIntoPlace(session, RemoteJoin(remote_folder, kSetChecksumFileName),
                                                remote_crc->second, crc, nullptr);
    if (crc_got != err::kOk) TraceLog::logError(0, u"FTP: project.crc not fetched", crc_got);
  }
  return err::kOk;
}

}  // namespace talvo
