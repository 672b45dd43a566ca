/*
 * Reads and writes a device file through one buffer that holds either read-ahead or pending
 * writes, never both. Each transfer first seeks to an explicit position, so the file's own pointer
 * means nothing between calls and Seek merely stores a number. Write collects adjoining bytes and
 * marks the buffer dirty; Read, Flush, Close and DetachFile pass them to WriteOutBuffer before
 * their own work. Once Close or DetachFile has given up the file, calls that need it return
 * kInvalidHandle.
 */
#include "archive/buffered_file_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/device.h"

namespace talvo {

ErrorCode BufferedFileStream::Open(std::u16string_view path, bool writable, uint32_t share,
                                   platform::CreateDisposition disposition, size_t buffer_size,
                                   std::unique_ptr<BufferedFileStream>* out) {
  const uint32_t access =
      writable ? platform::kGenericRead | platform::kGenericWrite : platform::kGenericRead;
  std::unique_ptr<platform::File> file;
  const ErrorCode error = platform::CurrentDevice()->files().CreateFile(
      path, access, share, disposition, platform::kAttrNormal, &file);
  if (error != err::kOk) return error;
  return Attach(std::move(file), writable, buffer_size, out);
}

// The stream starts at position 0 even if the file was used before; a buffer_size of 0 selects
// 32768 bytes.
ErrorCode BufferedFileStream::Attach(std::unique_ptr<platform::File> file, bool writable,
                                     size_t buffer_size,
                                     std::unique_ptr<BufferedFileStream>* out) {
  uint64_t size = 0;
  const ErrorCode error = file->GetSize(&size);
  if (error != err::kOk) return error;
  out->reset(new BufferedFileStream(std::move(file), writable,
                                    buffer_size == 0 ? kDefaultBufferSize : buffer_size, size));
  return err::kOk;
}

BufferedFileStream::BufferedFileStream(std::unique_ptr<platform::File> file, bool writable,
                                       size_t buffer_size, uint64_t size)
    : file_(std::move(file)), writable_(writable), buffer_(buffer_size), size_(size) {}

BufferedFileStream::~BufferedFileStream() {
  (void)Close();  // a destructor has nobody to report to; callers that care close first
}

ErrorCode BufferedFileStream::ReadAt(uint64_t position, void* buffer, uint32_t size,
                                     uint32_t* read) {
  *read = 0;
  ErrorCode error = file_->Seek(static_cast<int64_t>(position), platform::SeekOrigin::kBegin);
  if (error != err::kOk) return error;
  return file_->Read(buffer, size, read);
}

ErrorCode BufferedFileStream::WriteAt(uint64_t position, const void* data, uint32_t size) {
  ErrorCode error = file_->Seek(static_cast<int64_t>(position), platform::SeekOrigin::kBegin);
  if (error != err::kOk) return error;
  uint32_t written = 0;
  error = file_->Write(data, size, &written);
  if (error != err::kOk) return error;
  // A short count without an error is treated as a failed write.
  return written == size ? err::kOk : err::kWriteFault;
}

ErrorCode BufferedFileStream::WriteOutBuffer() {
  // A clean buffer is left alone, so read-ahead bytes survive the call that Read makes each time.
  if (!dirty_) return err::kOk;
  const ErrorCode error =
      WriteAt(buffer_start_, buffer_.data(), static_cast<uint32_t>(buffer_length_));
  // Written or not, the bytes leave the buffer: retrying a failed write on every later
  // call would only repeat the error.
  dirty_ = false;
  buffer_length_ = 0;
  return error;
}

ErrorCode BufferedFileStream::Read(void* buffer, uint32_t size, uint32_t* read) {
  *read = 0;
  if (!file_) return err::kInvalidHandle;
  ErrorCode error = WriteOutBuffer();
  if (error != err::kOk) return error;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  // With a 32768-byte buffer at position 0, reading 100 bytes fills the buffer and copies 100. A
  // following read of 40000 copies the 32668 left, then refills at 32768 for the remaining 7332.
  while (done < size) {
    if (position_ >= buffer_start_ && position_ < buffer_start_ + buffer_length_) {
      const size_t offset = static_cast<size_t>(position_ - buffer_start_);
      const uint32_t n =
          static_cast<uint32_t>(std::min<size_t>(size - done, buffer_length_ - offset));
      std::memcpy(out + done, buffer_.data() + offset, n);
      done += n;
      position_ += n;
      continue;
    }
    const uint32_t wanted = size - done;
    uint32_t got = 0;
    // A request at least as large as the buffer goes straight into the caller's memory; the buffer
    // keeps its old range, which stays valid.
    if (wanted >= buffer_.size()) {
      error = ReadAt(position_, out + done, wanted, &got);
      done += got;
      position_ += got;
      if (error != err::kOk || got < wanted) break;
      continue;
    }
    buffer_length_ = 0;
    buffer_start_ = position_;
    error = ReadAt(position_, buffer_.data(), static_cast<uint32_t>(buffer_.size()), &got);
    buffer_length_ = got;
    // Zero bytes mean the end of the file: Read returns what it has, without an error.
    if (error != err::kOk || got == 0) break;
  }
  *read = done;
  return error;
}

ErrorCode BufferedFileStream::Write(const void* data, uint32_t size) {
  if (!file_) return err::kInvalidHandle;
  if (!writable_) return err::kAccessDenied;
  if (size == 0) return err::kOk;
  const auto* in = static_cast<const uint8_t*>(data);
  // Only a write right behind the pending bytes may join them. After a Seek back to patch earlier
  // bytes this is false, so the pending bytes are stored first and the patch lands over them.
  const bool continues = dirty_ && position_ == buffer_start_ + buffer_length_;
  // With 30000 of 32768 bytes pending, a write of 4000 stores the 30000 and starts a new buffer at
  // their end; a total of exactly 32768 still fits.
  if (!continues || buffer_length_ + size > buffer_.size()) {
    ErrorCode error = WriteOutBuffer();
    if (error != err::kOk) return error;
    // Read-ahead bytes may no longer be what the file holds.
    buffer_length_ = 0;
    if (size >= buffer_.size()) {
      error = WriteAt(position_, in, size);
      if (error != err::kOk) return error;
      position_ += size;
      size_ = std::max(size_, position_);
      return err::kOk;
    }
    buffer_start_ = position_;
    dirty_ = true;
  }
  std::memcpy(buffer_.data() + buffer_length_, in, size);
  buffer_length_ += size;
  position_ += size;
  // A patch inside the existing data leaves the size alone.
  size_ = std::max(size_, position_);
  return err::kOk;
}

ErrorCode BufferedFileStream::Seek(uint64_t position) {
  if (!file_) return err::kInvalidHandle;
  position_ = position;
  return err::kOk;
}

ErrorCode BufferedFileStream::Flush() {
  if (!file_) return err::kInvalidHandle;
  const ErrorCode error = WriteOutBuffer();
  if (error != err::kOk) return error;
  return writable_ ? file_->Flush() : err::kOk;
}

ErrorCode BufferedFileStream::Close() {
  if (!file_) return err::kInvalidHandle;
  ErrorCode error = WriteOutBuffer();
  // The file is closed even if the write-out failed, and the first error is the one returned.
  const ErrorCode close_error = file_->Close();
  if (error == err::kOk) error = close_error;
  // After this the destructor's own Close finds no file and does nothing.
  file_.reset();
  return error;
}

ErrorCode BufferedFileStream::DetachFile(std::unique_ptr<platform::File>* out) {
  if (!file_) return err::kInvalidHandle;
  const ErrorCode error = WriteOutBuffer();
  if (error != err::kOk) return error;
  *out = std::move(file_);
  return err::kOk;
}

uint64_t BufferedFileStream::Size() const { return size_; }

}  // namespace talvo
