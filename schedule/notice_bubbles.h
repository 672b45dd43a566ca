#pragma once
// The notices of runs without a user as timed bubbles of the device's notification
// service: titled "Talvo Backup", without sound, shown ten seconds after they are posted.
// The registrations are not checked: a notice that cannot be posted has nobody to go to.
//
// Threading: any thread.

#include <cstdint>
#include <string_view>

#include "device/user_bubble.h"

namespace talvo {

// How long after posting a notice shows (10 s, in 100-ns units).
inline constexpr uint64_t kNoticeDelay = 100000000ULL;

// Registers a bubble with `text` at local now + `delay`.
void PostTimedBubble(std::u16string_view text, uint64_t delay = kNoticeDelay);

// The device checks' bubble (a low battery): a notice about no particular project.
class NoticeBubble final : public UserBubble {
 public:
  void Post(std::u16string_view text) override;
};

// Makes NotifyUser (engine/user_notice.h) post its notices as bubbles.
void InstallNoticeBubbles();

}  // namespace talvo
