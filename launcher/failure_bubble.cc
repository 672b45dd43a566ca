/*
 * Turns a failure text into one sink registration, timed in 100-nanosecond ticks of local time.
 */
#include "launcher/failure_bubble.h"

#include "platform/device.h"

namespace talvo::launcher {

void ShowFailureBubble(platform::Device& device, BubbleSink& sink, std::u16string_view text) {
  sink.Register(device.clock().LocalNow() + 10000000ULL, kBubbleTitle, text);
}

}  // namespace talvo::launcher
