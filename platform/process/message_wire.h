#pragma once
// How a message travels to a device program: over the program's local socket in the
// device's run/proc/ folder (a folder only the device's owner may enter), one connection
// per message. The sender writes a fixed 40-byte header and the data; the program answers
// with a 24-byte reply and closes. Both sides check the other's credentials and refuse
// frames that do not have the expected form.
//
// Internal to the process service.

#include <cstdint>
#include <string>

#include "base/error_code.h"
#include "platform/process/window_message.h"

namespace talvo::platform {

inline constexpr size_t kMessageHeaderSize = 40;
inline constexpr size_t kMessageReplySize = 24;

// The socket of device process `pid` below `proc_dir`.
std::string ProcessSocketPath(const std::string& proc_dir, uint32_t pid);

// A listening socket at `path` (an old socket file there is replaced); non-blocking.
[[nodiscard]] ErrorCode ListenAt(const std::string& path, int* fd);
// A connection to the socket at `path`; 1400 (invalid window) when nobody listens.
[[nodiscard]] ErrorCode ConnectTo(const std::string& path, int* fd);
// True when the peer of a connected socket runs as this process's user.
bool PeerIsSameUser(int fd);

// Writes a whole message or reply; reads one, waiting at most `timeout_ms` of real time
// for its bytes (the frame is written at once by its sender).
[[nodiscard]] ErrorCode WriteMessage(int fd, const WindowMessage& message);
[[nodiscard]] ErrorCode ReadMessage(int fd, int timeout_ms, WindowMessage* message);
[[nodiscard]] ErrorCode WriteReply(int fd, const MessageReply& reply);
[[nodiscard]] ErrorCode ReadReply(int fd, int timeout_ms, MessageReply* reply);

}  // namespace talvo::platform
