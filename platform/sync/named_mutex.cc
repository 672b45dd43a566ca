/*
 * Builds mutexes and events that processes share by name from files in run/sync and flock. A mutex
 * is owned by holding the exclusive lock on its ".mutex" file, while a shared lock on its ".open"
 * file marks it as in use. An event is a 16-byte record that is changed under a short exclusive
 * lock. Nothing wakes a waiter: both Wait methods try, check the time-out, pause for at most 5 ms
 * and try again. The kernel drops a lock once its last descriptor is closed, so a process that
 * ends cannot block the others.
 */
#include "platform/sync/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/byte_order.h"
#include "base/text.h"
#include "platform/device.h"
#include "platform/host_error.h"
#include "platform/process/device_wait.h"

namespace talvo::platform {
namespace {

// How often a waiter looks at a lock that another process holds.
constexpr uint32_t kPollMs = 5;
constexpr size_t kEventRecordSize = 16;  // state byte, padding, set count

// Turns a name into a file name: "a/b" becomes "a%2Fb". The percent sign is escaped too, so two
// different short names cannot give the same result. Case is kept, so names that differ in case
// are different objects.
std::string SafeName(std::u16string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = ToUtf8(name);
  std::string out;
  for (unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // Keeps the result plus its suffix within the usual 255-byte limit for file names. A shortened
  // name has 100 + 1 + 16 = 117 characters, and its "~" cannot occur in an unshortened one.
  if (out.size() > 180) {
    uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a of the whole name keeps long names apart
    for (unsigned char c : utf8) hash = (hash ^ c) * 0x100000001b3ULL;
    std::string tail;
    for (int i = 0; i < 16; ++i) tail += kHex[(hash >> (60 - 4 * i)) & 15];
    out = out.substr(0, 100) + "~" + tail;
  }
  return out.empty() ? "%" : out;
}

// Close-on-exec matters here: a started program that inherited the descriptor would share the lock
// and keep it held after this process closed its own copy.
ErrorCode OpenSyncFile(Device& device, std::u16string_view name, const char* suffix, int* fd) {
  const std::string folder = device.StatePath("run/sync");
  // The result is not checked, because a folder that is really missing makes the next mkdir fail.
  mkdir(device.StatePath("run").c_str(), 0755);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return ErrorFromErrno(errno, true);
  *fd = open(SyncObjectFile(device, name, suffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  return *fd < 0 ? ErrorFromErrno(errno, true) : err::kOk;
}

// Repeats a call that a signal interrupted. Other errors are left in errno, where NamedMutex::Wait
// looks for EWOULDBLOCK.
int Flock(int fd, int operation) {
  int rc;
  while ((rc = flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return rc;
}

// Waits one polling slice on the device clock.
void PollPause(Device& device, uint32_t start, uint32_t timeout_ms) {
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const uint32_t elapsed = device.clock().TickCount() - start;
  // The inner min keeps the subtraction from going below zero. With a time-out of 100, 98 elapsed
  // leaves a pause of 2 ms, and 120 elapsed leaves 0, which the next line raises to 1.
  const uint32_t left = timeout_ms == kInfiniteWait ? kPollMs : timeout_ms - std::min(elapsed, timeout_ms);
  WaitForReadable(device.clock(), {}, std::min(kPollMs, std::max<uint32_t>(left, 1)));
}

bool TimedOut(Device& device, uint32_t start, uint32_t timeout_ms) {
  return timeout_ms != kInfiniteWait && device.clock().TickCount() - start >= timeout_ms;
}

}  // namespace

std::string SyncObjectFile(Device& device, std::u16string_view name, const char* suffix) {
  return device.StatePath("run/sync") + "/" + SafeName(name) + suffix;
}

// ---- NamedMutex ----

ErrorCode NamedMutex::Create(Device& device, std::u16string_view name, bool initially_owned,
                             std::unique_ptr<NamedMutex>* out, bool* already_existed) {
  // `already_existed` must not be null here, unlike in NamedEvent::Create.
  out->reset();
  *already_existed = false;
  std::unique_ptr<NamedMutex> m(new NamedMutex());
  m->device_ = &device;
  if (ErrorCode e = OpenSyncFile(device, name, ".open", &m->open_fd_)) return e;
  if (ErrorCode e = OpenSyncFile(device, name, ".mutex", &m->lock_fd_)) return e;
  // Nobody else has it open when the exclusive lock is free.
  if (Flock(m->open_fd_, LOCK_EX | LOCK_NB) == 0) {
    // Every open object keeps a shared lock, which makes a later creator's exclusive attempt fail.
    // Existence thus depends on live holders and not on the file, which stays behind.
    Flock(m->open_fd_, LOCK_SH);
  } else {
    *already_existed = true;
    Flock(m->open_fd_, LOCK_SH);
  }
  // Only the creator gets initial ownership; whoever finds the mutex already existing has to call
  // Wait.
  if (initially_owned && !*already_existed) (void)m->Wait(0);
  *out = std::move(m);
  return err::kOk;
}

NamedMutex::~NamedMutex() {
  // Closing alone would drop the lock but leave the owner's record, and the next owner would be
  // told kAbandoned.
  if (owned_) Release();
  if (lock_fd_ >= 0) close(lock_fd_);
  if (open_fd_ >= 0) close(open_fd_);
}

WaitResult NamedMutex::Wait(uint32_t timeout_ms) {
  // Ownership belongs to this object, not to a thread, and is not counted: one Release ends it
  // after any number of Waits.
  if (owned_) return WaitResult::kObject0;
  const uint32_t start = device_->clock().TickCount();
  for (;;) {
    // The attempt does not block, since a blocking flock could not keep to the time-out.
    if (Flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
      // An owner that ended without releasing left its name in the file.
      struct stat st {};
      const bool abandoned = fstat(lock_fd_, &st) == 0 && st.st_size > 0;
      // Only the file's size is tested later, so any non-empty record would mark the owner.
      const std::string owner = std::to_string(getpid()) + "\n";
      if (ftruncate(lock_fd_, 0) != 0 || pwrite(lock_fd_, owner.data(), owner.size(), 0) < 0) {
        // The record only tells a later owner about an abandoned mutex; ownership holds.
      }
      owned_ = true;
      return abandoned ? WaitResult::kAbandoned : WaitResult::kObject0;
    }
    if (errno != EWOULDBLOCK) return WaitResult::kFailed;
    // Checked after the attempt, so a time-out of 0 still tries once.
    if (TimedOut(*device_, start, timeout_ms)) return WaitResult::kTimeout;
    PollPause(*device_, start, timeout_ms);
  }
}

bool NamedMutex::Release() {
  if (!owned_) return false;
  // Must come before the unlock: afterwards the next owner may already have written its record,
  // and this would erase it.
  if (ftruncate(lock_fd_, 0) != 0) {
    // A left record would only make the next owner think the mutex was abandoned.
  }
  Flock(lock_fd_, LOCK_UN);
  owned_ = false;
  return true;
}

// ---- NamedEvent ----

ErrorCode NamedEvent::Create(Device& device, std::u16string_view name, bool manual_reset, bool initial_state,
                             std::unique_ptr<NamedEvent>* out, bool* already_existed) {
  out->reset();
  std::unique_ptr<NamedEvent> ev(new NamedEvent());
  ev->device_ = &device;
  // Kept in this object and not in the file, so each opener's own flag decides whether its waits
  // consume the event.
  ev->manual_reset_ = manual_reset;
  if (ErrorCode e = OpenSyncFile(device, name, ".event", &ev->fd_)) return e;
  // Held over the check and the first write, so two processes creating the event at once cannot
  // both initialise it.
  Flock(ev->fd_, LOCK_EX);
  struct stat st {};
  // A file just made by OpenSyncFile is empty and counts as new. For an existing record
  // `initial_state` is ignored and the stored state stays.
  const bool existed = fstat(ev->fd_, &st) == 0 && st.st_size >= static_cast<off_t>(kEventRecordSize);
  ErrorCode e = err::kOk;
  if (!existed) {
    uint8_t record[kEventRecordSize] = {};
    record[0] = initial_state ? 1 : 0;
    if (pwrite(ev->fd_, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) e = ErrorFromErrno(errno);
  }
  Flock(ev->fd_, LOCK_UN);
  if (e != err::kOk) return e;
  if (already_existed != nullptr) *already_existed = existed;
  *out = std::move(ev);
  return err::kOk;
}

NamedEvent::~NamedEvent() {
  if (fd_ >= 0) close(fd_);
}

// Reads and rewrites the record as one locked step. A positive set_delta sets the event and adds
// one to the count, even if it was set already; a negative one clears it; 0 only looks, and clears
// a set event when `consume` is true. *was_set is the state before the change.
ErrorCode NamedEvent::Update(int set_delta, bool* was_set, bool consume) {
  Flock(fd_, LOCK_EX);
  uint8_t record[kEventRecordSize] = {};
  ErrorCode e = err::kOk;
  if (pread(fd_, record, sizeof record, 0) < 0) e = ErrorFromErrno(errno);
  if (e == err::kOk) {
    if (was_set != nullptr) *was_set = record[0] != 0;
    bool changed = false;
    if (set_delta > 0) {
      record[0] = 1;
      PutLe64(record + 8, GetLe64(record + 8) + 1);
      changed = true;
    } else if (set_delta < 0 || (consume && record[0] != 0)) {
      record[0] = 0;
      changed = true;
    }
    if (changed && pwrite(fd_, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) {
      e = ErrorFromErrno(errno);
    }
  }
  Flock(fd_, LOCK_UN);
  return e;
}

ErrorCode NamedEvent::Set() { return Update(1, nullptr, false); }
ErrorCode NamedEvent::Reset() { return Update(-1, nullptr, false); }

WaitResult NamedEvent::Wait(uint32_t timeout_ms) {
  const uint32_t start = device_->clock().TickCount();
  for (;;) {
    bool was_set = false;
    // Looking and clearing happen under one lock, so a Set lets a single auto-reset waiter
    // through. With manual reset nothing is cleared, and waiters pass until Reset.
    if (Update(0, &was_set, !manual_reset_) != err::kOk) return WaitResult::kFailed;
    if (was_set) return WaitResult::kObject0;
    if (TimedOut(*device_, start, timeout_ms)) return WaitResult::kTimeout;
    PollPause(*device_, start, timeout_ms);
  }
}

uint64_t NamedEvent::set_count() {
  uint8_t record[kEventRecordSize] = {};
  // The count does not go down on Reset or a consumed wait, so a caller can notice a Set whose
  // state is already gone.
  return pread(fd_, record, sizeof record, 0) == static_cast<ssize_t>(sizeof record) ? GetLe64(record + 8) : 0;
}

uint64_t NamedEvent::SetCountOf(Device& device, std::u16string_view name) {
  // Opened without O_CREAT, so asking does not create the event. A missing event and one that was
  // never set both give 0.
  const int fd = open(SyncObjectFile(device, name, ".event").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint8_t record[kEventRecordSize] = {};
  const bool ok = pread(fd, record, sizeof record, 0) == static_cast<ssize_t>(sizeof record);
  close(fd);
  return ok ? GetLe64(record + 8) : 0;
}

}  // namespace talvo::platform
