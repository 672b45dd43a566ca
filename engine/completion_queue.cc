/*
 * Completions pass through a first-in, first-out queue under one mutex; each successful wait or
 * take removes exactly one result, so two completions need two takes.
 */
#include "engine/completion_queue.h"

#include <chrono>

namespace talvo {

void CompletionQueue::OnOperationCompleted(ErrorCode result) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back(result);
  }
  posted_.notify_all();
}

ErrorCode CompletionQueue::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate lets a completion posted before this call count, and sends a thread back to
  // sleep when another took the result first.
  posted_.wait(lock, [this] { return !results_.empty(); });
  const ErrorCode result = results_.front();
  results_.pop_front();
  return result;
}

bool CompletionQueue::TryTake(ErrorCode* result) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (results_.empty()) return false;
  *result = results_.front();
  results_.pop_front();
  return true;
}

bool CompletionQueue::WaitFor(uint32_t timeout_ms, ErrorCode* result) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!posted_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !results_.empty(); })) {
    return false;
  }
  *result = results_.front();
  results_.pop_front();
  return true;
}

}  // namespace talvo
