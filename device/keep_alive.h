#pragma once
// Keeps the device from suspending during long work: every 10 s of device time the system
// idle timer is reset. A window holds one for its life (the device's timer 6789 of that
// window); progress updates reset the idle timer on their own as well.
//
// Threading: the timer ticks on a thread of its own; destroying it stops the ticking.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace talvo {
namespace platform {
class Device;
}

inline constexpr uint32_t kKeepAliveTimerId = 6789;
inline constexpr uint32_t kKeepAliveIntervalMs = 10000;

class KeepAliveTimer {
 public:
  explicit KeepAliveTimer(platform::Device& device);
  ~KeepAliveTimer();
  KeepAliveTimer(const KeepAliveTimer&) = delete;
  KeepAliveTimer& operator=(const KeepAliveTimer&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace talvo
