#pragma once
// The launcher's work: keep the device awake, wait up to 120 one-second tries for the
// program file (a storage card may still be mounting), start it with its one argument,
// and leave a bubble when that fails.
//
// Threading: the launcher's one thread; the waits are on the device clock.

#include <cstdint>
#include <string>
#include <vector>

namespace talvo::platform {
class Device;
}

namespace talvo::launcher {

class BubbleSink;

inline constexpr int kFileTries = 120;

// `args` as SplitCommandLine gives them: the module path, the program, its argument;
// further tokens are ignored, fewer end it at once. Returns 0, always.
int LauncherMain(platform::Device& device, const std::vector<std::u16string>& args, BubbleSink& bubbles);

}  // namespace talvo::launcher
