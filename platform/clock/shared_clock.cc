/*
 * Keeps one device time in a file that several processes map, so that an advance made in one ends
 * sleeps in another. A sleeper claims a slot, publishes its wake tick and waits on the generation
 * word. Setting or advancing the time changes that word and wakes the waiters, which then compare
 * ticks for themselves. Time does not pass on its own: a sleep of more than 0 ms needs somebody to
 * move the tick.
 */
#include "platform/clock/shared_clock.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/host_error.h"

namespace talvo::platform {

namespace {
constexpr uint32_t kMagic = 0x4B4C4354;  // "TCLK"
constexpr int kSlots = 64;
}  // namespace

// The mapped file. Every field is a lock-free atomic, which works across processes.
struct SharedClock::State {
  uint32_t magic;
  uint32_t version;
  std::atomic<uint64_t> utc;
  std::atomic<uint32_t> tick;
  std::atomic<uint32_t> generation;  // futex word: changes with every change of the state
  struct Slot {
    std::atomic<int32_t> pid;  // 0 free, -1 being filled
    std::atomic<uint32_t> wake;
  } slots[kSlots];
};

namespace {

static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);

void FutexWait(std::atomic<uint32_t>* word, uint32_t seen, int real_ms) {
  timespec ts{real_ms / 1000, static_cast<long>(real_ms % 1000) * 1000000L};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, seen, &ts, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

// Comes after the new values are stored; a waiter woken before that would see the old state and
// wait again.
void Changed(SharedClock::State* s) {
  s->generation.fetch_add(1);
  FutexWakeAll(&s->generation);
}

bool Alive(int32_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH); }

}  // namespace

ErrorCode SharedClock::Open(const std::string& path, FileTime utc_start, uint32_t tick_start,
                            std::unique_ptr<SharedClock>* out) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return ErrorFromErrno(errno, true);
  // The first process to open the file fills it; the lock keeps others from seeing it
  // half made.
  flock(fd, LOCK_EX);
  struct stat st {};
  ErrorCode e = err::kOk;
  const bool fresh = fstat(fd, &st) == 0 && st.st_size < static_cast<off_t>(sizeof(State));
  if (fresh && ftruncate(fd, sizeof(State)) != 0) e = ErrorFromErrno(errno);
  void* map = MAP_FAILED;
  if (e == err::kOk) {
    map = mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) e = ErrorFromErrno(errno);
  }
  if (e == err::kOk) {
    auto* state = static_cast<State*>(map);
    // The magic test also catches a file that is long enough but was never filled. A filled file
    // keeps its running time, and utc_start and tick_start are ignored.
    if (fresh || state->magic != kMagic) {
      state->utc.store(utc_start);
      state->tick.store(tick_start);
      state->generation.store(0);
      for (auto& slot : state->slots) slot.pid.store(0);
      state->version = 1;
      state->magic = kMagic;
    }
    std::unique_ptr<SharedClock> clock(new SharedClock());
    clock->state_ = state;
    *out = std::move(clock);
  }
  // The mapping outlives both the lock and the descriptor; the destructor removes it.
  flock(fd, LOCK_UN);
  close(fd);
  return e;
}

SharedClock::~SharedClock() {
  if (state_ != nullptr) munmap(state_, sizeof(State));
}

FileTime SharedClock::UtcNow() { return state_->utc.load(); }
uint32_t SharedClock::TickCount() { return state_->tick.load(); }

void SharedClock::Sleep(uint32_t ms) {
  static const std::atomic<bool> never{false};
  (void)SleepUnless(ms, never);
}

bool SharedClock::SleepUnless(uint32_t ms, const std::atomic<bool>& stop) {
  if (ms == 0) {
    sched_yield();
    return !stop.load();
  }
  const uint32_t wake = state_->tick.load() + ms;
  State::Slot* mine = nullptr;
  while (mine == nullptr) {
    for (auto& slot : state_->slots) {
      int32_t owner = slot.pid.load();
      if ((owner == 0 || (owner > 0 && !Alive(owner))) && slot.pid.compare_exchange_strong(owner, -1)) {
        mine = &slot;
        break;
      }
    }
    // A process that dies in its sleep wakes nobody, so the wait is short and the slots are
    // scanned again for dead owners.
    if (mine == nullptr) FutexWait(&state_->generation, state_->generation.load(), 10);  // all slots taken
  }
  // Stored before the pid, because NextWake trusts the wake tick of a slot as soon as its pid is
  // alive.
  mine->wake.store(wake);
  mine->pid.store(static_cast<int32_t>(getpid()));
  Changed(state_);
  for (;;) {
    // Read before the tick: if the state changes after the test below, the word no longer equals
    // seen and the futex wait returns at once instead of missing the wake-up.
    const uint32_t seen = state_->generation.load();
    // The signed difference survives the tick's wrap: with wake at 0xFFFFFFF0 and the tick at 0x10
    // it is 32, so the sleep is over.
    if (static_cast<int32_t>(state_->tick.load() - wake) >= 0 || stop.load()) break;
    // Setting stop does not touch the futex word, so the wait is cut to 100 ms to notice it.
    FutexWait(&state_->generation, seen, 100);
  }
  mine->pid.store(0);
  Changed(state_);
  return !stop.load();
}

void SharedClock::Advance(uint64_t ms) {
  // UTC moves first, so a sleeper released by the new tick already reads the new time.
  state_->utc.fetch_add(ms * 10000ULL);
  state_->tick.fetch_add(static_cast<uint32_t>(ms));
  Changed(state_);
}

void SharedClock::SetUtc(FileTime utc) {
  state_->utc.store(utc);
  Changed(state_);
}

void SharedClock::SetTickCount(uint32_t tick) {
  state_->tick.store(tick);
  Changed(state_);
}

int SharedClock::Sleepers() {
  int n = 0;
  for (auto& slot : state_->slots) {
    if (Alive(slot.pid.load())) ++n;
  }
  return n;
}

bool SharedClock::NextWake(uint32_t* tick) {
  const uint32_t now = state_->tick.load();
  bool found = false;
  uint32_t best_delta = 0;
  for (auto& slot : state_->slots) {
    if (!Alive(slot.pid.load())) continue;
    // Unsigned subtraction handles the wrap; a wake tick already passed comes out negative when
    // signed and counts as due now. With now at 5000, wakes at 4900 and 6000 give 0 and 1000, so
    // the result is 5000.
    const uint32_t delta = slot.wake.load() - now;
    const uint32_t clamped = static_cast<int32_t>(delta) < 0 ? 0 : delta;
    if (!found || clamped < best_delta) {
      best_delta = clamped;
      found = true;
    }
  }
  if (found) *tick = now + best_delta;
  return found;
}

bool SharedClock::WaitForChange(int real_ms) {
  const uint32_t seen = state_->generation.load();
  FutexWait(&state_->generation, seen, real_ms);
  return state_->generation.load() != seen;
}

}  // namespace talvo::platform
