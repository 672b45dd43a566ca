/*
 * Runs the control side of an FTP session: it connects, logs in, settles TLS and the code page,
 * finds the start folder, and sends numbered commands whose replies decide the next step. Connect
 * calls Login and then PositionInRemoteFolder. Login works through Command, which reads one reply
 * after each successful send. The code page is settled before a folder name is encoded, and
 * ServerPath builds on the current_folder_ that these steps leave. Commands and errors go to log_,
 * which Close writes out before it drops the channels.
 */
#include "ftp/ftp_session.h"

#include <cstdio>

#include "base/text.h"
#include "core/error_text.h"
#include "core/trace_log.h"
#include "ftp/ftp_code_page.h"
#include "platform/device.h"
#include "platform/net/tls_channel.h"

namespace talvo {
namespace {

constexpr std::string_view kSecureConnectFailed = "--->SecureConnectFailed. Unsupported by server?";

// The view is given its length of 3 because the zero is one of the characters searched for;
// without the length it would end the literal and go unnoticed.
bool HasLineBreakOrZero(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

// Callers have already ruled out the code they hoped for, so 0 is never returned: a 200 where 257
// was due, for one, becomes kFtpUnknownReply.
ErrorCode FtpReplyError(int reply_code) {
  switch (reply_code) {
    case 332: case 532: case 550: return err::kAccessDenied;
    case 421: case 450: return err::kFileNotFound;
    case 452: return err::kDiskFull;
    case 530: return err::kFtpLoginRefused;
    default: return err::kFtpUnknownReply;
  }
}

FtpSession::FtpSession() = default;

FtpSession::~FtpSession() { Close(); }

void FtpSession::LogError(std::string_view prefix, ErrorCode code) {
  log_.AddLine(std::string(prefix) + ToUtf8(ErrorText(code)));
}

void FtpSession::WriteLogFile() {
  platform::Device* device = platform::CurrentDevice();
  if (log_file_.empty() || device == nullptr) return;
  std::unique_ptr<platform::File> file;
  if (device->files().CreateFile(log_file_, platform::kGenericWrite, platform::kShareNone,
                                 platform::CreateDisposition::kCreateAlways,
                                 platform::kAttrNormal, &file) != 0) {
    return;
  }
  uint32_t written = 0;
  (void)file->Write(log_.bytes().data(), static_cast<uint32_t>(log_.bytes().size()), &written);
  (void)file->Close();  // the session log is a help, not part of the transfer
}

void FtpSession::Close() {
  if (closed_) return;
  // Set before the work, so a later call, such as the destructor's after an explicit Close,
  // returns at once and does not write the log again.
  closed_ = true;
  WriteLogFile();
  data_.reset();
  data_open_ = false;
  if (control_) {
    control_->Shutdown();
    control_.reset();
  }
  connected_ = false;
}

ErrorCode FtpSession::SendCommand(std::string_view word, std::string_view argument) {
  // These checks come before the counter and the log, so a refused command is not logged and takes
  // no number.
  if (data_open_) return err::kNotSupported;
  if (!control_) return err::kFtpClosedByRemote;
  // A line break in an argument would smuggle a second command to the server.
  if (HasLineBreakOrZero(argument)) return err::kInvalidName;
  ++counter_;
  char head[32];
  std::snprintf(head, sizeof(head), "*%d) ", static_cast<int>(counter_));
  log_.AddLine(std::string(head) + std::string(word));
  std::string line(word);
  if (!argument.empty()) {
    line += ' ';
    line += argument;
  }
  line += "\r\n";
  const bool secret = word == "PASS";
  const ErrorCode rc = control_->SendAll(line.data(), line.size());
  if (secret) {
    // Wipe the copy that held the password.
    for (char& c : line) c = 0;
  }
  // Added even when the send failed, so the SndErr line follows the command it belongs to.
  if (!argument.empty()) log_.AddLine(secret ? std::string_view("****") : argument);
  if (rc != 0) LogError("SndErr ", rc);
  return rc;
}

ErrorCode FtpSession::ReadReply(int* code) {
  if (!control_) return err::kFtpClosedByRemote;
  return reply_.Read(*control_, log_, code);
}

// A result of 0 only means that a reply came; a refusal such as 550 is also 0, so callers must
// look at *code. When the send fails, *code keeps its old value.
ErrorCode FtpSession::Command(std::string_view word, std::string_view argument, int* code) {
  ErrorCode rc = SendCommand(word, argument);
  if (rc == 0) rc = ReadReply(code);
  return rc;
}

// A leading slash in the name does not replace the start folder: with "/home/a", both "b" and "/b"
// give "/home/a/b". An empty start folder leaves the name as it is. *path is set only on success.
ErrorCode FtpSession::ServerPath(std::u16string_view name, std::string* path) const {
  const std::string bytes = FtpEncode(name, code_page_);
  if (HasLineBreakOrZero(bytes)) return err::kInvalidName;
  std::string result;
  if (current_folder_.empty()) {
    result = bytes;
  } else {
    result = current_folder_;
    if (!(!bytes.empty() && bytes[0] == '/') && result.back() != '/') result += '/';
    result += bytes;
  }
  if (result.size() > kFtpPathMax) return err::kFilenameTooLong;
  *path = std::move(result);
  return 0;
}

// Sends TYPE only when the mode differs from the one last confirmed. type_ changes only after a
// 200, so after a failure the next call asks again.
ErrorCode FtpSession::EnsureType(TransferType type) {
  if (type_ == type) return 0;
  int code = 0;
  const ErrorCode rc = Command("TYPE", type == TransferType::kBinary ? "I" : "A", &code);
  if (rc != 0) return rc;
  if (code != 200) return err::kFtpUnknownReply;
  type_ = type;
  return 0;
}

ErrorCode FtpSession::Connect(const FtpConnectionSettings& settings) {
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kInvalidFunction;
  clock_ = &device->clock();
  passive_ = settings.passive != 0;
  code_page_ = settings.code_page;
  protect_data_ = settings.protect_data();
  io_timeout_ms_ = settings.io_timeout_ms;
  host_ = ToUtf8(settings.host);

  ErrorCode rc = platform::ResolveHostIpv4(host_, &server_address_);
  if (rc != 0) {
    LogError("CantFindServer:\n", rc);
    return rc;
  }
  char address[40];
  std::snprintf(address, sizeof(address), "=%u.%u.%u.%u", server_address_ >> 24,
                (server_address_ >> 16) & 0xFF, (server_address_ >> 8) & 0xFF,
                server_address_ & 0xFF);
  log_.AddLine(address);

  const uint32_t port = settings.port == 0 ? kFtpDefaultPort : settings.port;
  std::unique_ptr<platform::Socket> socket;
  // Checked before the cast, which would keep just the low 16 bits and turn 65557 into port 21.
  rc = port > 0xFFFF ? platform::sock::kInvalidArgument
                     : platform::Socket::Connect(server_address_, static_cast<uint16_t>(port),
                                                 *clock_, kFtpConnectTimeoutMs, &socket);
  if (rc != 0) {
    LogError("ConnectErr:\n", rc);
    return rc;
  }
  control_ = std::make_unique<FtpChannel>(std::move(socket), *clock_, io_timeout_ms_);
  reply_.Reset();

  rc = Login(settings);
  if (rc != 0) {
    TraceLog::logError(0, u"FTP: login failed", rc);
    LogError("OpenErr:\n", rc);
    control_.reset();
    secure_ = false;
    return rc;
  }
  rc = PositionInRemoteFolder(settings.remote_folder);
  if (rc != 0) {
    control_.reset();
    return rc;
  }
  connected_ = true;
  TraceLog::log(1, u"FTP: connected to %s%s\n", settings.host, secure_ ? u" (TLS)" : u"");
  return 0;
}

ErrorCode FtpSession::Login(const FtpConnectionSettings& settings) {
  int code = 0;
  log_.AddLine("WaitForServer");
  ErrorCode rc = ReadReply(&code);
  if (rc != 0) return rc;
  if (code != 220) return FtpReplyError(code);

  const uint32_t mode = settings.security_mode();
  // With kFtpSecurityIfAvailable a refused AUTH lets the login go on in the clear, but a handshake
  // that fails after a 234 ends it in both modes.
  const bool wants_tls = mode == kFtpSecurityIfAvailable || mode == kFtpSecurityRequired;
  if (wants_tls) {
    rc = Command("AUTH", "TLS", &code);
    if (rc != 0) {
      log_.AddLine(kSecureConnectFailed);
      return rc;
    }
    if (code == 234) {
      // Anything the server sent before the handshake is not protected: drop it.
      reply_.Reset();
      std::string failure;
      rc = control_->StartTls(platform::DeviceTlsSettings(host_), nullptr, &failure);
      if (rc != 0) {
        log_.AddLine(kSecureConnectFailed);
        if (!failure.empty()) log_.AddLine(failure);
        return rc;
      }
      secure_ = true;
    } else if (mode == kFtpSecurityRequired) {
      log_.AddLine(kSecureConnectFailed);
      return err::kFtpNoTls;
    }
  }
  if (secure_) log_.AddLine("***Secure Channel***\n");
  // Data connections can only be protected over a protected control connection.
  protect_data_ = protect_data_ && secure_;

  const std::u16string user = settings.user.empty() ? std::u16string(u"anonymous") : settings.user;
  log_.AddLine(u"USER: " + user);
  // The name and password go out in ANSI whatever code page is set, since code_page_ is settled
  // only after the login.
  rc = Command("USER", Utf16ToAnsi(user), &code);
  if (rc != 0) return rc;
  if (code == 331) {
    std::string password = Utf16ToAnsi(settings.password.empty()
                                           ? std::u16string_view(kFtpDefaultAnonymousPassword)
                                           : std::u16string_view(settings.password));
    rc = Command("PASS", password, &code);
    for (char& c : password) c = 0;
    if (rc != 0) return rc;
  }
  if (code != 230) return FtpReplyError(code);

  if (settings.code_page == kFtpCodePageUtf8 || settings.code_page == kFtpCodePageAuto) {
    // OEM is set first so that it stays in force when the server answers OPTS with something other
    // than 200, which is not an error.
    code_page_ = kFtpCodePageOem;
    rc = Command("OPTS", "UTF8 ON", &code);
    if (rc != 0) return rc;
    if (code == 200) code_page_ = kFtpCodePageUtf8;
  } else if (settings.code_page != kFtpCodePageAnsi) {
    code_page_ = kFtpCodePageOem;
  }

  // An absolute folder becomes the start folder without asking the server; PositionInRemoteFolder
  // then checks it by changing to it.
  if (!settings.remote_folder.empty() && settings.remote_folder[0] == u'/') {
    current_folder_ = FtpEncode(settings.remote_folder, code_page_);
    if (current_folder_.size() > kFtpPathMax || HasLineBreakOrZero(current_folder_)) {
      return err::kFilenameTooLong;
    }
  } else {
    rc = Command("PWD", "", &code);
    if (rc != 0) return rc;
    if (code != 257) return FtpReplyError(code);
    const std::string& text = reply_.text();
    // Takes what stands between the first two quotes: "/home/a/" becomes /home/a, while "/" or a
    // reply without two quotes becomes an empty folder.
    const size_t q1 = text.find('"');
    const size_t q2 = q1 == std::string::npos ? q1 : text.find('"', q1 + 1);
    std::string folder = q2 == std::string::npos ? std::string() : text.substr(q1 + 1, q2 - q1 - 1);
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (folder.size() > kFtpPathMax) return err::kFtpUnknownReply;
    current_folder_ = std::move(folder);
  }

  if (wants_tls) {
    rc = Command("PBSZ", "0", &code);
    if (rc == 0) rc = Command("PROT", protect_data_ ? "P" : "C", &code);
    if (rc != 0) return rc;
  }
  return 0;
}

ErrorCode FtpSession::PositionInRemoteFolder(std::u16string_view remote_folder) {
  if (remote_folder.empty()) return 0;
  int code = 0;
  if (remote_folder[0] == u'/') {
    const ErrorCode rc = ChangeToServerPath(current_folder_, &code);
    if (rc != 0) return rc;
    return code / 100 == 2 ? 0 : FtpReplyError(code);
  }
  std::string path;
  // Built before ChangeFolder, so a name that is too long or holds a line break fails before a
  // command goes out. current_folder_ changes only once ChangeFolder has succeeded.
  ErrorCode rc = ServerPath(remote_folder, &path);
  if (rc != 0) return rc;
  rc = ChangeFolder(remote_folder, true);
  if (rc != 0) return rc;
  // With an empty start folder ServerPath gives the bare name, so the slash is put in front here:
  // "backup" becomes "/backup".
  current_folder_ = current_folder_.empty() ? Concat({"/", FtpEncode(remote_folder, code_page_)}) : path;
  return 0;
}

}  // namespace talvo
