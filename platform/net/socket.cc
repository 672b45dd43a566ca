/*
 * Carries TCP traffic over non-blocking IPv4 sockets while the waiting calls look blocking with a
 * time limit. Accept, Send and Receive try the system call first; when it would block,
 * WaitForDescriptor polls and sleeps on the device clock, and the call is tried again with what is
 * left of the time. Connect is not repeated: its outcome is read from the socket once the wait
 * ends. Addresses are kept in host byte order and swapped where they enter or leave a sockaddr_in.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock/clock.h"

namespace talvo::platform {
namespace {

// A wait sleeps in slices of device time: short ones first, so that a quick answer is
// seen at once, longer ones once the wait has gone on for a while.
constexpr uint32_t kShortSliceMs = 1;
constexpr uint32_t kLongSliceMs = 5;
constexpr uint32_t kShortSlicesUntilMs = 50;

int NewTcpSocket() {
  return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

sockaddr_in MakeAddress(Ipv4 address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

// SO_ERROR holds the outcome of a connect that finished in the background. Reading it clears it,
// so it can be asked for only once.
ErrorCode PendingSocketError(int fd) {
  int value = 0;
  socklen_t len = sizeof(value);
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &value, &len) != 0) return SocketErrorFromErrno(errno);
  return value == 0 ? 0 : SocketErrorFromErrno(value);
}

}  // namespace

// Unlike ErrorFromErrno, 0 counts as success here. An errno without a case of its own becomes
// network down.
ErrorCode SocketErrorFromErrno(int e) {
  switch (e) {
    case 0: return err::kOk;
    case EINTR: return sock::kInterrupted;
    case EBADF: return sock::kBadHandle;
    case EACCES:
    case EPERM: return sock::kAccessDenied;
    case EFAULT: return sock::kFault;
    case EINVAL: return sock::kInvalidArgument;
    case EMFILE:
    case ENFILE: return sock::kTooManySockets;
#if EAGAIN != EWOULDBLOCK
    // Where both names have one value, a second case label for it would not compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN: return sock::kWouldBlock;
    case EINPROGRESS: return sock::kInProgress;
    case EALREADY: return sock::kAlready;
    case ENOTSOCK: return sock::kNotSocket;
    case EMSGSIZE: return sock::kMessageSize;
    case ENOPROTOOPT: return sock::kNoProtocolOption;
    case EOPNOTSUPP: return sock::kNotSupported;
    case EAFNOSUPPORT: return sock::kAddressFamily;
    case EADDRINUSE: return sock::kAddressInUse;
    case EADDRNOTAVAIL: return sock::kAddressNotAvailable;
    case ENETDOWN: return sock::kNetworkDown;
    case ENETUNREACH: return sock::kNetworkUnreachable;
    case ENETRESET: return sock::kNetworkReset;
    case ECONNABORTED: return sock::kConnectionAborted;
    case ECONNRESET:
    case EPIPE: return sock::kConnectionReset;
    case ENOBUFS:
    case ENOMEM: return sock::kNoBuffers;
    case EISCONN: return sock::kIsConnected;
    case ENOTCONN: return sock::kNotConnected;
    case ESHUTDOWN: return sock::kShutdown;
    case ETIMEDOUT: return sock::kTimedOut;
    case ECONNREFUSED: return sock::kConnectionRefused;
    case EHOSTDOWN: return sock::kHostDown;
    case EHOSTUNREACH: return sock::kHostUnreachable;
    default: return sock::kNetworkDown;
  }
}

bool ParseDottedIpv4(std::string_view text, Ipv4* address) {
  Ipv4 value = 0;
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    uint32_t number = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      number = number * 10 + static_cast<uint32_t>(text[i] - '0');
      if (++digits > 3 || number > 255) return false;
      ++i;
    }
    value = (value << 8) | number;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  *address = value;
  return true;
}

std::string FormatIpv4(Ipv4 a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
         std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

ErrorCode ResolveHostIpv4(const std::string& host, Ipv4* address) {
  if (ParseDottedIpv4(host, address)) return err::kOk;
  // c_str() would end at an embedded NUL, so "a\0b" would look up "a" instead of failing.
  if (host.empty() || host.find('\0') != std::string::npos) return sock::kHostNotFound;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // This lookup blocks on the host's resolver and is not bounded by the device clock.
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (rc != 0) {
    switch (rc) {
      case EAI_NONAME: return sock::kHostNotFound;
      case EAI_AGAIN: return sock::kTryAgain;
#ifdef EAI_NODATA
      case EAI_NODATA: return sock::kNoData;
#endif
      case EAI_ADDRFAMILY: return sock::kNoData;
      default: return sock::kNoRecovery;
    }
  }
  ErrorCode result = sock::kNoData;
  for (addrinfo* p = list; p != nullptr; p = p->ai_next) {
    // The first IPv4 entry wins.
    if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
      *address = ntohl(reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
      result = 0;
      break;
    }
  }
  freeaddrinfo(list);
  return result;
}

// A timeout of 0 still polls once, so a descriptor that is already ready is seen.
bool WaitForDescriptor(int fd, bool for_write, Clock& clock, uint32_t timeout_ms) {
  const uint32_t start = clock.TickCount();
  for (;;) {
    pollfd p{};
    p.fd = fd;
    p.events = for_write ? POLLOUT : POLLIN;
    const int rc = ::poll(&p, 1, 0);
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return true;  // the call that follows reports the error
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFE to 3 is 5 ms.
    const uint32_t waited = clock.TickCount() - start;
    if (waited >= timeout_ms) return false;
    uint32_t slice = waited < kShortSlicesUntilMs ? kShortSliceMs : kLongSliceMs;
    // Cuts the last sleep to the time left: with timeout_ms 52 and 50 waited, the slice drops from
    // 5 to 2.
    if (slice > timeout_ms - waited) slice = timeout_ms - waited;
    clock.Sleep(slice);
  }
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

ErrorCode Socket::Connect(Ipv4 address, uint16_t port, Clock& clock, uint32_t timeout_ms,
                          std::unique_ptr<Socket>* out) {
  const int fd = NewTcpSocket();
  if (fd < 0) return SocketErrorFromErrno(errno);
  // From here the Socket owns fd, so each early return closes it.
  std::unique_ptr<Socket> s(new Socket(fd));
  const sockaddr_in local = MakeAddress(0, 0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    return SocketErrorFromErrno(errno);
  }
  const sockaddr_in remote = MakeAddress(address, port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0) {
    const int e = errno;
    if (e == EISCONN) {
      // Already connected counts as success.
    } else if (e != EINPROGRESS && e != EINTR) {
      return SocketErrorFromErrno(e);
    } else {
      // The attempt goes on in the background after EINPROGRESS and also after EINTR, so connect
      // is not called again. The socket turns writable when the attempt ends.
      if (!WaitForDescriptor(fd, true, clock, timeout_ms)) return sock::kTimedOut;
      // Writable means finished, not connected: a refused attempt arrives here too and yields
      // 10061 from ECONNREFUSED.
      const ErrorCode pending = PendingSocketError(fd);
      if (pending != 0) return pending;
    }
  }
  const int one = 1;
  // Turns off Nagle's delay for small writes. The result is ignored, as the connection works
  // without it.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  *out = std::move(s);
  return err::kOk;
}

// With port 0, LocalAddress tells which port the system chose.
ErrorCode Socket::Listen(Ipv4 address, uint16_t port, int backlog,
                         std::unique_ptr<Socket>* out) {
  const int fd = NewTcpSocket();
  if (fd < 0) return SocketErrorFromErrno(errno);
  std::unique_ptr<Socket> s(new Socket(fd));
  const sockaddr_in local = MakeAddress(address, port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
      ::listen(fd, backlog) != 0) {
    return SocketErrorFromErrno(errno);
  }
  *out = std::move(s);
  return err::kOk;
}

ErrorCode Socket::Accept(Clock& clock, uint32_t timeout_ms, std::unique_ptr<Socket>* out) {
  const uint32_t start = clock.TickCount();
  for (;;) {
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags
    // are given again.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      *out = std::unique_ptr<Socket>(new Socket(fd));
      return err::kOk;
    }
    const int e = errno;
    // ECONNABORTED means a queued client left before it was accepted; the next one may still be
    // there.
    if (e == EINTR || e == ECONNABORTED) continue;
    if (e != EAGAIN && e != EWOULDBLOCK) return SocketErrorFromErrno(e);
    const uint32_t waited = clock.TickCount() - start;
    // Readiness may be gone by the time accept runs, so the loop tries again with the time left
    // since start, not with a fresh timeout_ms.
    if (waited >= timeout_ms || !WaitForDescriptor(fd_, false, clock, timeout_ms - waited)) {
      return sock::kTimedOut;
    }
  }
}

ErrorCode Socket::Send(const void* data, size_t size, size_t* sent, Clock& clock,
                       uint32_t timeout_ms) {
  *sent = 0;
  if (size == 0) return err::kOk;
  const uint32_t start = clock.TickCount();
  for (;;) {
    // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE; with it the call fails with EPIPE,
    // which becomes kConnectionReset. A short count is success, so the caller sends the rest.
    const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n >= 0) {
      *sent = static_cast<size_t>(n);
      return err::kOk;
    }
    const int e = errno;
    if (e == EINTR) continue;
    if (e != EAGAIN && e != EWOULDBLOCK) return SocketErrorFromErrno(e);
    const uint32_t waited = clock.TickCount() - start;
    if (waited >= timeout_ms || !WaitForDescriptor(fd_, true, clock, timeout_ms - waited)) {
      return err::kTimeout;
    }
  }
}

ErrorCode Socket::Receive(void* buffer, size_t size, size_t* received, Clock& clock,
                          uint32_t timeout_ms) {
  *received = 0;
  // A size of 0 also gives success with *received 0, so callers must not take that for a close.
  if (size == 0) return err::kOk;
  const uint32_t start = clock.TickCount();
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n >= 0) {
      *received = static_cast<size_t>(n);
      return err::kOk;
    }
    const int e = errno;
    if (e == EINTR) continue;
    if (e != EAGAIN && e != EWOULDBLOCK) return SocketErrorFromErrno(e);
    const uint32_t waited = clock.TickCount() - start;
    if (waited >= timeout_ms || !WaitForDescriptor(fd_, false, clock, timeout_ms - waited)) {
      return err::kTimeout;
    }
  }
}

// The descriptor stays open until the destructor.
ErrorCode Socket::Shutdown() {
  if (::shutdown(fd_, SHUT_RDWR) != 0) return SocketErrorFromErrno(errno);
  return err::kOk;
}

// Takes effect when the descriptor is closed. With seconds 0, close drops unsent data and resets
// the connection.
ErrorCode Socket::SetLinger(uint16_t seconds) {
  linger l{};
  l.l_onoff = 1;
  l.l_linger = seconds;
  if (setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) != 0) {
    return SocketErrorFromErrno(errno);
  }
  return err::kOk;
}

namespace {

// query is getsockname or getpeername, which share a signature. Either output may be null when the
// caller does not need it.
ErrorCode AddressOf(int fd, int (*query)(int, sockaddr*, socklen_t*), Ipv4* address, uint16_t* port) {
  sockaddr_in sa{};
  socklen_t len = sizeof(sa);
  if (query(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return SocketErrorFromErrno(errno);
  if (address) *address = ntohl(sa.sin_addr.s_addr);
  if (port) *port = ntohs(sa.sin_port);
  return err::kOk;
}

}  // namespace

ErrorCode Socket::LocalAddress(Ipv4* address, uint16_t* port) const {
  return AddressOf(fd_, &getsockname, address, port);
}

ErrorCode Socket::PeerAddress(Ipv4* address, uint16_t* port) const {
  return AddressOf(fd_, &getpeername, address, port);
}

}  // namespace talvo::platform
