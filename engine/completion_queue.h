#pragma once
// A listener that queues completions for a thread that waits for them: the starter of an
// operation attaches it, goes on with its own work (or waits), and takes the result.
//
// Threading: any thread may complete; any thread may wait. Guarded by its own mutex.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "engine/operation_listener.h"

namespace talvo {

class CompletionQueue final : public OperationListener {
 public:
  void OnOperationCompleted(ErrorCode result) override;

  // Blocks until a completion is queued and takes it.
  [[nodiscard]] ErrorCode Wait();
  // Takes a queued completion without blocking; false when there is none.
  bool TryTake(ErrorCode* result);
  // Like Wait, but gives up after `timeout_ms` real milliseconds (false).
  bool WaitFor(uint32_t timeout_ms, ErrorCode* result);

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<ErrorCode> results_;  // guarded by mutex_
};

}  // namespace talvo
