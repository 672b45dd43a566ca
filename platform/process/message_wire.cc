/*
 * Carries window messages and their replies over Unix stream sockets as little-endian frames.
 * ListenAt and ConnectTo make the two ends, both through SocketAddress, which copes with long
 * paths. WriteMessage pairs with ReadMessage and WriteReply with ReadReply; each pair shares its
 * offsets and flag bits, so a change to one side must be made to the other. Beneath them, WriteAll
 * and ReadAll turn partial transfers into whole frames or an error.
 */
#include "platform/process/message_wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/byte_order.h"
#include "platform/host_error.h"

namespace talvo::platform {
namespace {

// Both magics read as text on the wire because the lowest byte goes first: 0x54, 'T', leads.
constexpr uint32_t kMessageMagic = 0x314D5754;  // "TWM1"
constexpr uint32_t kReplyMagic = 0x31525754;    // "TWR1"
constexpr uint32_t kKindPosted = 1;
constexpr uint32_t kKindSent = 2;
constexpr uint32_t kKindBroadcast = 4;
constexpr ErrorCode kInvalidWindowHandle = 1400;

// The address of a socket; a path too long for sun_path is reached through the folder's
// descriptor (/proc/self/fd/N/NAME), so a deep device root still works.
class SocketAddress {
 public:
  explicit SocketAddress(const std::string& path) {
    std::memset(&addr_, 0, sizeof addr_);
    addr_.sun_family = AF_UNIX;
    std::string use = path;
    // A path as long as sun_path already counts as too long, since the terminating zero needs a
    // byte too.
    if (path.size() >= sizeof addr_.sun_path) {
      const size_t slash = path.rfind('/');
      const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
      dir_fd_ = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      // Without a slash, npos + 1 wraps to 0, so the whole path is taken as the name inside ".".
      if (dir_fd_ >= 0) use = "/proc/self/fd/" + std::to_string(dir_fd_) + "/" + path.substr(slash + 1);
    }
    // Still false when the folder could not be opened or the name alone is too long; callers must
    // check ok() before they use the address.
    ok_ = use.size() < sizeof addr_.sun_path;
    if (ok_) std::memcpy(addr_.sun_path, use.c_str(), use.size() + 1);
  }
  ~SocketAddress() {
    // The short path leads through this descriptor, so the object has to live until bind or
    // connect has returned.
    if (dir_fd_ >= 0) close(dir_fd_);
  }
  bool ok() const { return ok_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return sizeof addr_; }

 private:
  sockaddr_un addr_;
  int dir_fd_ = -1;
  bool ok_ = false;
};

ErrorCode WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; without it SIGPIPE would by default
    // end the whole program.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 2000) <= 0) return err::kTimeout;
      continue;
    }
    if (n <= 0) return n == 0 ? err::kBrokenPipe : ErrorFromErrno(errno);
    data += n;
    size -= static_cast<size_t>(n);
  }
  return err::kOk;
}

ErrorCode ReadAll(int fd, uint8_t* data, size_t size, int timeout_ms) {
  while (size > 0) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return err::kTimeout;
    if (ready < 0) return ErrorFromErrno(errno);
    const ssize_t n = recv(fd, data, size, 0);
    // Readiness is only a hint: if another look finds no bytes, the loop goes back to poll.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // The peer closed before the frame was complete, even if part of it has arrived.
    if (n == 0) return err::kBrokenPipe;
    if (n < 0) return ErrorFromErrno(errno);
    data += n;
    size -= static_cast<size_t>(n);
  }
  return err::kOk;
}

}  // namespace

std::string ProcessSocketPath(const std::string& proc_dir, uint32_t pid) {
  return proc_dir + "/" + std::to_string(pid) + ".sock";
}

ErrorCode ListenAt(const std::string& path, int* fd) {
  *fd = -1;
  SocketAddress address(path);
  if (!address.ok()) return err::kFilenameTooLong;
  // Non-blocking, because ProcessClient::Dispatch accepts until EAGAIN tells it that the queue is
  // empty.
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return ErrorFromErrno(errno);
  // bind fails with EADDRINUSE on a path that exists, even when nobody listens there.
  unlink(path.c_str());  // a socket left by an earlier process with this pid
  if (bind(s, address.get(), address.size()) != 0 || listen(s, 64) != 0) {
    // The error is taken before close, which may overwrite errno.
    const ErrorCode e = ErrorFromErrno(errno);
    close(s);
    return e;
  }
  chmod(path.c_str(), 0600);
  *fd = s;
  return err::kOk;
}

ErrorCode ConnectTo(const std::string& path, int* fd) {
  *fd = -1;
  SocketAddress address(path);
  if (!address.ok()) return err::kFilenameTooLong;
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return ErrorFromErrno(errno);
  if (connect(s, address.get(), address.size()) != 0) {
    const int e = errno;
    close(s);
    // ENOENT means there is no socket file, ECONNREFUSED a file whose listener is gone; either way
    // no process is there to own the window.
    return e == ENOENT || e == ECONNREFUSED ? kInvalidWindowHandle : ErrorFromErrno(e);
  }
  // Checked before the descriptor is handed out, so no message bytes go to a process of another
  // user.
  if (!PeerIsSameUser(s)) {
    close(s);
    return err::kAccessDenied;
  }
  *fd = s;
  return err::kOk;
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  // The kernel supplies these credentials, not the peer's frame; if they cannot be had, the peer
  // counts as a different user.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
  return cred.uid == geteuid();
}

ErrorCode WriteMessage(int fd, const WindowMessage& m) {
  // The same limit as in ReadMessage, applied before the first byte goes out, so a frame is not
  // begun that the reader would refuse.
  if (m.data.size() > kMaxCopyDataBytes) return err::kInvalidParameter;
  uint8_t header[kMessageHeaderSize];
  // Exactly one of sent and posted is set, with broadcast added on top: a sent broadcast is 2 | 4
  // = 6.
  const uint32_t kind = (m.sent ? kKindSent : kKindPosted) | (m.broadcast ? kKindBroadcast : 0);
  PutLe32(header, kMessageMagic);
  PutLe32(header + 4, kind);
  PutLe32(header + 8, m.hwnd);
  PutLe32(header + 12, m.message);
  PutLe64(header + 16, m.wparam);
  PutLe64(header + 24, static_cast<uint64_t>(m.lparam));
  PutLe32(header + 32, m.sender_pid);
  PutLe32(header + 36, static_cast<uint32_t>(m.data.size()));
  if (ErrorCode e = WriteAll(fd, header, sizeof header)) return e;
  return m.data.empty() ? err::kOk : WriteAll(fd, m.data.data(), m.data.size());
}

ErrorCode ReadMessage(int fd, int timeout_ms, WindowMessage* m) {
  uint8_t header[kMessageHeaderSize];
  if (ErrorCode e = ReadAll(fd, header, sizeof header, timeout_ms)) return e;
  const uint32_t kind = GetLe32(header + 4);
  const uint32_t size = GetLe32(header + 36);
  // The comparison of the two bits refuses both and neither: kinds 3 and 4 fail, 5 (posted
  // broadcast) passes. The size is checked here because the buffer below is allocated from it.
  if (GetLe32(header) != kMessageMagic || (kind & ~(kKindSent | kKindPosted | kKindBroadcast)) != 0 ||
      ((kind & kKindSent) != 0) == ((kind & kKindPosted) != 0) || size > kMaxCopyDataBytes) {
    return err::kInvalidData;
  }
  m->sent = (kind & kKindSent) != 0;
  m->broadcast = (kind & kKindBroadcast) != 0;
  m->hwnd = GetLe32(header + 8);
  m->message = GetLe32(header + 12);
  m->wparam = GetLe64(header + 16);
  m->lparam = static_cast<int64_t>(GetLe64(header + 24));
  m->sender_pid = GetLe32(header + 32);
  m->data.assign(size, 0);
  // The header fields are already stored by now, so on an error here the message is only partly
  // filled and must not be used.
  return size == 0 ? err::kOk : ReadAll(fd, m->data.data(), size, timeout_ms);
}

ErrorCode WriteReply(int fd, const MessageReply& r) {
  // Zeroed because only 16 of the 24 bytes are set below; the rest goes out as zeros, and
  // ReadReply does not look at it.
  uint8_t bytes[kMessageReplySize] = {};
  PutLe32(bytes, kReplyMagic);
  // A handled message whose window is gone while the program quits gives 1 | 4 = 5.
  PutLe32(bytes + 4, (r.handled ? 1u : 0u) | (r.window_exists ? 2u : 0u) | (r.quitting ? 4u : 0u));
  PutLe64(bytes + 8, static_cast<uint64_t>(r.result));
  return WriteAll(fd, bytes, sizeof bytes);
}

ErrorCode ReadReply(int fd, int timeout_ms, MessageReply* r) {
  uint8_t bytes[kMessageReplySize];
  if (ErrorCode e = ReadAll(fd, bytes, sizeof bytes, timeout_ms)) return e;
  const uint32_t flags = GetLe32(bytes + 4);
  // Bits above the three known flags make the reply invalid, so a new flag needs a change here as
  // well as in WriteReply.
  if (GetLe32(bytes) != kReplyMagic || (flags & ~7u) != 0) return err::kInvalidData;
  r->handled = (flags & 1) != 0;
  r->window_exists = (flags & 2) != 0;
  r->quitting = (flags & 4) != 0;
  r->result = static_cast<int64_t>(GetLe64(bytes + 8));
  return err::kOk;
}

}  // namespace talvo::platform
