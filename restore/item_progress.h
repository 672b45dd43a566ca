#pragma once
// The progress of one item of an operation that counts bytes: it passes the bytes that the
// item's work reports on to the operation's progress, never more than the item's size, and
// Finish counts the rest of that size whatever the outcome, so that the whole always adds
// up to the sum of the items' sizes.
//
// Threading: the operation's worker thread; the stop code comes from the inner progress.

#include <algorithm>
#include <cstdint>

#include "core/operation_progress.h"

namespace talvo {

class ItemProgress final : public OperationProgress {
 public:
  // `inner` may be null.
  ItemProgress(OperationProgress* inner, uint64_t size) : inner_(inner), size_(size) {}
  ErrorCode StopCode() override { return StopCodeOf(inner_); }
  void Advance(uint64_t bytes) override {
    bytes = std::min(bytes, size_ - done_);
    done_ += bytes;
    AdvanceProgress(inner_, bytes);
  }
  void SetText(std::u16string_view text) override {
    if (inner_ != nullptr) inner_->SetText(text);
  }
  void Finish() { Advance(size_ - done_); }

 private:
  OperationProgress* inner_;
  uint64_t size_;
  uint64_t done_ = 0;
};

}  // namespace talvo
