#pragma once
// The work buffer that every deflate and inflate stream shares while an interactive
// backup runs, sized by the device's free physical memory, and its installation for the
// length of one backup.
//
// Threading: the worker that runs the backup installs and removes it; no entry stream
// may be open when it is removed.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/error_code.h"

namespace talvo {

// 16384 bytes up to 194560 bytes free, 45056 above that, 65536 above 409600.
size_t SharedWorkBufferSize(uint64_t available_physical);

class ScopedSharedWorkBuffer {
 public:
  ScopedSharedWorkBuffer() = default;
  ~ScopedSharedWorkBuffer() { Remove(); }
  ScopedSharedWorkBuffer(const ScopedSharedWorkBuffer&) = delete;
  ScopedSharedWorkBuffer& operator=(const ScopedSharedWorkBuffer&) = delete;

  // Allocates the buffer for the current device's free memory and installs it; 8 when
  // it cannot be had.
  [[nodiscard]] ErrorCode Install();
  void Remove();
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
};

}  // namespace talvo
