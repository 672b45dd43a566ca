#pragma once
// The host's desktop session, for what the device shows or plays to the person at the
// computer as well: bubbles through the desktop's notification tool, sounds through its
// sound player. What the device does is recorded in the device either way; the desktop
// only mirrors it where there is one.
//
// Threading: any thread.

#include <string>
#include <vector>

namespace talvo::platform {

// Whether the host has a desktop session (an X11 or Wayland display).
bool HasDesktopSession();

// Starts the host tool argv[0] (found on the path) with its arguments, each one an
// argument of its own (never a command line), on the desktop session. Without `wait`
// it runs on its own and is reaped by a later call; with `wait` the call returns when
// it has ended. False when there is no desktop session or the tool cannot be started.
bool StartDesktopTool(const std::vector<std::string>& argv, bool wait);

}  // namespace talvo::platform
