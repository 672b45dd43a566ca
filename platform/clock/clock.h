#pragma once
// The device clock: the only source of "now", of the tick count and of sleeps, so that
// schedules, countdowns and time-outs can be tested without waiting.
//
// Threading: every method may be called from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/filetime.h"

namespace talvo::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // The device's current time as a UTC FILETIME (the host's time plus the configured
  // offset for the real clock).
  virtual FileTime UtcNow() = 0;
  // Milliseconds since the device started; wraps after 49.7 days like the device's.
  virtual uint32_t TickCount() = 0;
  // Blocks the calling thread for `ms` milliseconds of device time.
  virtual void Sleep(uint32_t ms) = 0;
  // The same, but returns soon after `stop` is set (within a second of real time), so
  // that a thread that sleeps on the clock can be joined. False when stopped.
  virtual bool SleepUnless(uint32_t ms, const std::atomic<bool>& stop) {
    if (stop.load()) return false;
    Sleep(ms);
    return !stop.load();
  }

  // Local time in the device's time zone.
  FileTime LocalNow();
};

// Local <-> UTC in the device's time zone. The zone is the process's (TZ), which
// Device::Open sets from the device configuration: one device per process.
FileTime UtcToLocal(FileTime utc);
FileTime LocalToUtc(FileTime local);
// Sets the process time zone (an IANA name such as "Europe/Berlin"; empty keeps the
// host's). Called by Device::Open.
void SetProcessTimeZone(const std::string& zone);

// The host clock shifted by a fixed offset.
class HostClock final : public Clock {
 public:
  explicit HostClock(int64_t offset_seconds = 0) : offset_seconds_(offset_seconds) {}
  FileTime UtcNow() override;
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  bool SleepUnless(uint32_t ms, const std::atomic<bool>& stop) override;
  void set_offset_seconds(int64_t s) { offset_seconds_.store(s); }

 private:
  std::atomic<int64_t> offset_seconds_;
};

// A clock that moves only when told to, or when someone sleeps on it: Sleep advances
// the time at once and returns. For tests.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(FileTime utc_start, uint32_t tick_start = 1000)
      : utc_(utc_start), tick_(tick_start) {}
  FileTime UtcNow() override { return utc_.load(); }
  uint32_t TickCount() override { return tick_.load(); }
  void Sleep(uint32_t ms) override { Advance(ms); }
  void Advance(uint64_t ms) {
    utc_ += ms * 10000ULL;
    tick_ += static_cast<uint32_t>(ms);
  }
  void SetUtc(FileTime utc) { utc_.store(utc); }

 private:
  std::atomic<FileTime> utc_;
  std::atomic<uint32_t> tick_;
};

}  // namespace talvo::platform
