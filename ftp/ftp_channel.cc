/*
 * Sends and receives through TLS once a handshake has set it up and through the plain socket until
 * then; the choice is made anew on each call.
 */
#include "ftp/ftp_channel.h"

#include <algorithm>

namespace talvo {

// TLS was set up over *socket_, so it goes while the socket still exists.
FtpChannel::~FtpChannel() { tls_.reset(); }

ErrorCode FtpChannel::StartTls(const platform::TlsSettings& settings,
                               const FtpChannel* resume_from, std::string* failure_text) {
  const platform::TlsChannel* resume =
      resume_from != nullptr ? resume_from->tls_.get() : nullptr;
  return platform::TlsChannel::Handshake(*socket_, settings, resume, clock_, timeout_ms_, &tls_,
                                         failure_text);
}

ErrorCode FtpChannel::Receive(void* buffer, size_t size, size_t* received) {
  // A larger request is cut, so callers must look at *received and call again for the rest.
  size = std::min(size, kFtpMaxIo);
  if (tls_) return tls_->Receive(buffer, size, received, clock_, timeout_ms_);
  return socket_->Receive(buffer, size, received, clock_, timeout_ms_);
}

ErrorCode FtpChannel::SendAll(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const size_t piece = std::min(size, kFtpMaxIo);
    size_t sent = 0;
    const ErrorCode rc = tls_ ? tls_->Send(bytes, piece, &sent, clock_, timeout_ms_)
                              : socket_->Send(bytes, piece, &sent, clock_, timeout_ms_);
    if (rc != 0) return rc;
    // Moves on by what was taken, which may be less than the piece; 70000 bytes need at least
    // three sends.
    bytes += sent;
    size -= sent;
  }
  return 0;
}

ErrorCode FtpChannel::Shutdown() {
  if (tls_) (void)tls_->Close(clock_, timeout_ms_);  // the socket's shutdown below is what counts
  return socket_->Shutdown();
}

}  // namespace talvo
