#pragma once
// What loading items needs of the running operation's progress display: whether to stop,
// and a place for the text of the current step ("Analyzing...Files"). The progress
// display of an operation implements it; a null pointer means nobody watches and nothing
// stops the loading.
//
// Threading: called on the thread that loads the items; StopCode may be set by another
// thread (the window's), so implementations read it atomically.

#include <string_view>

#include "base/error_code.h"

namespace talvo {

class LoadProgress {
 public:
  virtual ~LoadProgress() = default;
  // Non-zero once the operation must stop: 12000 when the user cancelled, 0x20000070 for
  // an incoming call. Loading ends with that code.
  virtual ErrorCode StopCode() = 0;
  // The text of the current step.
  virtual void SetText(std::u16string_view text) { (void)text; }
};

}  // namespace talvo
