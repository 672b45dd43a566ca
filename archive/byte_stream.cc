/*
 * Turns a short Read, which by itself is no error, into the error the caller picked.
 */
#include "archive/byte_stream.h"

namespace talvo {

ErrorCode ByteStream::ReadFully(void* buffer, uint32_t size, ErrorCode short_read) {
  uint32_t read = 0;
  const ErrorCode error = Read(buffer, size, &read);
  if (error != err::kOk) return error;
  return read == size ? err::kOk : short_read;
}

}  // namespace talvo
