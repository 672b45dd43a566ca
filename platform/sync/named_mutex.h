#pragma once
// Named mutexes and events of the device, shared by all its processes: lock files in the
// device's run/sync/ folder. A name may hold any characters (backslashes too, as in
// the scheduled run's mutex); it is compared exactly and turned into a safe file name.
//
// A mutex is owned through an exclusive lock on its file, so the owner's end (also a
// crash) releases it; the next owner then learns that it was abandoned. Every open
// handle holds a shared lock on a second file, so Create tells whether the mutex
// existed already. Ownership belongs to the handle (not recursive): a second handle in
// the same process waits like another process would.
//
// Errors: the file system's codes when the run/ folder cannot be written.
// Threading: a handle belongs to one thread at a time; handles are independent.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error_code.h"

namespace talvo::platform {

class Device;

enum class WaitResult { kObject0, kAbandoned, kTimeout, kFailed };

class NamedMutex {
 public:
  // Opens or creates the mutex; *already_existed when another handle had it open. With
  // `initially_owned` the new mutex is owned at once (not when it existed already).
  [[nodiscard]] static ErrorCode Create(Device& device, std::u16string_view name, bool initially_owned,
                                        std::unique_ptr<NamedMutex>* out, bool* already_existed);
  ~NamedMutex();  // releases an owned mutex
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Takes ownership within `timeout_ms` of device time (polling, as a mutex held by
  // another process gives no signal here).
  WaitResult Wait(uint32_t timeout_ms);
  // False when the handle does not own the mutex.
  bool Release();
  bool owned() const { return owned_; }

 private:
  NamedMutex() = default;
  Device* device_ = nullptr;
  int lock_fd_ = -1;  // exclusive lock = ownership; the file names the owner
  int open_fd_ = -1;  // shared lock while the handle is open
  bool owned_ = false;
};

class NamedEvent {
 public:
  // Opens or creates the event; a new one starts in `initial_state`.
  [[nodiscard]] static ErrorCode Create(Device& device, std::u16string_view name, bool manual_reset,
                                        bool initial_state, std::unique_ptr<NamedEvent>* out,
                                        bool* already_existed = nullptr);
  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  [[nodiscard]] ErrorCode Set();
  [[nodiscard]] ErrorCode Reset();
  // Waits until the event is set (an auto-reset event is reset by the waiter that sees
  // it), at most `timeout_ms` of device time.
  WaitResult Wait(uint32_t timeout_ms);
  // How often the event was set since it was created; for watchers of the device.
  uint64_t set_count();

  // The set count of an event by name without opening it; 0 when it never existed.
  static uint64_t SetCountOf(Device& device, std::u16string_view name);

 private:
  NamedEvent() = default;
  [[nodiscard]] ErrorCode Update(int set_delta, bool* was_set, bool consume);
  Device* device_ = nullptr;
  int fd_ = -1;
  bool manual_reset_ = false;
};

// The file name of a named object in run/sync/ (a safe spelling of any name).
std::string SyncObjectFile(Device& device, std::u16string_view name, const char* suffix);

}  // namespace talvo::platform
