#pragma once
// Helper threads that work through a numbered list of tasks ahead of one consumer which
// takes the results strictly in its own order. Helpers claim tasks in list order and stay
// at most `window` tasks ahead of the last one the consumer asked for, which bounds what
// waits in memory. A task no helper has reached when the consumer asks for it is handed
// to the consumer to do itself, and the helpers skip it.
//
// Ownership: the pool owns the helpers and the results not yet taken; `work` must stay
// valid (and safe to call from any thread) while the pool lives.
// Threading: one consumer thread calls Take and Stop; the destructor stops the helpers
// and joins them (each finishes the task it is on first).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "base/error_code.h"
#include "platform/thread/thread.h"

namespace talvo {

template <class Result>
class OrderedHelpers {
 public:
  // Does task `index` on helper number `helper` (0 to helpers - 1), so that the work can
  // keep buffers of its own per helper.
  using Work = std::function<Result(size_t index, unsigned helper)>;

  // Null when there is nothing to do, no helper is asked for, or no thread can be had.
  static std::unique_ptr<OrderedHelpers> Start(size_t count, unsigned helpers, size_t window, Work work) {
    if (count == 0 || helpers == 0) return nullptr;
    std::unique_ptr<OrderedHelpers> pool(new (std::nothrow) OrderedHelpers());
    if (!pool) return nullptr;
    pool->work_ = std::move(work);
    pool->states_.assign(count, State::kWaiting);
    pool->results_.resize(count);
    pool->window_ = window > 0 ? window : 1;
    OrderedHelpers* self = pool.get();
    for (unsigned i = 0; i < helpers; ++i) {
      std::unique_ptr<platform::WorkerThread> thread;
      if (platform::WorkerThread::Create([self, i] { self->HelperBody(i); }, &thread) != err::kOk) break;
      pool->helpers_.push_back(std::move(thread));
    }
    if (pool->helpers_.empty()) return nullptr;
    for (auto& thread : pool->helpers_) thread->Resume();
    return pool;
  }

  ~OrderedHelpers() {
    Stop();
    helpers_.clear();  // joins
  }
  OrderedHelpers(const OrderedHelpers&) = delete;
  OrderedHelpers& operator=(const OrderedHelpers&) = delete;

  // The result of task `index`, waiting for the helper on it (calling `waiting`, when
  // given, about ten times a second meanwhile). False when no helper had claimed the task
  // (it is now the caller's to do) or it was taken before.
  bool Take(size_t index, Result* out, const std::function<void()>& waiting = {}) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (index >= states_.size() || states_[index] == State::kTaken) return false;
    if (index > consumer_at_) {
      // The window moved on by this many tasks: wake as many idle helpers, not all of
      // them for every task.
      const size_t opened = index - consumer_at_;
      consumer_at_ = index;
      if (idle_ == 1 || (idle_ > 1 && opened == 1)) {
        work_ready_.notify_one();
      } else if (idle_ > 1) {
        work_ready_.notify_all();
      }
    }
    if (states_[index] == State::kWaiting) {
      states_[index] = State::kTaken;
      if (next_ <= index) next_ = index + 1;
      return false;
    }
    waiting_for_ = index;
    while (states_[index] != State::kDone) {
      if (!waiting) {
        task_done_.wait(lock);
        continue;
      }
      if (!task_done_.wait_for(lock, std::chrono::milliseconds(100), [&] { return states_[index] == State::kDone; })) {
        lock.unlock();
        waiting();
        lock.lock();
      }
    }
    waiting_for_ = kNobody;
    states_[index] = State::kTaken;
    *out = std::move(results_[index]);
    return true;
  }

  // Helpers start no further task.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
  }

 private:
  enum class State { kWaiting, kWorking, kDone, kTaken };
  static constexpr size_t kNobody = static_cast<size_t>(-1);

  OrderedHelpers() = default;

  void HelperBody(unsigned helper) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      work_ready_.wait(lock, [this] {
        return stopping_ || next_ >= states_.size() || next_ < consumer_at_ + window_;
      });
      --idle_;
      if (stopping_ || next_ >= states_.size()) {
        work_ready_.notify_all();  // the others end too
        return;
      }
      const size_t at = next_++;
      states_[at] = State::kWorking;
      lock.unlock();
      Result result = work_(at, helper);
      lock.lock();
      results_[at] = std::move(result);
      states_[at] = State::kDone;
      if (waiting_for_ == at) task_done_.notify_one();
    }
  }

  Work work_;
  size_t window_ = 1;
  std::vector<std::unique_ptr<platform::WorkerThread>> helpers_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // helpers wait for room in the window
  std::condition_variable task_done_;   // the consumer waits for its task
  std::vector<State> states_;    // guarded by mutex_
  std::vector<Result> results_;  // guarded by mutex_; a task's slot is filled once it is done
  size_t next_ = 0;              // guarded by mutex_: the first task no helper has claimed
  size_t consumer_at_ = 0;       // guarded by mutex_: the task asked for last
  size_t waiting_for_ = kNobody;  // guarded by mutex_: the task the consumer waits for
  unsigned idle_ = 0;            // guarded by mutex_: helpers waiting for room
  bool stopping_ = false;        // guarded by mutex_
};

}  // namespace talvo
