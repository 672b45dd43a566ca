#pragma once
// What the work of a long operation needs of its progress display: whether it must stop,
// and a way to report the bytes it has done. The display the user watches implements it;
// code that may run without one takes a null pointer (nobody watches, nobody cancels).
//
// Threading: the operation's worker thread calls both methods while the user interface
// thread may request the stop, so implementations keep the stop code in an atomic or
// behind a lock of their own.

#include <cstdint>
#include <string_view>

#include "base/error_code.h"

namespace talvo {

class OperationProgress {
 public:
  virtual ~OperationProgress() = default;

  // 0 while the operation may go on; otherwise the code it ends with, which callers
  // return unchanged (12000 cancelled by the user, 0x20000070 an incoming call).
  virtual ErrorCode StopCode() = 0;
  // `bytes` more of the operation's work are done.
  virtual void Advance(uint64_t bytes) = 0;
  // The text of the current step.
  virtual void SetText(std::u16string_view text) { (void)text; }
};

// The same for a progress that may be absent.
inline ErrorCode StopCodeOf(OperationProgress* progress) {
  return progress ? progress->StopCode() : err::kOk;
}
inline void AdvanceProgress(OperationProgress* progress, uint64_t bytes) {
  if (progress && bytes > 0) progress->Advance(bytes);
}

}  // namespace talvo
