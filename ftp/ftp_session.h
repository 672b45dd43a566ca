#pragma once
// One FTP session: a control connection, at most one data connection at a time, passive
// or active data connections, explicit TLS ("AUTH TLS") on the control connection and,
// when asked, on the data connections (resuming the control connection's TLS session),
// binary transfers and ASCII listings, and the session log.
//
// Every server path is built on the session's start folder (the configured remote folder
// or the login folder): see ServerPath. Errors are the reply-code mapping (5, 2, 112,
// 0x200001F5, 0x200001F6), 0x200001F7 (TLS required but refused), 0x200001FA (the server
// closed the connection), 1460 (no answer in time), 50 (a command while a data
// connection is open), socket and TLS codes of the platform.
//
// Waits are bounded and measured on the device clock: connecting and accepting a data
// connection kFtpConnectTimeoutMs, each send or receive kFtpIoTimeoutMs.
//
// Ownership: created by its opener, closed (log written, sockets closed) by Close or
// destruction. Threading: one thread at a time; a session is never shared.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "ftp/ftp_channel.h"
#include "ftp/ftp_connection_settings.h"
#include "ftp/ftp_listing.h"
#include "ftp/ftp_reply_reader.h"
#include "ftp/ftp_session_log.h"
#include "platform/net/socket.h"

namespace talvo {

namespace platform {
class Clock;
}

inline constexpr uint32_t kFtpConnectTimeoutMs = 15000;
inline constexpr uint16_t kFtpDataLingerSeconds = 10;
inline constexpr size_t kFtpPathMax = 258;  // bytes of a server path
inline constexpr size_t kFtpNameMax = 259;  // bytes of a name in a rename

// The local side of a transfer. Read gives *read 0 at the end; Write reports a full
// medium by taking fewer bytes than given.
class FtpLocalStream {
 public:
  virtual ~FtpLocalStream() = default;
  virtual ErrorCode Read(void* buffer, uint32_t size, uint32_t* read) = 0;
  virtual ErrorCode Write(const void* data, uint32_t size, uint32_t* written) = 0;
};

// Percent done (0-98) during a transfer, -1 at its end; a negative answer cancels.
using FtpProgressCallback = int (*)(int percent, void* context);

// A directory listing in progress (FtpSession::ListBegin ... ListEnd).
struct FtpListing {
  static constexpr size_t kInitialBuffer = 16384;
  static constexpr size_t kGrowBy = 8192;
  static constexpr size_t kMaxBuffer = 1024 * 1024;  // longer lines are dropped

  std::vector<char> buffer;
  size_t begin = 0;
  size_t end = 0;
  bool server_closed = false;
  bool skipping = false;  // dropping the rest of an over-long line
  bool active = false;
};

// Maps an unexpected reply code to its error.
ErrorCode FtpReplyError(int reply_code);

class FtpSession {
 public:
  FtpSession();
  ~FtpSession();  // closes (see Close)
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // When set, Close writes the session log to this device file.
  void set_log_file(std::u16string device_path) { log_file_ = std::move(device_path); }

  // Resolves the host, connects, logs in and positions in the remote folder. On failure
  // the control connection is closed again; the log tells why.
  ErrorCode Connect(const FtpConnectionSettings& settings);
  // Writes the log file when one is set and closes every connection. Idempotent.
  void Close();

  ErrorCode ChangeFolder(std::u16string_view path, bool retry);
  ErrorCode MakeFolder(std::u16string_view parent, std::u16string_view name);
  ErrorCode Rename(std::u16string_view folder, std::u16string_view old_name,
                   std::u16string_view new_name);
  ErrorCode Delete(std::u16string_view path);
  ErrorCode Transfer(std::u16string_view remote_path, uint32_t size, bool download,
                     FtpLocalStream& local, FtpProgressCallback progress, void* context);
  ErrorCode ListBegin(std::u16string_view folder, FtpListing* listing);
  // The next entry; 4312 when the listing is complete.
  ErrorCode ListNext(FtpListing* listing, FtpDirEntry* entry);
  ErrorCode ListEnd(FtpListing* listing);

  bool connected() const { return connected_; }
  bool secure() const { return secure_; }
  int32_t code_page() const { return code_page_; }
  // The start folder in the working code page ("" when the login gave none).
  const std::string& current_folder() const { return current_folder_; }
  const FtpSessionLog& log() const { return log_; }
  FtpSessionLog& log() { return log_; }
  // The text of the last reply after its code.
  const std::string& reply_text() const { return reply_.text(); }

  // The server path of a name: the start folder, a "/" unless the name begins with one
  // or the folder ends with one, and the name, in the working code page. 206 when it
  // would be longer than kFtpPathMax bytes, 123 for a name with a line break or zero.
  ErrorCode ServerPath(std::u16string_view name, std::string* path) const;

 private:
  enum class TransferType { kUnknown, kAscii, kBinary };

  ErrorCode Login(const FtpConnectionSettings& settings);
  ErrorCode PositionInRemoteFolder(std::u16string_view remote_folder);
  ErrorCode SendCommand(std::string_view word, std::string_view argument);
  ErrorCode ReadReply(int* code);
  ErrorCode Command(std::string_view word, std::string_view argument, int* code);
  ErrorCode EnsureType(TransferType type);
  ErrorCode ChangeToServerPath(const std::string& path, int* code);

  // Opens the data connection for `word` (RETR, STOR, LIST) with `argument`.
  ErrorCode OpenData(std::string_view word, std::string_view argument);
  ErrorCode OpenPassive(std::string_view word, std::string_view argument);
  ErrorCode OpenActive(std::string_view word, std::string_view argument);
  ErrorCode SecureData();
  // Closes the data connection; `complete` says whether the transfer finished.
  ErrorCode CloseData(bool complete);
  // After a data connection failed once the server accepted the transfer command, reads
  // the server's reply to the failure so that replies stay in step.
  void DropFailedData();

  void LogError(std::string_view prefix, ErrorCode code);
  void WriteLogFile();

  platform::Clock* clock_ = nullptr;
  std::unique_ptr<FtpChannel> control_;
  std::unique_ptr<FtpChannel> data_;
  FtpReplyReader reply_;
  FtpSessionLog log_;
  uint16_t counter_ = 0;
  bool data_open_ = false;
  uint32_t io_timeout_ms_ = kFtpIoTimeoutMs;
  uint32_t data_opened_at_ = 0;  // device tick when the transfer command was sent
  bool passive_ = true;
  TransferType type_ = TransferType::kUnknown;
  bool protect_data_ = false;
  bool secure_ = false;
  bool connected_ = false;
  bool closed_ = false;
  int32_t code_page_ = kFtpCodePageOem;
  std::string current_folder_;
  std::string host_;
  platform::Ipv4 server_address_ = 0;
  std::u16string log_file_;
};

}  // namespace talvo
