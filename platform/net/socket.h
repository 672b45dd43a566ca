#pragma once
// TCP sockets over IPv4, as the device's socket layer offers them: connect with a bounded
// wait, listen and accept, send and receive. Failures are the device's socket error codes
// (10000-11999, DNS 11001-11004), translated from errno in one place (SocketErrorFromErrno).
//
// Every socket is non-blocking underneath. A wait for readiness polls the socket without
// blocking and then sleeps a short slice on the device clock, so the time that bounds it
// is device time: a test with a manual clock sees a time-out at once instead of waiting.
//
// Ownership: a Socket owns its descriptor and closes it when destroyed. Threading: one
// thread at a time per Socket.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error_code.h"

namespace talvo::platform {

class Clock;

// The socket error codes of the device.
namespace sock {
inline constexpr ErrorCode kInterrupted = 10004;
inline constexpr ErrorCode kBadHandle = 10009;
inline constexpr ErrorCode kAccessDenied = 10013;
inline constexpr ErrorCode kFault = 10014;
inline constexpr ErrorCode kInvalidArgument = 10022;
inline constexpr ErrorCode kTooManySockets = 10024;
inline constexpr ErrorCode kWouldBlock = 10035;
inline constexpr ErrorCode kInProgress = 10036;
inline constexpr ErrorCode kAlready = 10037;
inline constexpr ErrorCode kNotSocket = 10038;
inline constexpr ErrorCode kMessageSize = 10040;
inline constexpr ErrorCode kNoProtocolOption = 10042;
inline constexpr ErrorCode kNotSupported = 10045;
inline constexpr ErrorCode kAddressFamily = 10047;
inline constexpr ErrorCode kAddressInUse = 10048;
inline constexpr ErrorCode kAddressNotAvailable = 10049;
inline constexpr ErrorCode kNetworkDown = 10050;
inline constexpr ErrorCode kNetworkUnreachable = 10051;
inline constexpr ErrorCode kNetworkReset = 10052;
inline constexpr ErrorCode kConnectionAborted = 10053;
inline constexpr ErrorCode kConnectionReset = 10054;
inline constexpr ErrorCode kNoBuffers = 10055;
inline constexpr ErrorCode kIsConnected = 10056;
inline constexpr ErrorCode kNotConnected = 10057;
inline constexpr ErrorCode kShutdown = 10058;
inline constexpr ErrorCode kTimedOut = 10060;
inline constexpr ErrorCode kConnectionRefused = 10061;
inline constexpr ErrorCode kHostDown = 10064;
inline constexpr ErrorCode kHostUnreachable = 10065;
inline constexpr ErrorCode kHostNotFound = 11001;
inline constexpr ErrorCode kTryAgain = 11002;
inline constexpr ErrorCode kNoRecovery = 11003;
inline constexpr ErrorCode kNoData = 11004;
}  // namespace sock

// The one place where errno of a failed socket call becomes a socket error code.
[[nodiscard]] ErrorCode SocketErrorFromErrno(int error_number);

// An IPv4 address in host byte order: 127.0.0.1 is 0x7F000001.
using Ipv4 = uint32_t;

// "a.b.c.d" with four decimal numbers of at most 255 each; false for anything else.
bool ParseDottedIpv4(std::string_view text, Ipv4* address);
std::string FormatIpv4(Ipv4 address);

// A dotted address is taken as it is; any other name is looked up (IPv4 only). Errors:
// 11001 unknown host, 11002 try again, 11003 failure, 11004 no address.
[[nodiscard]] ErrorCode ResolveHostIpv4(const std::string& host, Ipv4* address);

// Waits for a descriptor to become readable (or writable) for at most `timeout_ms` of
// device time. Returns true when it is ready (or has an error or hang-up to report).
bool WaitForDescriptor(int fd, bool for_write, Clock& clock, uint32_t timeout_ms);

class Socket {
 public:
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Creates a TCP socket bound to any local address and connects it to address:port,
  // waiting at most `timeout_ms` for the connection: 10060 when nothing answers in time,
  // 10061 when refused, other socket codes as they come.
  [[nodiscard]] static ErrorCode Connect(Ipv4 address, uint16_t port, Clock& clock, uint32_t timeout_ms,
                           std::unique_ptr<Socket>* out);
  // A listening socket on `address` (0 for any) and `port` (0 lets the system choose).
  [[nodiscard]] static ErrorCode Listen(Ipv4 address, uint16_t port, int backlog,
                          std::unique_ptr<Socket>* out);

  // Accepts one connection on a listening socket, waiting at most `timeout_ms`: 10060
  // when nobody connects in time.
  [[nodiscard]] ErrorCode Accept(Clock& clock, uint32_t timeout_ms, std::unique_ptr<Socket>* out);

  // Sends at most `size` bytes once the socket can take some, waiting at most
  // `timeout_ms` for room (1460 when there is none in time); *sent says how many went.
  [[nodiscard]] ErrorCode Send(const void* data, size_t size, size_t* sent, Clock& clock,
                 uint32_t timeout_ms);
  // Receives up to `size` bytes, waiting at most `timeout_ms` for any (1460 when none
  // came in time). *received 0 with success means the peer closed the connection.
  [[nodiscard]] ErrorCode Receive(void* buffer, size_t size, size_t* received, Clock& clock,
                    uint32_t timeout_ms);

  // Shuts both directions down.
  [[nodiscard]] ErrorCode Shutdown();
  // Sets lingering on close to `seconds`.
  [[nodiscard]] ErrorCode SetLinger(uint16_t seconds);
  [[nodiscard]] ErrorCode LocalAddress(Ipv4* address, uint16_t* port) const;
  [[nodiscard]] ErrorCode PeerAddress(Ipv4* address, uint16_t* port) const;

  // The descriptor, for the TLS layer of the platform only.
  int descriptor() const { return fd_; }

 private:
  explicit Socket(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace talvo::platform
