#pragma once
// The FTP session log shown in the HTML window, with "Done", or "Ok" and "Clear".
//
// Threading: the window thread.

#include <QPointer>
#include <QWidget>

#include "ftp/ftp_log_view.h"

namespace talvo::ui {

class FtpLogWindow final : public FtpLogView {
 public:
  explicit FtpLogWindow(QWidget* owner) : owner_(owner) {}
  bool ShowLog(std::string_view log, FtpLogCommands commands) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace talvo::ui
