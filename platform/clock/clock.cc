#include "platform/clock/clock.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

namespace talvo::platform {
namespace {

// localtime_r and mktime read the process time zone; tzset after a change of TZ.
std::mutex& TimeZoneMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

FileTime Clock::LocalNow() { return UtcToLocal(UtcNow()); }

void SetProcessTimeZone(const std::string& zone) {
  std::lock_guard<std::mutex> lock(TimeZoneMutex());
  if (zone.empty()) {
    unsetenv("TZ");
  } else {
    // A leading ':' tells the C library to read the zone from the time-zone database.
    setenv("TZ", (zone[0] == ':' ? zone : ":" + zone).c_str(), 1);
  }
  tzset();
}

FileTime UtcToLocal(FileTime utc) {
  uint32_t ns = 0;
  const time_t t = static_cast<time_t>(FileTimeToUnixSeconds(utc, &ns));
  struct tm tm_local {};
  if (localtime_r(&t, &tm_local) == nullptr) return utc;
  return static_cast<FileTime>(static_cast<int64_t>(utc) +
                               static_cast<int64_t>(tm_local.tm_gmtoff) *
                                   static_cast<int64_t>(kFileTimeTicksPerSecond));
}

FileTime LocalToUtc(FileTime local) {
  // Take the offset that applies at the local time read as UTC, then correct once for a
  // change of offset between the two instants (daylight-saving boundaries).
  uint32_t ns = 0;
  const int64_t local_s = FileTimeToUnixSeconds(local, &ns);
  auto offset_at = [](int64_t s) -> int64_t {
    const time_t t = static_cast<time_t>(s);
    struct tm tm_local {};
    if (localtime_r(&t, &tm_local) == nullptr) return 0;
    return tm_local.tm_gmtoff;
  };
  int64_t off = offset_at(local_s);
  const int64_t off2 = offset_at(local_s - off);
  if (off2 != off) off = off2;
  return static_cast<FileTime>(static_cast<int64_t>(local) -
                               off * static_cast<int64_t>(kFileTimeTicksPerSecond));
}

FileTime HostClock::UtcNow() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return UnixSecondsToFileTime(ts.tv_sec + offset_seconds_.load(),
                               static_cast<uint32_t>(ts.tv_nsec));
}

uint32_t HostClock::TickCount() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000ULL +
                      static_cast<uint64_t>(ts.tv_nsec) / 1000000ULL;
  return static_cast<uint32_t>(ms);
}

void HostClock::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool HostClock::SleepUnless(uint32_t ms, const std::atomic<bool>& stop) {
  for (uint32_t slept = 0; slept < ms && !stop.load();) {
    const uint32_t step = std::min<uint32_t>(ms - slept, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    slept += step;
  }
  return !stop.load();
}

}  // namespace talvo::platform
