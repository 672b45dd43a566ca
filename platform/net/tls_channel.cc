/*
 * Runs TLS client connections over an already connected Socket. Handshake builds or borrows an
 * SSL_CTX, ties a new SSL to the socket's descriptor, sets the name the certificate must carry and
 * connects; Send, Receive and Close then work on that SSL. All four go through Drive, which
 * repeats a non-blocking OpenSSL call and waits on the device clock in between. OpenSSL's error
 * queue and errno belong to the thread, so Drive clears both before each attempt.
 */
#include "platform/net/tls_channel.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

#include "platform/clock/clock.h"
#include "platform/device.h"

namespace talvo::platform {

// Held by shared_ptr because a channel that resumes another's session uses the same SSL_CTX; the
// last holder frees it.
struct TlsChannel::Context {
  SSL_CTX* ctx = nullptr;
  ~Context() {
    if (ctx != nullptr) SSL_CTX_free(ctx);
  }
};

namespace {

constexpr const char* kConfigSection = "tls";
constexpr const char* kConfigCaFile = "ca_file";

SSL* AsSsl(void* p) { return static_cast<SSL*>(p); }

// Empties the thread's error queue as it reads, oldest entry first, so a second call does not
// repeat the text.
std::string OpenSslErrors() {
  std::string text;
  unsigned long code;
  while ((code = ERR_get_error()) != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof(buffer));
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

// A reason that is neither a name mismatch nor a date problem, such as a self-signed certificate,
// counts as an untrusted root.
ErrorCode VerifyFailureCode(long verify_result) {
  switch (verify_result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    case X509_V_ERR_EMAIL_MISMATCH:
      return tls::kWrongPrincipal;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return tls::kCertExpired;
    default:
      return tls::kUntrustedRoot;
  }
}

ErrorCode MakeContext(const TlsSettings& settings, std::shared_ptr<TlsChannel::Context>* out,
                      std::string* failure) {
  auto context = std::make_shared<TlsChannel::Context>();
  context->ctx = SSL_CTX_new(TLS_client_method());
  if (context->ctx == nullptr) {
    *failure = OpenSslErrors();
    return tls::kInternalError;
  }
  SSL_CTX* ctx = context->ctx;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // A peer that drops the connection without a close alert is then reported as
  // SSL_ERROR_ZERO_RETURN, which Receive treats as a normal end.
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Partial writes let Send return with a short count once a record is out. The moving buffer mode
  // lets a write that had to wait be repeated from another address with the same contents.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // A host store that cannot be set up does not stop the context; the queue is cleared so that its
  // entry does not show up in a later failure text.
  if (SSL_CTX_set_default_verify_paths(ctx) != 1) ERR_clear_error();
  if (!settings.ca_file.empty() &&
      SSL_CTX_load_verify_locations(ctx, settings.ca_file.c_str(), nullptr) != 1) {
    // A configured file that cannot be read only narrows trust to the host's store.
    *failure = "cannot load CA file " + settings.ca_file + ": " + OpenSslErrors();
  }
  *out = std::move(context);
  return err::kOk;
}

// A write to a connection that the peer has closed raises SIGPIPE, which would end the
// process (a server that goes away mid-transfer). OpenSSL's socket writes cannot ask for
// MSG_NOSIGNAL, so while OpenSSL works the signal is held back on this thread and one it
// raised is taken away again; errno stays as OpenSSL left it.
class HoldBackSigpipe {
 public:
  HoldBackSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE pending before this point was not raised by OpenSSL and must survive the
    // destructor.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~HoldBackSigpipe() {
    const int saved = errno;
    sigset_t pending;
    sigpending(&pending);
    // The signal is taken before the mask is restored, or it would be delivered at that moment.
    // The zero timeout keeps sigtimedwait from blocking.
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec no_wait{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = saved;
  }
  HoldBackSigpipe(const HoldBackSigpipe&) = delete;
  HoldBackSigpipe& operator=(const HoldBackSigpipe&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
};

// Runs one TLS operation until it completes, waiting for the socket as OpenSSL asks.
// Returns the operation's positive result, or 0/-1 with *ssl_error set.
template <typename Op>
int Drive(SSL* ssl, Socket& socket, Clock& clock, uint32_t timeout_ms, Op op, int* ssl_error,
          bool* timed_out) {
  const uint32_t start = clock.TickCount();
  *timed_out = false;
  for (;;) {
    // SSL_get_error looks at the thread's error queue, so an old entry would turn a plain
    // want-read into a failure. errno starts at 0 so that a system error can be told from an end
    // of stream.
    ERR_clear_error();
    errno = 0;
    int rc = 0;
    {
      HoldBackSigpipe hold;
      rc = op();
    }
    if (rc > 0) return rc;
    const int e = SSL_get_error(ssl, rc);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
      *ssl_error = e;
      return rc;
    }
    const uint32_t waited = clock.TickCount() - start;
    // A TLS read may need to write and a write may need to read, so the direction follows what
    // OpenSSL asks, not the operation. The time counts from start across all retries.
    if (waited >= timeout_ms ||
        !WaitForDescriptor(socket.descriptor(), e == SSL_ERROR_WANT_WRITE, clock,
                           timeout_ms - waited)) {
      *ssl_error = e;
      *timed_out = true;
      return -1;
    }
  }
}

}  // namespace

TlsSettings DeviceTlsSettings(const std::string& host) {
  TlsSettings settings;
  settings.host = host;
  settings.ca_file = DeviceTlsCaFile();
  return settings;
}

std::string DeviceTlsCaFile() {
  Device* device = CurrentDevice();
  if (device == nullptr) return "";
  return device->config().GetString(kConfigSection, kConfigCaFile, "");
}

ErrorCode SetDeviceTlsCaFile(const std::string& host_path) {
  Device* device = CurrentDevice();
  if (device == nullptr) return err::kInvalidFunction;
  // Works on a copy, so the device's settings change only through UpdateConfig.
  DeviceConfig config = device->config();
  if (host_path.empty()) {
    if (ConfigSection* section = config.Section(kConfigSection)) section->Remove(kConfigCaFile);
  } else {
    config.SetString(kConfigSection, kConfigCaFile, host_path);
  }
  return device->UpdateConfig(config);
}

TlsChannel::~TlsChannel() {
  if (ssl_ != nullptr) SSL_free(AsSsl(ssl_));
}

ErrorCode TlsChannel::Handshake(Socket& socket, const TlsSettings& settings,
                                const TlsChannel* resume_from, Clock& clock,
                                uint32_t timeout_ms, std::unique_ptr<TlsChannel>* out,
                                std::string* failure_text) {
  std::string scratch;
  std::string& failure = failure_text != nullptr ? *failure_text : scratch;
  failure.clear();

  std::shared_ptr<Context> context;
  if (resume_from != nullptr) {
    // settings.ca_file is not read on this path: the new channel trusts what the earlier one's
    // context trusts.
    context = resume_from->context_;
  } else {
    const ErrorCode rc = MakeContext(settings, &context, &failure);
    if (rc != 0) return rc;
  }
  SSL* ssl = SSL_new(context->ctx);
  if (ssl == nullptr) {
    failure = OpenSslErrors();
    return tls::kInternalError;
  }
  // The channel's destructor frees ssl, so the early returns below need no cleanup.
  std::unique_ptr<TlsChannel> channel(new TlsChannel(context, ssl, socket));
  // The Socket keeps ownership of the descriptor; SSL_free does not close it.
  if (SSL_set_fd(ssl, socket.descriptor()) != 1) {
    failure = OpenSslErrors();
    return tls::kInternalError;
  }

  Ipv4 ip = 0;
  if (ParseDottedIpv4(settings.host, &ip)) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, settings.host.c_str()) != 1) {
      failure = OpenSslErrors();
      return tls::kInternalError;
    }
  } else {
    // Refuses wildcards that cover part of a label: "*.example.com" may match, "w*.example.com"
    // may not.
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(ssl, settings.host.c_str()) != 1 ||
        SSL_set_tlsext_host_name(ssl, settings.host.c_str()) != 1) {
      failure = OpenSslErrors();
      return tls::kInternalError;
    }
  }

  if (resume_from != nullptr) {
    SSL_SESSION* session = SSL_get1_session(AsSsl(resume_from->ssl_));
    if (session != nullptr) {
      // SSL_set_session takes a reference of its own, so the one from SSL_get1_session is released
      // right after. The server may decline the session, and a full handshake follows.
      SSL_set_session(ssl, session);
      SSL_SESSION_free(session);
    }
  }

  int ssl_error = 0;
  bool timed_out = false;
  const int rc = Drive(ssl, socket, clock, timeout_ms, [&] { return SSL_connect(ssl); },
                       &ssl_error, &timed_out);
  if (rc == 1) {
    *out = std::move(channel);
    return err::kOk;
  }
  if (timed_out) {
    failure = "TLS handshake timed out";
    return err::kTimeout;
  }
  // Looked at before the other causes, because a rejected certificate also ends in a general
  // handshake error that would hide the reason.
  const long verify = SSL_get_verify_result(ssl);
  const std::string errors = OpenSslErrors();
  if (verify != X509_V_OK) {
    failure = std::string("certificate not accepted: ") + X509_verify_cert_error_string(verify);
    return VerifyFailureCode(verify);
  }
  if (ssl_error == SSL_ERROR_SYSCALL || ssl_error == SSL_ERROR_ZERO_RETURN) {
    const int e = errno;
    failure = "connection closed during TLS handshake";
    return e != 0 ? SocketErrorFromErrno(e) : sock::kConnectionReset;
  }
  failure = errors.empty() ? "TLS handshake failed" : "TLS handshake failed: " + errors;
  return tls::kIllegalMessage;
}

ErrorCode TlsChannel::Send(const void* data, size_t size, size_t* sent, Clock& clock,
                           uint32_t timeout_ms) {
  *sent = 0;
  if (size == 0) return err::kOk;
  SSL* ssl = AsSsl(ssl_);
  size_t written = 0;
  int ssl_error = 0;
  bool timed_out = false;
  // OpenSSL expects a write that had to wait to be repeated with the same data, which the lambda
  // does on each attempt.
  const int rc = Drive(ssl, socket_, clock, timeout_ms,
                       [&] { return SSL_write_ex(ssl, data, size, &written); }, &ssl_error,
                       &timed_out);
  if (rc > 0) {
    *sent = written;
    return err::kOk;
  }
  if (timed_out) return err::kTimeout;
  if (ssl_error == SSL_ERROR_SYSCALL) {
    return errno != 0 ? SocketErrorFromErrno(errno) : sock::kConnectionReset;
  }
  if (ssl_error == SSL_ERROR_ZERO_RETURN) return sock::kShutdown;
  ERR_clear_error();
  return tls::kIllegalMessage;
}

ErrorCode TlsChannel::Receive(void* buffer, size_t size, size_t* received, Clock& clock,
                              uint32_t timeout_ms) {
  *received = 0;
  if (size == 0) return err::kOk;
  SSL* ssl = AsSsl(ssl_);
  size_t got = 0;
  int ssl_error = 0;
  bool timed_out = false;
  const int rc = Drive(ssl, socket_, clock, timeout_ms,
                       [&] { return SSL_read_ex(ssl, buffer, size, &got); }, &ssl_error,
                       &timed_out);
  if (rc > 0) {
    *received = got;
    return err::kOk;
  }
  if (timed_out) return err::kTimeout;
  if (ssl_error == SSL_ERROR_ZERO_RETURN) return err::kOk;  // close alert: the peer is done
  if (ssl_error == SSL_ERROR_SYSCALL) {
    // End of stream without a close alert counts as a close (IGNORE_UNEXPECTED_EOF).
    return errno != 0 ? SocketErrorFromErrno(errno) : 0;
  }
  ERR_clear_error();
  return tls::kIllegalMessage;
}

ErrorCode TlsChannel::Close(Clock& clock, uint32_t timeout_ms) {
  SSL* ssl = AsSsl(ssl_);
  int ssl_error = 0;
  bool timed_out = false;
  // 0 means our alert went out and the peer's has not come yet, which we do not wait for.
  Drive(ssl, socket_, clock, timeout_ms, [&] { return SSL_shutdown(ssl) >= 0 ? 1 : -1; },
        &ssl_error, &timed_out);
  // Failures other than a time-out are not reported; the queue is emptied so that they do not
  // reach the thread's next OpenSSL call.
  ERR_clear_error();
  return timed_out ? err::kTimeout : 0;
}

// Meaningful once the handshake is done; false when the server declined the offered session.
bool TlsChannel::session_reused() const { return SSL_session_reused(AsSsl(ssl_)) == 1; }

std::string TlsChannel::protocol() const { return SSL_get_version(AsSsl(ssl_)); }

}  // namespace talvo::platform
