#pragma once
// Waiting on something outside the device (another process ending, a program's answer)
// with a time-out in device time. The wait polls the host in short slices; when the
// device clock does not move by itself (a test's clock), each slice moves it by the real
// time the slice took, so a time-out passes as it would on the device and a test never
// waits longer than the thing it waits for.

#include <cstdint>
#include <initializer_list>

namespace talvo::platform {

class Clock;

inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFFu;

// Waits until one of `fds` is readable (or reports an error or hang-up), at most
// `timeout_ms` device milliseconds (kInfiniteWait: no limit). The index of the first
// ready descriptor, or -1 after the time-out.
int WaitForReadable(Clock& clock, std::initializer_list<int> fds, uint32_t timeout_ms);

}  // namespace talvo::platform
