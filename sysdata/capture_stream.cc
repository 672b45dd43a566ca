/*
 * Turns a reader that may deliver in small pieces into full reads, and counts the bytes into the
 * forward-only position that the byte-stream adapter reports.
 */
#include "sysdata/capture_stream.h"

namespace talvo {

ErrorCode CaptureReader::ReadFull(void* buffer, uint32_t size, uint32_t* read) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  ErrorCode error = err::kOk;
  while (done < size) {
    uint32_t got = 0;
    error = Read(out + done, size - done, &got);
    done += got;
    // Zero bytes without an error means the data has ended; asking again would loop forever.
    if (error != err::kOk || got == 0) break;
  }
  *read = done;
  return error;
}

ErrorCode CaptureReaderByteStream::Read(void* buffer, uint32_t size, uint32_t* read) {
  const ErrorCode error = reader_->ReadFull(buffer, size, read);
  position_ += *read;
  return error;
}

ErrorCode CaptureReaderByteStream::Write(const void*, uint32_t) { return err::kInvalidFunction; }

ErrorCode CaptureReaderByteStream::Seek(uint64_t position) {
  return position == position_ ? err::kOk : err::kInvalidFunction;
}

}  // namespace talvo
