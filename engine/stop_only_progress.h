#pragma once
// A progress that passes the stop code on and keeps the bytes to itself, for work whose
// progress the caller counts in its own units.
//
// Threading: as the progress it wraps.

#include "core/operation_progress.h"

namespace talvo {

class StopOnlyProgress final : public OperationProgress {
 public:
  explicit StopOnlyProgress(OperationProgress* inner) : inner_(inner) {}
  [[nodiscard]] ErrorCode StopCode() override { return StopCodeOf(inner_); }
  void Advance(uint64_t) override {}

 private:
  OperationProgress* inner_;
};

}  // namespace talvo
