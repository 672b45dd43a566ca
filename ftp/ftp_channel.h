#pragma once
// One connection of an FTP session (control or data): a socket that may have switched to
// TLS. Single sends and receives move at most kFtpMaxIo bytes and wait at most the
// session's time-out, measured on the device clock.
//
// Ownership: owns its socket and TLS state. Threading: one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error_code.h"
#include "ftp/ftp_reply_reader.h"
#include "platform/net/socket.h"
#include "platform/net/tls_channel.h"

namespace talvo {

inline constexpr size_t kFtpMaxIo = 32000;

class FtpChannel final : public FtpByteSource {
 public:
  FtpChannel(std::unique_ptr<platform::Socket> socket, platform::Clock& clock,
             uint32_t timeout_ms)
      : socket_(std::move(socket)), clock_(clock), timeout_ms_(timeout_ms) {}
  ~FtpChannel() override;

  // Switches to TLS (client handshake); with `resume_from`, resumes its session.
  ErrorCode StartTls(const platform::TlsSettings& settings, const FtpChannel* resume_from,
                     std::string* failure_text);
  bool secure() const { return tls_ != nullptr; }

  ErrorCode Receive(void* buffer, size_t size, size_t* received) override;
  // Sends everything, in pieces of at most kFtpMaxIo bytes.
  ErrorCode SendAll(const void* data, size_t size);
  // Ends TLS with a close alert (when secure), then shuts both directions down.
  ErrorCode Shutdown();

  platform::Socket& socket() { return *socket_; }
  void set_timeout_ms(uint32_t timeout_ms) { timeout_ms_ = timeout_ms; }

 private:
  std::unique_ptr<platform::Socket> socket_;
  std::unique_ptr<platform::TlsChannel> tls_;  // destroyed before socket_
  platform::Clock& clock_;
  uint32_t timeout_ms_;
};

}  // namespace talvo
