/*
 * Copies a whole backup set in one direction over an FTP session. Both directions first list the
 * source tree completely, total it for the progress display, and then walk the list in order,
 * relying on each folder standing before its contents. Stop requests are looked at between
 * entries, and the first error ends the walk without removing what was already transferred. An
 * upload finishes by building a manifest from the local set and sending it; a download marks the
 * local set as running before its first file arrives.
 */
#include "ftp/mirror_copy.h"

#include <memory>
#include <vector>

#include "core/device_paths.h"
#include "core/trace_log.h"
#include "ftp/mirror_manifest.h"
#include "ftp/mirror_names.h"
#include "ftp/mirror_transfer.h"
#include "ftp/set_manifest.h"
#include "platform/device.h"
#include "project/folder_tree.h"
#include "project/set_status.h"

namespace talvo {
namespace {

// Every file and folder below a device folder, folders before what they hold.
ErrorCode ListLocalTree(platform::FileSystem& files, std::u16string_view folder, std::u16string_view relative,
                        std::vector<MirrorTreeEntry>* entries) {
  std::unique_ptr<platform::FindHandle> find;
  platform::FindData data;
  const std::u16string here = relative.empty() ? std::u16string(folder) : JoinPath(folder, relative);
  ErrorCode rc = files.FindFirst(JoinPath(here, u"*"), &find, &data);
  // Subfolders are visited after this folder's own entries, so each parent is listed before its
  // contents: a.zip and smll come first, then smll\1.zip.
  std::vector<std::u16string> subfolders;
  while (rc == err::kOk) {
    MirrorTreeEntry entry;
    entry.relative = relative.empty() ? data.name : std::u16string(relative) + u"\\" + data.name;
    entry.folder = (data.attributes & platform::kAttrDirectory) != 0;
    if (!entry.folder) {
      // Sizes are carried in 32 bits from here to the transfer, so a file of 4 GB or more fails
      // the listing instead of having its size cut.
      if (data.size > 0xFFFFFFFFull) return err::kFileTooLarge;
      entry.size = static_cast<uint32_t>(data.size);
    } else {
      subfolders.push_back(entry.relative);
    }
    entries->push_back(std::move(entry));
    rc = find->Next(&data);
  }
  // kNoMoreFiles is the normal end of the search; another code means the list is incomplete and
  // must not be used.
  if (rc != err::kNoMoreFiles) return rc;
  for (const std::u16string& sub : subfolders) {
    if (const ErrorCode e = ListLocalTree(files, folder, sub, entries)) return e;
  }
  return err::kOk;
}

uint64_t TotalBytes(const std::vector<MirrorTreeEntry>& entries, uint64_t* files) {
  uint64_t bytes = 0;
  *files = 0;
  for (const MirrorTreeEntry& e : entries) {
    if (e.folder) continue;
    bytes += e.size;
    ++*files;
  }
  return bytes;
}

// Creates each folder of a server path; only the last one's error counts.
ErrorCode MakeRemotePath(FtpSession& session, std::u16string_view path) {
  ErrorCode rc = err::kOk;
  // For "/Storage Card/TalvoBackup" the calls are "Storage Card" in "/", then "TalvoBackup" in
  // "/Storage Card".
  std::u16string parent = u"/";
  for (size_t start = 1; start <= path.size();) {
    size_t slash = path.find(u'/', start);
    if (slash == std::u16string_view::npos) slash = path.size();
    const std::u16string name(path.substr(start, slash - start));
    // Doubled or trailing slashes give empty names, which are passed over.
    if (!name.empty()) {
      rc = session.MakeFolder(parent, name);
      parent = RemoteJoin(parent, name);
    }
    start = slash + 1;
  }
  return rc;
}

}  // namespace

ErrorCode UploadBytes(FtpSession& session, const std::string& bytes, std::u16string_view remote_path) {
  FtpMemoryStream stream(bytes);
  return session.Transfer(remote_path, static_cast<uint32_t>(bytes.size()), false, stream, nullptr, nullptr);
}

ErrorCode UploadWholeSet(FtpSession& session, std::u16string_view local_set, std::u16string_view remote_folder,
                         MirrorProgress* progress) {
  platform::FileSystem& files = platform::CurrentDevice()->files();
  std::vector<MirrorTreeEntry> entries;
  if (const ErrorCode rc = ListLocalTree(files, local_set, u"", &entries)) return rc;
  uint64_t file_count = 0;
  const uint64_t bytes = TotalBytes(entries, &file_count);  // counts the files: called first
  progress->Begin(kMirrorUploadTitle, bytes, file_count);
  if (const ErrorCode rc = MakeRemotePath(session, remote_folder)) return rc;
  for (const MirrorTreeEntry& e : entries) {
    if (const ErrorCode stop = progress->StopCode()) return stop;
    const std::u16string remote = RemoteJoin(remote_folder, SlashSeparated(e.relative));
    if (e.folder) {
      if (const ErrorCode rc = session.MakeFolder(RemoteParentOf(remote), RemoteNameOf(remote))) return rc;
      continue;
    }
    progress->BeginFile(e.relative, e.size);
    const ErrorCode rc = UploadFile(session, JoinPath(local_set, e.relative), remote, progress);
    // The progress is told the file has ended before the error check, so a failed file is ended
    // too.
    progress->EndFile(rc);
    if (rc != err::kOk) return rc;
  }
  std::vector<ManifestEntry> manifest;
  // Built only after every file is sent, so an upload that stops early sends no manifest.
  if (const ErrorCode rc = ManifestOfSet(local_set, nullptr, &manifest)) return rc;
  return UploadBytes(session, WriteManifest(manifest), RemoteJoin(remote_folder, kManifestFileName));
}

ErrorCode DownloadWholeSet(FtpSession& session, std::u16string_view remote_folder, std::u16string_view local_set,
                           MirrorProgress* progress, bool* marked) {
  *marked = false;
  std::vector<MirrorTreeEntry> entries;
  if (const ErrorCode rc = ListRemoteTree(session, remote_folder, false, &entries)) return rc;
  if (const ErrorCode rc = CreateFolderPath(local_set)) return rc;
  // An error up to and including this write leaves *marked false; a later one returns with it
  // true.
  if (const ErrorCode rc = WriteSetStatus(local_set, kSetStatusRunning, kSetKindUser)) return rc;
  *marked = true;
  uint64_t file_count = 0;
  const uint64_t bytes = TotalBytes(entries, &file_count);  // counts the files: called first
  progress->Begin(kMirrorDownloadTitle, bytes, file_count);
  platform::FileSystem& files = platform::CurrentDevice()->files();
  for (const MirrorTreeEntry& e : entries) {
    if (const ErrorCode stop = progress->StopCode()) return stop;
    const std::u16string local = JoinPath(local_set, BackslashSeparated(e.relative));
    if (e.folder) {
      const ErrorCode rc = files.CreateDirectory(local);
      // A folder that already exists is accepted and filled.
      if (rc != err::kOk && rc != err::kAlreadyExists) return rc;
      continue;
    }
    progress->BeginFile(BackslashSeparated(e.relative), e.size);
    const ErrorCode rc = DownloadIntoPlace(session, RemoteJoin(remote_folder, e.relative), e.size, local, progress);
    progress->EndFile(rc);
    if (rc != err::kOk) return rc;
  }
  return err::kOk;
}

}  // namespace talvo
