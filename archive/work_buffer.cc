/*
 * Lends one process-wide buffer to a single stream at a time and falls back to a private
 * allocation. The globals say what is installed and whether it is out; Acquire and Release change
 * the loan under the mutex.
 */
#include "archive/work_buffer.h"

#include <atomic>
#include <mutex>
#include <new>

#include "platform/device.h"

namespace talvo {
namespace {

std::mutex g_shared_mutex;
uint8_t* g_shared_data = nullptr;  // guarded by g_shared_mutex
size_t g_shared_size = 0;          // guarded by g_shared_mutex
bool g_shared_lent = false;        // guarded by g_shared_mutex

// The limit is inclusive: 194560 free bytes give 8192, one more gives 32768.
size_t OwnBufferSize() {
  const platform::MemoryStatus status = platform::CurrentDevice()->memory_status();
  return status.available_physical <= kLowMemoryLimit ? kZlibBufferSizeLowMemory
                                                      : kZlibBufferSize;
}

}  // namespace

bool WorkBuffer::Acquire() {
  // Release leaves an owned buffer in place, so a stream that once allocated stays with it.
  if (data_ != nullptr) return true;
  {
    std::lock_guard<std::mutex> lock(g_shared_mutex);
    if (g_shared_data != nullptr && !g_shared_lent) {
      g_shared_lent = true;
      data_ = g_shared_data;
      size_ = g_shared_size;
      borrowed_ = true;
      return true;
    }
  }
  if (!owned_) {
    const size_t size = OwnBufferSize();
    owned_.reset(new (std::nothrow) uint8_t[size]);
    if (!owned_) return false;
    owned_size_ = size;
  }
  data_ = owned_.get();
  size_ = owned_size_;
  return true;
}

void WorkBuffer::Release() {
  // Only the borrower may clear the lent flag; otherwise another stream's loan would be ended.
  if (!borrowed_) return;
  std::lock_guard<std::mutex> lock(g_shared_mutex);
  g_shared_lent = false;
  borrowed_ = false;
  data_ = nullptr;
  size_ = 0;
}

void InstallSharedWorkBuffer(uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> lock(g_shared_mutex);
  g_shared_data = data;
  g_shared_size = size;
  g_shared_lent = false;
}

void RemoveSharedWorkBuffer() {
  std::lock_guard<std::mutex> lock(g_shared_mutex);
  g_shared_data = nullptr;
  g_shared_size = 0;
  g_shared_lent = false;
}

}  // namespace talvo
