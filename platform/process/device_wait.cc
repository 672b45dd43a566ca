/*
 * Waits for input on host descriptors while the limit is counted on the device clock: each round
 * polls for one slice, then moves the clock by hand if it stood still meanwhile.
 */
#include "platform/process/device_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/clock/clock.h"

namespace talvo::platform {
namespace {

constexpr uint32_t kSliceMs = 10;

int FirstReady(const std::vector<pollfd>& fds) {
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents != 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int WaitForReadable(Clock& clock, std::initializer_list<int> fds, uint32_t timeout_ms) {
  std::vector<pollfd> polls;
  for (int fd : fds) polls.push_back(pollfd{fd, POLLIN, 0});
  const uint32_t start = clock.TickCount();
  for (;;) {
    // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    const uint32_t elapsed = clock.TickCount() - start;
    if (timeout_ms != kInfiniteWait && elapsed >= timeout_ms) return -1;
    // The check above keeps the difference above zero; with 20 of 25 ms gone, the slice is 5.
    const uint32_t slice = timeout_ms == kInfiniteWait ? kSliceMs : std::min(kSliceMs, timeout_ms - elapsed);
    const auto real_before = std::chrono::steady_clock::now();
    const uint32_t device_before = clock.TickCount();
    const int n = poll(polls.data(), polls.size(), static_cast<int>(slice));
    if (n > 0) return FirstReady(polls);
    // An interrupted poll goes on to the clock step, so its time still counts.
    if (n < 0 && errno != EINTR) return -1;
    const auto real_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - real_before)
                             .count();
    if (clock.TickCount() == device_before && real_ms > 0) clock.Sleep(static_cast<uint32_t>(real_ms));
  }
}

}  // namespace talvo::platform
