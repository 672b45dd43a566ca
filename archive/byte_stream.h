#pragma once
// A sequence of bytes that archives are read from and written to: a file, a buffered
// file, a block of memory, or a sink that compares what is written with another stream.
//
// Contract shared by every kind:
// - Read fills up to `size` bytes and reports how many; fewer than asked only at the end
//   of the data or on an error (then the error is returned too).
// - Write stores all bytes or returns an error (29 for a short write of a file).
// - Seek goes to an absolute position; Tell reports it; Size is the length of the data.
// - Close flushes and releases the resource; later calls fail with 6. Destruction
//   closes too but loses the error.
// Threading: one thread at a time per stream.

#include <cstdint>

#include "base/error_code.h"

namespace talvo {

class ByteStream {
 public:
  virtual ~ByteStream() = default;

  [[nodiscard]] virtual ErrorCode Read(void* buffer, uint32_t size, uint32_t* read) = 0;
  [[nodiscard]] virtual ErrorCode Write(const void* data, uint32_t size) = 0;
  [[nodiscard]] virtual ErrorCode Seek(uint64_t position) = 0;
  virtual uint64_t Tell() const = 0;
  [[nodiscard]] virtual ErrorCode Flush() = 0;
  [[nodiscard]] virtual ErrorCode Close() = 0;
  virtual uint64_t Size() const = 0;

  // Reads exactly `size` bytes; `short_read` when the data ends before.
  [[nodiscard]] ErrorCode ReadFully(void* buffer, uint32_t size, ErrorCode short_read);
};

}  // namespace talvo
