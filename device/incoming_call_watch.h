#pragma once
// Watches for an incoming call: the phone's Status (HKLM\System\State\Phone) gaining the
// bit 0x10000. The countdown of a scheduled run and the progress window of an operation
// use it to step aside for the call. The watch reports each time the bit becomes set,
// whoever set it (the phone, talvo-device phone --ring).
//
// Threading: the watch polls the registry on a thread of its own and calls `on_call`
// there; the callback must be quick and thread-safe (post a message, set a flag).
// Destroying the watch stops the thread and waits for a callback in progress.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "base/error_code.h"

namespace talvo {
namespace platform {
class Device;
}

// The message a watched window receives.
inline constexpr uint32_t kIncomingCallMessage = 0x8068;
inline constexpr ErrorCode kWatchRegistrationFailed = 160;

class IncomingCallWatch {
 public:
  ~IncomingCallWatch();
  IncomingCallWatch(const IncomingCallWatch&) = delete;
  IncomingCallWatch& operator=(const IncomingCallWatch&) = delete;

 private:
  friend ErrorCode WatchIncomingCall(platform::Device&, std::function<void()>, std::unique_ptr<IncomingCallWatch>*);
  IncomingCallWatch() = default;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// 0, or 160 when the watch cannot be registered (no callback).
ErrorCode WatchIncomingCall(platform::Device& device, std::function<void()> on_call,
                            std::unique_ptr<IncomingCallWatch>* out);
// The same for a window of the device: it receives kIncomingCallMessage.
ErrorCode WatchIncomingCall(platform::Device& device, uint32_t hwnd, std::unique_ptr<IncomingCallWatch>* out);

}  // namespace talvo
