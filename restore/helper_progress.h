#pragma once
// The progress that work on a helper thread reports to: it passes on only the cancel
// request of the operation's display (one atomic word, safe to read from any thread) and
// counts the bytes into a counter of its own (when given), since the display belongs to
// the worker, which shows the bytes when it waits for or takes the work's result.
//
// Threading: any thread.

#include <atomic>
#include <cstdint>

#include "engine/progress_display.h"

namespace talvo {

class HelperProgress final : public OperationProgress {
 public:
  // `display` may be null (nobody cancels), `bytes` too (the bytes are dropped).
  explicit HelperProgress(const ProgressDisplay* display, std::atomic<uint64_t>* bytes = nullptr)
      : display_(display), bytes_(bytes) {}
  [[nodiscard]] ErrorCode StopCode() override { return display_ != nullptr ? display_->CancelRequest() : err::kOk; }
  void Advance(uint64_t bytes) override {
    if (bytes_ != nullptr) bytes_->fetch_add(bytes, std::memory_order_relaxed);
  }

 private:
  const ProgressDisplay* display_;
  std::atomic<uint64_t>* bytes_;
};

}  // namespace talvo
