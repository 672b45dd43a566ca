/*
 * Picks a buffer size from free memory and keeps the buffer installed for as long as its owner
 * holds it.
 */
#include "engine/shared_work_buffer.h"

#include <new>

#include "archive/work_buffer.h"
#include "platform/device.h"

namespace talvo {

size_t SharedWorkBufferSize(uint64_t available_physical) {
  // The limits are exclusive: exactly 409600 gives 45056.
  if (available_physical > 409600) return 65536;
  if (available_physical > 194560) return 45056;
  return 16384;
}

ErrorCode ScopedSharedWorkBuffer::Install() {
  Remove();
  const size_t size = SharedWorkBufferSize(platform::CurrentDevice()->memory_status().available_physical);
  data_.reset(new (std::nothrow) uint8_t[size]);
  if (!data_) return err::kNotEnoughMemory;
  size_ = size;
  InstallSharedWorkBuffer(data_.get(), size_);
  return err::kOk;
}

void ScopedSharedWorkBuffer::Remove() {
  if (!data_) return;
  // Uninstalled before it is freed, so the installed pointer never refers to released memory.
  RemoveSharedWorkBuffer();
  data_.reset();
  size_ = 0;
}

}  // namespace talvo
