/*
 * Starts workers that wait on a condition variable until Resume or the destructor wakes them, and
 * counts the processors that this process may use.
 */
#include "platform/thread/thread.h"

#include <sched.h>

#include <cstdlib>

namespace talvo::platform {

unsigned AvailableProcessors() {
  unsigned count = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask can hold fewer processors than the machine has; the next two steps are
  // fallbacks for when it gives none.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
  if (count == 0) count = std::thread::hardware_concurrency();
  if (count == 0) count = 1;
  if (const char* limit = std::getenv("TALVO_CPUS")) {
    char* end = nullptr;
    const unsigned long wanted = std::strtoul(limit, &end, 10);
    // With 8 processors, "4" gives 4, while "16", "0" and "4x" leave 8.
    if (end != limit && *end == '\0' && wanted >= 1 && wanted < count) count = static_cast<unsigned>(wanted);
  }
  return count;
}

ErrorCode WorkerThread::Create(std::function<void()> body, std::unique_ptr<WorkerThread>* out) {
  std::unique_ptr<WorkerThread> t(new WorkerThread());
  t->body_ = std::move(body);
  // The thread can keep this pointer: moving the unique_ptr to the caller doesn't move the object.
  WorkerThread* self = t.get();
  try {
    t->thread_ = std::thread([self] {
      {
        std::unique_lock<std::mutex> lock(self->mutex_);
        self->resumed_cv_.wait(lock, [self] { return self->resumed_ || self->cancel_; });
        // A worker resumed before its destruction still runs body_, even when cancel_ is set by
        // then.
        if (self->cancel_ && !self->resumed_) {
          self->finished_ = true;
          return;
        }
      }
      self->body_();
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->finished_ = true;
    });
  } catch (const std::system_error&) {
    return err::kNotEnoughMemory;
  }
  *out = std::move(t);
  return err::kOk;
}

WorkerThread::~WorkerThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancel_ = true;
  }
  resumed_cv_.notify_all();
  Join();
}

void WorkerThread::Resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    resumed_ = true;
  }
  resumed_cv_.notify_all();
}

void WorkerThread::Join() {
  // A thread joining itself would wait forever. Joining a worker that was not resumed blocks until
  // Resume is called.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool WorkerThread::finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

}  // namespace talvo::platform
