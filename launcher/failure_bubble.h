#pragma once
// How the launcher tells the user that it could not start the program: a one-shot
// notification that shows a dialog bubble titled "Talvo Backup" one second later. The
// device's notification service implements the sink; tests record what it gets.
//
// Threading: the launcher's one thread.

#include <string_view>

#include "base/filetime.h"

namespace talvo::platform {
class Device;
}

namespace talvo::launcher {

inline constexpr std::u16string_view kBubbleTitle = u"Talvo Backup";

class BubbleSink {
 public:
  virtual ~BubbleSink() = default;
  // Registers the bubble for `local_start`; the result is not checked.
  virtual void Register(FileTime local_start, std::u16string_view title, std::u16string_view text) = 0;
};

// The bubble with `text`, due one second from the device's local now.
void ShowFailureBubble(platform::Device& device, BubbleSink& sink, std::u16string_view text);

}  // namespace talvo::launcher
