#pragma once
// The session log of an FTP connection: the user-visible account of what was sent and
// received, kept as UTF-8 bytes, written to "ftplog" when the session closes and shown in
// the log view. Passwords never enter it (the client logs "****" in their place).
//
// Threading: belongs to its session's thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace talvo {

class FtpSessionLog {
 public:
  // A log that grows past this keeps its start and notes that the rest was dropped, so a
  // server that talks without end cannot exhaust memory.
  static constexpr size_t kMaxBytes = 4 * 1024 * 1024;

  FtpSessionLog() { bytes_.reserve(5000); }

  // Appends `text` as a line of its own (a line feed is added unless it ends with one).
  void AddLine(std::string_view text);
  void AddLine(std::u16string_view text);
  // Appends bytes as they are.
  void Append(std::string_view bytes);

  const std::string& bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); truncated_ = false; }

 private:
  std::string bytes_;
  bool truncated_ = false;
};

// The log view's page: the UTF-8 log as UTF-16 text in "<html><body>...</body></html>",
// carriage returns dropped, line feeds as "<br>". Markup characters of the log are
// escaped, so text from the server shows as text.
std::u16string FtpLogHtml(std::string_view log_bytes);

}  // namespace talvo
