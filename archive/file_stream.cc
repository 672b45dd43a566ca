/*
 * Presents a device file handle as a byte stream and tracks the position itself, so Tell needs no
 * device call. After Close the handle is gone: reads, writes, seeks, flushes and a second Close
 * return kInvalidHandle, and Size gives 0.
 */
#include "archive/file_stream.h"

#include "platform/device.h"

namespace talvo {

FileStream::FileStream(std::unique_ptr<platform::File> file) : file_(std::move(file)) {}

FileStream::~FileStream() {
  (void)Close();  // a destructor has nobody to report to; callers that care close first
}

ErrorCode FileStream::OpenForReading(std::u16string_view path, std::unique_ptr<FileStream>* out) {
  return OpenForReading(*platform::CurrentDevice(), path, out);
}

ErrorCode FileStream::OpenForReading(platform::Device& device, std::u16string_view path,
                                     std::unique_ptr<FileStream>* out) {
  static constexpr uint32_t kShareModes[] = {
      platform::kShareNone, platform::kShareRead, platform::kShareWrite,
      platform::kShareRead | platform::kShareWrite};
  ErrorCode error = err::kSharingViolation;
  // The strictest mode comes first. A file that another program holds open for reading and writing
  // needs the last one, while a missing file ends the loop at the first try.
  for (uint32_t share : kShareModes) {
    std::unique_ptr<platform::File> file;
    error = device.files().CreateFile(
        path, platform::kGenericRead, share, platform::CreateDisposition::kOpenExisting,
        platform::kAttrNormal, &file);
    if (error == err::kOk) {
      *out = std::make_unique<FileStream>(std::move(file));
      return err::kOk;
    }
    if (error != err::kSharingViolation) break;
  }
  return error;
}

ErrorCode FileStream::Read(void* buffer, uint32_t size, uint32_t* read) {
  *read = 0;
  if (!file_) return err::kInvalidHandle;
  const ErrorCode error = file_->Read(buffer, size, read);
  // Advance by what was transferred even when the call failed, so Tell follows the handle.
  position_ += *read;
  return error;
}

ErrorCode FileStream::Write(const void* data, uint32_t size) {
  if (!file_) return err::kInvalidHandle;
  uint32_t written = 0;
  const ErrorCode error = file_->Write(data, size, &written);
  position_ += written;
  if (error != err::kOk) return error;
  // The caller gets no count, so a short write must become an error: 60 of 100 bytes written moves
  // the position by 60 and returns kWriteFault.
  return written == size ? err::kOk : err::kWriteFault;
}

ErrorCode FileStream::Seek(uint64_t position) {
  if (!file_) return err::kInvalidHandle;
  uint64_t reached = 0;
  const ErrorCode error =
      file_->Seek(static_cast<int64_t>(position), platform::SeekOrigin::kBegin, &reached);
  // A failed seek leaves the tracked position as it was.
  if (error == err::kOk) position_ = reached;
  return error;
}

ErrorCode FileStream::Flush() { return file_ ? file_->Flush() : err::kInvalidHandle; }

ErrorCode FileStream::Close() {
  if (!file_) return err::kInvalidHandle;
  const ErrorCode error = file_->Close();
  // The handle is dropped even if closing failed, so the destructor does not close it again.
  file_.reset();
  return error;
}

uint64_t FileStream::Size() const {
  uint64_t size = 0;
  if (file_ && file_->GetSize(&size) != err::kOk) return 0;
  return size;
}

}  // namespace talvo
