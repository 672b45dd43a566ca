#pragma once
// The messages that reach the windows of the device's programs, with the device's values.
// A message names its window, carries two parameters and, for WM_COPYDATA, the bytes of
// the data record. Sent messages return a result to the sender; posted ones return the
// reply only to a sender that waits for it.

#include <cstdint>
#include <vector>

namespace talvo::platform {

inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmQuit = 0x0012;
inline constexpr uint32_t kWmWinIniChange = 0x001A;  // also WM_SETTINGCHANGE
inline constexpr uint32_t kWmCopyData = 0x004A;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmTimer = 0x0113;
inline constexpr uint32_t kWmUser = 0x0400;

// The window handle that addresses every top-level window.
inline constexpr uint32_t kHwndBroadcast = 0xFFFF;

// The largest WM_COPYDATA record the device carries.
inline constexpr uint32_t kMaxCopyDataBytes = 1u << 20;

struct WindowMessage {
  uint32_t hwnd = 0;          // the window it is for (the receiving window for broadcasts)
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;         // for WM_COPYDATA: the record's dwData
  std::vector<uint8_t> data;  // for WM_COPYDATA: the record's bytes (cbData, lpData)
  uint32_t sender_pid = 0;    // the device process that sent it, 0 for the device itself
  bool sent = false;          // the sender waits for the result (SendMessage)
  bool broadcast = false;     // it went to every top-level window
};

// What the receiving program answered.
struct MessageReply {
  int64_t result = 0;
  bool handled = false;        // the program's handler took it (not the default processing)
  bool window_exists = false;  // the window is still there after it
  bool quitting = false;       // the program's message loop ends
};

}  // namespace talvo::platform
