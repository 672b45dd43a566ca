#pragma once
// The progress that work on a helper thread reports to: it passes on only the cancel
// request of the operation's display (one atomic word, safe to read from any thread) and
// keeps the bytes to itself, since the display belongs to the worker, which counts each
// item's bytes when it takes the item's result.
//
// Threading: any thread.

#include "engine/progress_display.h"

namespace talvo {

class HelperProgress final : public OperationProgress {
 public:
  // `display` may be null (nobody cancels).
  explicit HelperProgress(const ProgressDisplay* display) : display_(display) {}
  [[nodiscard]] ErrorCode StopCode() override { return display_ != nullptr ? display_->CancelRequest() : err::kOk; }
  void Advance(uint64_t) override {}

 private:
  const ProgressDisplay* display_;
};

}  // namespace talvo
