/*
 * Copies one whole file between the device and the server by wrapping the open device file in an
 * FtpFileStream and handing that to FtpSession::Transfer, which moves the bytes. The local file is
 * opened before the transfer starts, so a bad local path fails before Transfer is called. Both
 * functions work on the current device and return kInvalidFunction when there is none.
 */
#include "ftp/ftp_file_transfer.h"

#include "platform/device.h"
#include "platform/fs/file_system.h"

namespace talvo {

ErrorCode FtpFileStream::Read(void* buffer, uint32_t size, uint32_t* read) {
  return file_.Read(buffer, size, read);
}

ErrorCode FtpFileStream::Write(const void* data, uint32_t size, uint32_t* written) {
  const ErrorCode rc = file_.Write(data, size, written);
  // A full medium shows as a short write, which the transfer reports as 112.
  return rc == err::kDiskFull ? 0 : rc;
}

ErrorCode FtpDownloadFile(FtpSession& session, std::u16string_view remote_path, uint32_t size,
                          std::u16string_view local_path, FtpProgressCallback progress,
                          void* context) {
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kInvalidFunction;
  std::unique_ptr<platform::File> file;
  // The old content of local_path is gone once this succeeds, so after a failed transfer neither
  // the old nor the new copy exists.
  ErrorCode rc = device->files().CreateFile(local_path, platform::kGenericWrite,
                                            platform::kShareNone,
                                            platform::CreateDisposition::kCreateAlways,
                                            platform::kAttrNormal, &file);
  if (rc != 0) return rc;
  FtpFileStream stream(*file);
  rc = session.Transfer(remote_path, size, true, stream, progress, context);
  // Close can itself fail, and its error counts only when the transfer succeeded. The file is
  // closed before DeleteFile because it was opened without sharing.
  const ErrorCode closed = file->Close();
  if (rc == 0) rc = closed;
  file.reset();
  if (rc != 0) (void)device->files().DeleteFile(local_path);  // best effort; the transfer's error is reported
  return rc;
}

ErrorCode FtpUploadFile(FtpSession& session, std::u16string_view local_path,
                        std::u16string_view remote_path, FtpProgressCallback progress,
                        void* context) {
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kInvalidFunction;
  std::unique_ptr<platform::File> file;
  ErrorCode rc = device->files().CreateFile(local_path, platform::kGenericRead,
                                            platform::kShareRead,
                                            platform::CreateDisposition::kOpenExisting, 0, &file);
  if (rc != 0) return rc;
  uint64_t size = 0;
  rc = file->GetSize(&size);
  if (rc != 0) return rc;
  // Transfer takes a 32-bit size: 4294967296 bytes would be cast to 0 and sent as an empty file.
  if (size > 0xFFFFFFFFull) return err::kFileTooLarge;
  FtpFileStream stream(*file);
  return session.Transfer(remote_path, static_cast<uint32_t>(size), false, stream, progress,
                          context);
}

}  // namespace talvo
