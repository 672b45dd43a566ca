#pragma once
// Threads of the program come from here, so that their start can be controlled like the
// device's: a worker is created suspended, handed what it needs, then resumed.

#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <thread>

#include "base/error_code.h"

namespace talvo::platform {

// The processors this process may run on (at least 1). TALVO_CPUS, when set to a number
// from 1, lowers it: the emulated device then has that many cores.
unsigned AvailableProcessors();

class WorkerThread {
 public:
  // Creates the thread suspended: `body` runs only after Resume.
  [[nodiscard]] static ErrorCode Create(std::function<void()> body, std::unique_ptr<WorkerThread>* out);
  ~WorkerThread();  // joins (after resuming a thread that never ran, which then skips body)

  void Resume();
  void Join();
  bool finished() const;

 private:
  WorkerThread() = default;
  mutable std::mutex mutex_;
  std::condition_variable resumed_cv_;
  bool resumed_ = false;   // guarded by mutex_
  bool cancel_ = false;    // guarded by mutex_
  bool finished_ = false;  // guarded by mutex_
  std::function<void()> body_;
  std::thread thread_;
};

}  // namespace talvo::platform
