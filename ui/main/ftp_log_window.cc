/*
 * Turns the session log into HTML, shows it modally and tells the caller whether "Clear" was
 * chosen; the clearing itself is left to the caller.
 */
#include "ui/main/ftp_log_window.h"

#include "ftp/ftp_session_log.h"
#include "ui/framework/resources.h"
#include "ui/framework/text_pages.h"

namespace talvo::ui {
namespace {

constexpr uint32_t kClear = 3;

}  // namespace

bool FtpLogWindow::ShowLog(std::string_view log, FtpLogCommands commands) {
  const QString html = QString::fromStdU16String(FtpLogHtml(log));
  // Without kOkClear the second key gets id 0 rather than kClear.
  const bool ok_clear = commands == FtpLogCommands::kOkClear;
  HtmlWindow window(Res().Text("ftp_log.title"), html, kCommandOk,
                    Res().Text(ok_clear ? "softkey.ok" : "softkey.done"), ok_clear ? kClear : 0,
                    Res().Text("softkey.clear"), owner_.data());
  return window.DoModal() == static_cast<int>(kClear);
}

}  // namespace talvo::ui
