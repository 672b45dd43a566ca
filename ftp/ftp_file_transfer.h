#pragma once
// Transfers between a device file and the server, for the mirror and tbackup: the local
// side is opened (a download creates the file anew, an upload reads it whole) and a
// download that fails removes what it had written, so no partial copy is left behind.
// (A failed upload removes its partial file on the server, see FtpSession::Transfer.)

#include <string_view>

#include "base/error_code.h"
#include "ftp/ftp_session.h"
#include "platform/fs/file_system.h"

namespace talvo {

// Downloads `size` bytes of `remote_path` into the device file `local_path`.
ErrorCode FtpDownloadFile(FtpSession& session, std::u16string_view remote_path, uint32_t size,
                          std::u16string_view local_path, FtpProgressCallback progress,
                          void* context);
// Uploads the device file `local_path` (at most 4 GiB - 1) as `remote_path`.
ErrorCode FtpUploadFile(FtpSession& session, std::u16string_view local_path,
                        std::u16string_view remote_path, FtpProgressCallback progress,
                        void* context);

// A device file as the local side of a transfer (not owned).
class FtpFileStream final : public FtpLocalStream {
 public:
  explicit FtpFileStream(platform::File& file) : file_(file) {}
  ErrorCode Read(void* buffer, uint32_t size, uint32_t* read) override;
  ErrorCode Write(const void* data, uint32_t size, uint32_t* written) override;

 private:
  platform::File& file_;
};

}  // namespace talvo
