/*
 * Keeps a stream in one vector whose size is the capacity, with `size_` marking the end of the
 * data.
 */
#include "archive/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace talvo {

MemoryStream::MemoryStream(std::string_view bytes)
    : bytes_(bytes.begin(), bytes.end()), size_(bytes.size()) {}

ErrorCode MemoryStream::Read(void* buffer, uint32_t size, uint32_t* read) {
  // Seek and Write keep the position within the data, so this cannot wrap; at the end it gives 0
  // bytes.
  const size_t n = std::min<size_t>(size, size_ - position_);
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  *read = static_cast<uint32_t>(n);
  return err::kOk;
}

ErrorCode MemoryStream::Write(const void* data, uint32_t size) {
  const size_t needed = position_ + size;
  if (needed > bytes_.size()) {
    try {
      // Ten bytes written to an empty stream allocate 1034, leaving room for later small writes.
      bytes_.resize(needed + 1024);
    } catch (const std::bad_alloc&) {
      return err::kNotEnoughMemory;
    }
  }
  if (size > 0) std::memcpy(bytes_.data() + position_, data, size);
  position_ = needed;
  // Overwriting earlier bytes must not shorten the data.
  size_ = std::max(size_, position_);
  return err::kOk;
}

ErrorCode MemoryStream::Seek(uint64_t position) {
  if (position > size_) {
    position_ = size_;
    return err::kSeek;
  }
  position_ = static_cast<size_t>(position);
  return err::kOk;
}

}  // namespace talvo
