#include "platform/thread/thread.h"

namespace talvo::platform {

ErrorCode WorkerThread::Create(std::function<void()> body, std::unique_ptr<WorkerThread>* out) {
  std::unique_ptr<WorkerThread> t(new WorkerThread());
  t->body_ = std::move(body);
  WorkerThread* self = t.get();
  try {
    t->thread_ = std::thread([self] {
      {
        std::unique_lock<std::mutex> lock(self->mutex_);
        self->resumed_cv_.wait(lock, [self] { return self->resumed_ || self->cancel_; });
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
  return 0;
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
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool WorkerThread::finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

}  // namespace talvo::platform
