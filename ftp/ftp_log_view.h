#pragma once
// Where the session log is shown to the user: the log view of the windows, the terminal
// of tbackup, a recorder in tests. Callers take an `FtpLogView*` that may be null (no
// user: nothing is shown).
//
// Threading: called on the thread that runs the FTP command.

#include <string_view>

namespace talvo {

enum class FtpLogCommands {
  kDone,     // after a failed open or test: "Done"
  kOkClear,  // the log command: "Ok" and "Clear"
};

class FtpLogView {
 public:
  virtual ~FtpLogView() = default;
  // Shows the session log (UTF-8 bytes; a window shows FtpLogHtml of them) with the
  // commands; true when the user chose "Clear".
  virtual bool ShowLog(std::string_view log, FtpLogCommands commands) = 0;
};

}  // namespace talvo
