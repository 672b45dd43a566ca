#pragma once
// TLS on an already connected socket (explicit TLS, as FTP's "AUTH TLS" asks for), with
// OpenSSL. The device always acts as the TLS client. The server's certificate chain is
// validated against the host's trust store plus an optional extra CA file (for a private
// server), and its name against the host name the user gave (DNS name or IP address).
// A channel can resume the session of another channel, which FTP servers require of
// data connections: they must continue the control connection's TLS session.
//
// Failures are socket codes (10054 when the peer closes during the handshake, 1460 when
// it does not answer in time) or the device's security codes below.
//
// Ownership: a TlsChannel does not own its Socket, which must outlive it. Threading: one
// thread at a time per channel; channels that share a session may live on different
// threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error_code.h"
#include "platform/net/socket.h"

namespace talvo::platform {

class Clock;

// The security codes of the device's TLS layer.
namespace tls {
inline constexpr ErrorCode kInternalError = 0x80090304;   // could not set TLS up
inline constexpr ErrorCode kWrongPrincipal = 0x80090322;  // certificate is for another name
inline constexpr ErrorCode kUntrustedRoot = 0x80090325;   // chain does not validate
inline constexpr ErrorCode kIllegalMessage = 0x80090326;  // protocol failure, handshake refused
inline constexpr ErrorCode kCertExpired = 0x80090328;     // outside its validity
}  // namespace tls

struct TlsSettings {
  // The name the certificate must carry: a DNS name or a dotted IPv4 address.
  std::string host;
  // An extra CA file (PEM) trusted besides the host's store; empty for none.
  std::string ca_file;
};

// Settings for `host` with the extra CA file of the current device's configuration
// ([tls] ca_file = /host/path.pem), when one is configured.
TlsSettings DeviceTlsSettings(const std::string& host);
// Sets or clears (empty path) that CA file in the current device's configuration.
[[nodiscard]] ErrorCode SetDeviceTlsCaFile(const std::string& host_path);
std::string DeviceTlsCaFile();

class TlsChannel {
 public:
  ~TlsChannel();
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  // Runs the client handshake on `socket`, waiting at most `timeout_ms` for each step of
  // the peer. With `resume_from`, offers that channel's session for resumption. On
  // failure *failure_text (when given) says what went wrong, for logs.
  [[nodiscard]] static ErrorCode Handshake(Socket& socket, const TlsSettings& settings,
                             const TlsChannel* resume_from, Clock& clock, uint32_t timeout_ms,
                             std::unique_ptr<TlsChannel>* out,
                             std::string* failure_text = nullptr);

  // As Socket::Send and Socket::Receive, through TLS. A receive of 0 bytes with success
  // means the peer closed the connection (with or without a TLS close alert).
  [[nodiscard]] ErrorCode Send(const void* data, size_t size, size_t* sent, Clock& clock,
                 uint32_t timeout_ms);
  [[nodiscard]] ErrorCode Receive(void* buffer, size_t size, size_t* received, Clock& clock,
                    uint32_t timeout_ms);
  // Sends the TLS close alert (without waiting for the peer's).
  [[nodiscard]] ErrorCode Close(Clock& clock, uint32_t timeout_ms);

  // Whether the handshake resumed the offered session.
  bool session_reused() const;
  // The negotiated protocol, e.g. "TLSv1.3".
  std::string protocol() const;

  // The TLS configuration that a channel and the channels resuming it share (opaque).
  struct Context;

 private:
  TlsChannel(std::shared_ptr<Context> context, void* ssl, Socket& socket)
      : context_(std::move(context)), ssl_(ssl), socket_(socket) {}

  std::shared_ptr<Context> context_;
  void* ssl_;  // SSL*
  Socket& socket_;
};

}  // namespace talvo::platform
