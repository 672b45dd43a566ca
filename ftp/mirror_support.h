#pragma once
// What the mirror's commands share: listings of the set folders on the server with their
// names checked, the local side of transfers held in memory or written under a temporary
// name, and the progress of a transfer shown on the operation's display.
//
// Threading: the operation's worker thread; the display's cancel request may come from
// the window thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "engine/progress_display.h"
#include "ftp/ftp_session.h"

namespace talvo {

// Bounds a listing of a set folder that a server could make endless (a folder listed
// inside itself).
inline constexpr int kMirrorTreeDepth = 8;

// A file or folder of a set, by its path below the set folder ("/" separators).
struct MirrorTreeEntry {
  std::u16string relative;
  uint32_t size = 0;
  bool folder = false;
};

// The entries of one server folder as the server names them, "." and ".." left out. 0
// or the listing's error.
ErrorCode ListRemoteFolder(FtpSession& session, std::u16string_view folder, std::vector<FtpDirEntry>* entries);

// Every file and folder below a server folder, breadth-first, folders before what they
// hold. "manifest.info" of the top folder is left out unless `with_manifest`.
// 0x200001F8 when a name could not name a file on the device (IsSafeMirrorName; the
// trace log says which) or the folders nest deeper than kMirrorTreeDepth.
ErrorCode ListRemoteTree(FtpSession& session, std::u16string_view folder, bool with_manifest,
                         std::vector<MirrorTreeEntry>* entries);

// The local side of a transfer in memory: an upload reads `bytes`; a download appends
// to them, at most `limit` bytes (more is 112).
class FtpMemoryStream final : public FtpLocalStream {
 public:
  explicit FtpMemoryStream(std::string bytes = {}, size_t limit = 0) : bytes_(std::move(bytes)), limit_(limit) {}
  ErrorCode Read(void* buffer, uint32_t size, uint32_t* read) override;
  ErrorCode Write(const void* data, uint32_t size, uint32_t* written) override;
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t limit_;
  size_t position_ = 0;
};

// Shows a transfer's progress: a phase per file, bytes for the whole command, and the
// display's cancel request as the transfer's negative answer.
class MirrorProgress {
 public:
  explicit MirrorProgress(ProgressDisplay* display) : display_(display) {}

  // The command's title ("FTP Upload") and the bytes and files it will move.
  void Begin(std::u16string_view title, uint64_t bytes, uint64_t files);
  // The next file: its name shown, its bytes the phase.
  void BeginFile(std::u16string_view name, uint64_t size);
  // The file is through, with its result.
  void EndFile(ErrorCode result);
  // 0, or the code the command must stop with (12000 or 0x20000070).
  ErrorCode StopCode() const;
  // A transfer that ended with 12000 because of the cancel request ends with the
  // request's code.
  ErrorCode StopCodeFor(ErrorCode transfer_result) const;

  // The transfer's progress callback; `context` is the MirrorProgress.
  static int Callback(int percent, void* context);

 private:
  ProgressDisplay* display_;
  std::u16string file_;
  uint64_t file_size_ = 0;
  uint64_t file_reported_ = 0;
};

// Downloads `size` bytes of `remote_path` into the device file `local_path` through a
// temporary file of its folder that takes the name only when complete: a failed
// download leaves whatever `local_path` was, and no partial file.
ErrorCode DownloadIntoPlace(FtpSession& session, std::u16string_view remote_path, uint32_t size,
                            std::u16string_view local_path, MirrorProgress* progress);
// Uploads the device file; a failed upload leaves no partial file on the server.
ErrorCode UploadFile(FtpSession& session, std::u16string_view local_path, std::u16string_view remote_path,
                     MirrorProgress* progress);

}  // namespace talvo
