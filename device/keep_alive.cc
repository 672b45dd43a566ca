#include "device/keep_alive.h"

#include <chrono>

#include "platform/device.h"

namespace talvo {

KeepAliveTimer::KeepAliveTimer(platform::Device& device) {
  // The ticks follow the device clock, which a test moves; it is polled in short slices.
  thread_ = std::thread([this, &device, last = device.clock().TickCount()]() mutable {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, std::chrono::milliseconds(20));
      const uint32_t now = device.clock().TickCount();
      if (now - last >= kKeepAliveIntervalMs) {
        last = now;
        device.ResetIdleTimer();
      }
    }
  });
}

KeepAliveTimer::~KeepAliveTimer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

}  // namespace talvo
