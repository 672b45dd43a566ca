#pragma once
// The I/O buffer of a deflate or inflate entry stream. Each stream normally allocates its
// own: 32768 bytes, or 8192 on a device with at most 194560 bytes of free physical
// memory. While a process-wide shared work buffer is installed (the backup engine
// installs one for an interactive backup), a stream uses that one instead and leaves it
// to its owner.
//
// The shared buffer is lent to one stream at a time: a stream opened while another holds
// it gets a buffer of its own, so two open streams never share bytes.
//
// Threading: Install/Remove and the lending are safe from any thread; a WorkBuffer
// belongs to one thread.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace talvo {

inline constexpr size_t kZlibBufferSize = 32768;
inline constexpr size_t kZlibBufferSizeLowMemory = 8192;
inline constexpr uint64_t kLowMemoryLimit = 194560;

class WorkBuffer {
 public:
  WorkBuffer() = default;
  ~WorkBuffer() { Release(); }
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;

  // Borrows the shared buffer when it is installed and free, else allocates one sized by
  // the device's free memory. False when memory runs out.
  bool Acquire();
  // Gives a borrowed buffer back (an owned one is kept for reuse).
  void Release();
  bool borrowed() const { return borrowed_; }

  uint8_t* data() { return data_; }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> owned_;
  size_t owned_size_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool borrowed_ = false;
};

// Installs the shared work buffer; the owner keeps it alive until RemoveSharedWorkBuffer
// returns, which waits for nothing: it must be called when no entry stream is open.
void InstallSharedWorkBuffer(uint8_t* data, size_t size);
void RemoveSharedWorkBuffer();

}  // namespace talvo
