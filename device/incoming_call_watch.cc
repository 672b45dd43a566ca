/*
 * Turns registry polling into a callback on the rising edge of the phone's incoming-call bit.
 * Registration records the change counter and the current ringing state, then starts a thread that
 * rereads the status when the counter has moved. The window variant wraps a message post in the
 * same path. The device must outlive the watch, since the thread keeps a reference to it.
 */
#include "device/incoming_call_watch.h"

#include <chrono>

#include "device/device_checks.h"
#include "platform/device.h"
#include "platform/process/process_table.h"

namespace talvo {
namespace {

bool Ringing(platform::Device& device) {
  platform::RegValue value;
  if (device.registry().GetValue(platform::RegRoot::kLocalMachine, kPhoneStateKey, u"Status", &value) != err::kOk ||
      value.data.size() != 4) {
    return false;
  }
  const uint32_t status =
      value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<uint32_t>(value.data[3]) << 24;
  return (status & kPhoneIncomingCall) == kPhoneIncomingCall;
}

}  // namespace

// Waits for the current 50 ms slice and a running callback, so the callback itself must not
// destroy the watch: the thread would join itself.
IncomingCallWatch::~IncomingCallWatch() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

ErrorCode WatchIncomingCall(platform::Device& device, std::function<void()> on_call,
                            std::unique_ptr<IncomingCallWatch>* out) {
  if (!on_call) return kWatchRegistrationFailed;
  std::unique_ptr<IncomingCallWatch> watch(new IncomingCallWatch());
  // Stays valid when ownership moves to the caller, because the object keeps its heap address.
  IncomingCallWatch* w = watch.get();
  // The state at registration, so that a call that comes before the thread runs counts.
  uint64_t seen = device.registry().ChangeCounter();
  bool ringing = Ringing(device);
  w->thread_ = std::thread([w, &device, on_call = std::move(on_call), seen, ringing]() mutable {
    while (!w->stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const uint64_t now = device.registry().ChangeCounter();
      if (now == seen) continue;
      seen = now;
      const bool ring = Ringing(device);
      // Off, on, on, off, on gives two callbacks.
      if (ring && !ringing) on_call();
      ringing = ring;
    }
  });
  *out = std::move(watch);
  return err::kOk;
}

ErrorCode WatchIncomingCall(platform::Device& device, uint32_t hwnd, std::unique_ptr<IncomingCallWatch>* out) {
  return WatchIncomingCall(
      device,
      [&device, hwnd] {
        (void)device.processes().PostMessage(hwnd, kIncomingCallMessage, 0, 0);  // a window gone needs no call
      },
      out);
}

}  // namespace talvo
