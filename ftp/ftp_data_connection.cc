// The data connection of a session: passive (PASV) or active (PORT), optionally under
// TLS that resumes the control connection's session, and its orderly or aborted close.

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "ftp/ftp_session.h"
#include "platform/clock/clock.h"
#include "platform/net/tls_channel.h"

namespace talvo {
namespace {

// The address and port of a 227 reply: up to six numbers after the first "(" (or the
// first "=" when there is no parenthesis), separated by commas.
bool ParsePassiveReply(const std::string& text, platform::Ipv4* address, uint16_t* port) {
  size_t start = text.find('(');
  if (start == std::string::npos) start = text.find('=');
  if (start == std::string::npos) return false;
  ++start;
  uint32_t numbers[6] = {};
  int count = 0;
  size_t i = start;
  while (count < 6) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') break;
    uint32_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      if (value > 255) return false;
      ++i;
    }
    numbers[count++] = value;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size() || text[i] != ',') break;
    ++i;
  }
  if (count != 6) return false;
  *address = (numbers[0] << 24) | (numbers[1] << 16) | (numbers[2] << 8) | numbers[3];
  *port = static_cast<uint16_t>(numbers[4] * 256 + numbers[5]);
  return true;
}

bool TransferAccepted(int code) { return code == 125 || code == 150; }

}  // namespace

ErrorCode FtpSession::OpenData(std::string_view word, std::string_view argument) {
  if (data_open_) return err::kNotSupported;
  data_opened_at_ = clock_->TickCount();
  return passive_ ? OpenPassive(word, argument) : OpenActive(word, argument);
}

ErrorCode FtpSession::SecureData() {
  if (!protect_data_) return 0;
  std::string failure;
  const ErrorCode rc =
      data_->StartTls(platform::DeviceTlsSettings(host_), control_.get(), &failure);
  if (rc != 0) {
    LogError("DataTlsErr:\n", rc);
    if (!failure.empty()) log_.AddLine(failure);
  }
  return rc;
}

void FtpSession::DropFailedData() {
  data_.reset();
  data_open_ = false;
  int code = 0;
  ReadReply(&code);
}

ErrorCode FtpSession::OpenPassive(std::string_view word, std::string_view argument) {
  int code = 0;
  ErrorCode rc = Command("PASV", "", &code);
  if (rc != 0) return rc;
  if (code != 227) return err::kFtpUnknownReply;
  platform::Ipv4 address = 0;
  uint16_t port = 0;
  if (!ParsePassiveReply(reply_.text(), &address, &port)) return err::kFtpUnknownReply;
  // The data connection goes to the server the session is connected to: an address in
  // the reply that names another host (a private address behind a gateway, or a third
  // host) is not followed.
  if (address != server_address_) address = server_address_;

  std::unique_ptr<platform::Socket> socket;
  rc = platform::Socket::Connect(address, port, *clock_, kFtpConnectTimeoutMs, &socket);
  if (rc != 0) {
    LogError("ConnectErr:\n", rc);
    return rc;
  }
  (void)socket->SetLinger(kFtpDataLingerSeconds);
  data_ = std::make_unique<FtpChannel>(std::move(socket), *clock_, io_timeout_ms_);

  rc = Command(word, argument, &code);
  if (rc != 0) {
    data_.reset();
    return rc;
  }
  if (!TransferAccepted(code)) {
    data_.reset();
    return FtpReplyError(code);
  }
  rc = SecureData();
  if (rc != 0) {
    DropFailedData();
    return rc;
  }
  data_open_ = true;
  return 0;
}

ErrorCode FtpSession::OpenActive(std::string_view word, std::string_view argument) {
  std::unique_ptr<platform::Socket> listener;
  ErrorCode rc = platform::Socket::Listen(0, 0, 5, &listener);
  platform::Ipv4 local = 0;
  uint16_t port = 0;
  if (rc == 0) rc = control_->socket().LocalAddress(&local, nullptr);
  if (rc == 0) rc = listener->LocalAddress(nullptr, &port);
  if (rc != 0) {
    LogError("ListenErr:\n", rc);
    return rc;
  }
  char argument_text[64];
  std::snprintf(argument_text, sizeof(argument_text), "%u,%u,%u,%u,%u,%u", local >> 24,
                (local >> 16) & 0xFF, (local >> 8) & 0xFF, local & 0xFF, port >> 8, port & 0xFF);
  int code = 0;
  rc = Command("PORT", argument_text, &code);
  if (rc != 0) return rc;
  if (code != 200) return FtpReplyError(code);
  rc = Command(word, argument, &code);
  if (rc != 0) return rc;
  if (!TransferAccepted(code)) return FtpReplyError(code);

  // Only the server may connect: a connection from any other host is turned away and
  // the wait goes on.
  const uint32_t start = clock_->TickCount();
  std::unique_ptr<platform::Socket> socket;
  for (;;) {
    const uint32_t waited = clock_->TickCount() - start;
    rc = waited >= kFtpConnectTimeoutMs
             ? platform::sock::kTimedOut
             : listener->Accept(*clock_, kFtpConnectTimeoutMs - waited, &socket);
    if (rc != 0) break;
    platform::Ipv4 peer = 0;
    if (socket->PeerAddress(&peer, nullptr) == 0 && peer == server_address_) break;
    log_.AddLine("AcceptErr: connection from another host refused");
    socket.reset();
  }
  listener.reset();
  if (rc != 0) {
    LogError("AcceptErr:\n", rc);
    DropFailedData();
    return rc;
  }
  (void)socket->SetLinger(kFtpDataLingerSeconds);
  data_ = std::make_unique<FtpChannel>(std::move(socket), *clock_, io_timeout_ms_);
  rc = SecureData();
  if (rc != 0) {
    DropFailedData();
    return rc;
  }
  data_open_ = true;
  return 0;
}

ErrorCode FtpSession::CloseData(bool complete) {
  if (!data_) {
    data_open_ = false;
    return 0;
  }
  const ErrorCode shut = data_->Shutdown();
  if (shut != 0) {
    char text[48];
    std::snprintf(text, sizeof(text), "SockShutdownErr 0x%x", shut);
    log_.AddLine(text);
  }
  data_open_ = false;
  ErrorCode rc = 0;
  if (complete) {
    // The server confirms once the data is safely stored, which after a large upload can
    // take about as long as the sending did: a good upload must not fail (and be deleted)
    // for a slow reply.
    const uint32_t took = clock_->TickCount() - data_opened_at_;
    if (control_) control_->set_timeout_ms(std::max(io_timeout_ms_, took));
    int code = 0;
    rc = ReadReply(&code);
    if (control_) control_->set_timeout_ms(io_timeout_ms_);
    if (rc == 0 && code != 226 && code != 250) rc = err::kFtpUnknownReply;
    data_.reset();
    return rc;
  }
  data_.reset();
  int code = 0;
  rc = Command("ABOR", "", &code);
  if (rc == 0) rc = ReadReply(&code);
  return rc;
}

}  // namespace talvo
