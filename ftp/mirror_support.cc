/*
 * Lists folders on the server, moves single files in either direction and turns a transfer's
 * percentages into display progress. The tree listing runs the single-folder listing on each
 * folder it takes from a queue. Transfers with progress get MirrorProgress::Callback with the
 * MirrorProgress as context; BeginFile must come before them, as the callback counts against the
 * size and the reported bytes set there, and EndFile settles what is left.
 */
#include "ftp/mirror_support.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "archive/buffered_file_stream.h"
#include "archive/temp_archive.h"
#include "core/trace_log.h"
#include "ftp/ftp_file_transfer.h"
#include "ftp/mirror_manifest.h"
#include "ftp/mirror_names.h"
#include "platform/device.h"

namespace talvo {
namespace {

// A temporary file of the download as the local side of the transfer.
class TempFileStream final : public FtpLocalStream {
 public:
  explicit TempFileStream(BufferedFileStream& file) : file_(file) {}
  ErrorCode Read(void*, uint32_t, uint32_t* read) override {
    *read = 0;
    return err::kInvalidFunction;
  }
  ErrorCode Write(const void* data, uint32_t size, uint32_t* written) override {
    const ErrorCode rc = file_.Write(data, size);
    *written = rc == err::kOk ? size : 0;
    // A full medium shows as a short write, which the transfer reports as 112.
    return rc == err::kDiskFull ? err::kOk : rc;
  }

 private:
  BufferedFileStream& file_;
};

constexpr size_t kDownloadBuffer = 65536;

}  // namespace

ErrorCode ListRemoteFolder(FtpSession& session, std::u16string_view folder, std::vector<FtpDirEntry>* entries) {
  entries->clear();
  FtpListing listing;
  ErrorCode rc = session.ListBegin(folder, &listing);
  if (rc != err::kOk) return rc;
  FtpDirEntry entry;
  while ((rc = session.ListNext(&listing, &entry)) == err::kOk) {
    if (entry.name == u"." || entry.name == u"..") continue;
    entries->push_back(entry);
  }
  // ListNext ends a complete listing with kNoSuchFileOrDirectory, so that code gives way to
  // ListEnd's result. Another error is kept, but the listing is closed all the same.
  const ErrorCode end = session.ListEnd(&listing);
  if (rc == err::kNoSuchFileOrDirectory) rc = end;
  return rc;
}

ErrorCode ListRemoteTree(FtpSession& session, std::u16string_view folder, bool with_manifest,
                         std::vector<MirrorTreeEntry>* entries) {
  entries->clear();
  struct Pending {
    std::u16string relative;
    int depth;
  };
  std::deque<Pending> folders{{u"", 0}};
  std::vector<FtpDirEntry> listed;
  while (!folders.empty()) {
    // A folder's own entry is added before the folder is taken from the queue, so
    // MirrorDeleteRemoteSet can walk the result backwards and meet the contents before the folder.
    const Pending current = folders.front();
    folders.pop_front();
    const std::u16string server_folder =
        current.relative.empty() ? std::u16string(folder) : RemoteJoin(folder, current.relative);
    if (const ErrorCode rc = ListRemoteFolder(session, server_folder, &listed)) return rc;
    for (const FtpDirEntry& e : listed) {
      // One bad name refuses the whole tree instead of being skipped, so that a caller does not
      // take part of a set for all of it.
      if (!IsSafeMirrorName(e.name)) {
        TraceLog::log(0, u"FTP: unusable name in %s: %s\n", server_folder, e.name);
        return err::kFtpInvalidSet;
      }
      if (current.relative.empty() && !with_manifest && e.name == kManifestFileName) continue;
      MirrorTreeEntry tree_entry;
      tree_entry.relative = current.relative.empty() ? e.name : current.relative + u"/" + e.name;
      tree_entry.folder = e.is_directory;
      tree_entry.size = e.is_directory ? 0 : e.size;
      if (e.is_directory) {
        // The set folder is depth 0, so with a limit of 8 the seventh level of folders is still
        // entered and an eighth is refused: in "a/b/c/d/e/f/g/h" it is "h" that ends the listing.
        if (current.depth + 1 >= kMirrorTreeDepth) {
          TraceLog::log(0, u"FTP: folders nest too deep in %s\n", server_folder);
          return err::kFtpInvalidSet;
        }
        folders.push_back({tree_entry.relative, current.depth + 1});
      }
      entries->push_back(std::move(tree_entry));
    }
  }
  return err::kOk;
}

ErrorCode FtpMemoryStream::Read(void* buffer, uint32_t size, uint32_t* read) {
  // At the end the answer is kOk with 0 bytes. position_ never passes the size, so the subtraction
  // cannot wrap.
  const size_t n = std::min<size_t>(size, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  *read = static_cast<uint32_t>(n);
  return err::kOk;
}

ErrorCode FtpMemoryStream::Write(const void* data, uint32_t size, uint32_t* written) {
  // With a limit of 10 and 8 bytes held, a write of 5 takes 2 and reports 2; the short count makes
  // the transfer end with 112. The default limit of 0 takes nothing, which is enough for an
  // upload.
  const size_t room = bytes_.size() < limit_ ? limit_ - bytes_.size() : 0;
  const size_t n = std::min<size_t>(size, room);
  bytes_.append(static_cast<const char*>(data), n);
  *written = static_cast<uint32_t>(n);
  return err::kOk;
}

void MirrorProgress::Begin(std::u16string_view title, uint64_t bytes, uint64_t files) {
  if (display_ == nullptr) return;
  display_->SetText(kProgressPhaseText, title);
  display_->BeginOperation(bytes, files);
}

void MirrorProgress::BeginFile(std::u16string_view name, uint64_t size) {
  file_ = std::u16string(name);
  file_size_ = size;
  file_reported_ = 0;
  if (display_ == nullptr) return;
  display_->SetText(kProgressPhaseText, name);
  display_->BeginPhase(size);
}

void MirrorProgress::EndFile(ErrorCode result) {
  if (display_ == nullptr) return;
  // Rounded percentages or a failure leave bytes unreported, and adding them here keeps the
  // command's total in step. Of 150 bytes, a last call at 33 percent has reported 49, so 101
  // follow.
  if (file_reported_ < file_size_) display_->Advance(file_size_ - file_reported_);
  file_reported_ = file_size_;
  display_->ItemDone(file_, result);
}

ErrorCode MirrorProgress::StopCode() const { return display_ != nullptr ? display_->CancelRequest() : err::kOk; }

// Only kAborted is replaced: another error keeps its code, and a file that finished despite the
// request stays a success, leaving the cancel to the next StopCode call.
ErrorCode MirrorProgress::StopCodeFor(ErrorCode transfer_result) const {
  const ErrorCode stop = StopCode();
  return transfer_result == err::kAborted && stop != err::kOk ? stop : transfer_result;
}

int MirrorProgress::Callback(int percent, void* context) {
  auto* self = static_cast<MirrorProgress*>(context);
  if (self->display_ == nullptr) return 0;
  // A negative percentage counts as the whole file. Advance takes differences, so a repeated or
  // lower percentage adds nothing.
  const uint64_t done = percent < 0 ? self->file_size_ : self->file_size_ * static_cast<uint64_t>(percent) / 100;
  if (done > self->file_reported_) {
    self->display_->Advance(done - self->file_reported_);
    self->file_reported_ = done;
  }
  return self->display_->CancelRequest() != err::kOk ? -1 : 0;
}

ErrorCode DownloadIntoPlace(FtpSession& session, std::u16string_view remote_path, uint32_t size,
                            std::u16string_view local_path, MirrorProgress* progress) {
  platform::FileSystem& files = platform::CurrentDevice()->files();
  std::u16string temp;
  std::unique_ptr<BufferedFileStream> file;
  ErrorCode rc = CreateTempArchive(FolderOfPath(local_path), kDownloadBuffer, &temp, &file);
  if (rc != err::kOk) return rc;
  TempFileStream stream(*file);
  rc = session.Transfer(remote_path, size, true, stream, progress != nullptr ? &MirrorProgress::Callback : nullptr,
                        progress);
  // Closing can still fail, and a file that did not close properly must not take the name. The
  // transfer's own error goes before this one.
  const ErrorCode closed = file->Close();
  file.reset();
  if (rc == err::kOk) rc = closed;
  if (rc == err::kOk) rc = ReplaceWithTemp(temp, local_path);
  if (rc != err::kOk) (void)files.DeleteFile(temp);  // best effort; the transfer's error is reported
  return progress != nullptr ? progress->StopCodeFor(rc) : rc;
}

ErrorCode UploadFile(FtpSession& session, std::u16string_view local_path, std::u16string_view remote_path,
                     MirrorProgress* progress) {
  const ErrorCode rc = FtpUploadFile(session, local_path, remote_path,
                                     progress != nullptr ? &MirrorProgress::Callback : nullptr, progress);
  return progress != nullptr ? progress->StopCodeFor(rc) : rc;
}

}  // namespace talvo
