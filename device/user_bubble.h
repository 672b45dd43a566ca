#pragma once
// The bubble through which a run without a user tells of a problem: the scheduled run's
// user notification (its title, the time and the text, shown shortly after posting).
// The schedule's notification layer implements it; tests record what is posted.
//
// Threading: as the implementation says; callers post from their own thread.

#include <string_view>

namespace talvo {

class UserBubble {
 public:
  virtual ~UserBubble() = default;
  // `text` as the caller words it ("Talvo Backup: No power").
  virtual void Post(std::u16string_view text) = 0;
};

}  // namespace talvo
