#pragma once
// A device clock that all the processes of one device share and that moves only when
// told to: for tests of several device programs at once (the launcher, the notification
// service, the main program), so that minutes of device time pass without waiting.
//
// The time, the tick count and the sleepers' wake-up times live in a small file of the
// device's run/ folder that every process maps. Sleep blocks until the clock has been
// moved past the sleeper's wake-up time (by Advance, from any process); a test moves it
// step by step, or to the earliest wake-up of all sleepers (NextWake), so every waiting
// program runs in device-time order. A device uses it when its configuration says
// "clock = shared" in [device].
//
// Threading: every method may be called from any thread of any process.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error_code.h"
#include "platform/clock/clock.h"

namespace talvo::platform {

class SharedClock final : public Clock {
 public:
  // Maps the clock file at `path`, creating it at `utc_start` (tick count `tick_start`)
  // when it does not exist.
  [[nodiscard]] static ErrorCode Open(const std::string& path, FileTime utc_start, uint32_t tick_start,
                                      std::unique_ptr<SharedClock>* out);
  ~SharedClock() override;

  FileTime UtcNow() override;
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  bool SleepUnless(uint32_t ms, const std::atomic<bool>& stop) override;

  // Moves the time and the tick count on and wakes the sleepers that are due.
  void Advance(uint64_t ms);
  void SetUtc(FileTime utc);
  void SetTickCount(uint32_t tick);
  // How many threads of live processes sleep on the clock now.
  int Sleepers();
  // The earliest wake-up tick of the sleepers; false when nobody sleeps.
  bool NextWake(uint32_t* tick);
  // Waits (real time, at most `real_ms`) until the clock state changes: a sleeper comes
  // or goes, or the time moves. False when nothing changed.
  bool WaitForChange(int real_ms);

  struct State;

 private:
  SharedClock() = default;
  State* state_ = nullptr;
};

}  // namespace talvo::platform
