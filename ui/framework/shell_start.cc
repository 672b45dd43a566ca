/*
 * Sends a program name and its command line down one of three routes: the built-in help viewer, a
 * detached host process named in the device configuration, or the desktop's URL opener. The
 * lower-cased name is tried in that order, so a configured program wins over the desktop for mail
 * and web but cannot replace the help viewer.
 */
#include "ui/framework/shell_start.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "core/trace_log.h"
#include "platform/device.h"
#include "schedule/startup.h"
#include "ui/framework/help_viewer.h"

namespace talvo::ui {
namespace {

// The address of a mail program's "-to \"ADDRESS\" ..." command line.
QString MailAddress(const QString& arguments) {
  const int open = arguments.indexOf('"');
  const int close = open < 0 ? -1 : arguments.indexOf('"', open + 1);
  return close < 0 ? QString() : arguments.mid(open + 1, close - open - 1);
}

}  // namespace

ErrorCode ShellStart(const QString& program, const QString& arguments, QWidget* owner) {
  TraceLog::log(1, u"ShellExecute %s %s\n", program.toStdU16String(), arguments.toStdU16String());
  const QString name = program.toLower();
  if (name == QStringLiteral("peghelp.exe")) {
    HelpViewer::Open(arguments, owner);
    return err::kOk;
  }
  const std::string configured =
      platform::CurrentDevice()->config().GetString("shell", name.toStdString(), std::string());
  if (!configured.empty()) {
    // Success means that the process started; its exit code is not waited for.
    return QProcess::startDetached(QString::fromStdString(configured), {arguments}) ? err::kOk : err::kFileNotFound;
  }
  QUrl url;
  if (name == QStringLiteral("tmail.exe") || name == QStringLiteral("pmail.exe")) {
    url = QUrl(QStringLiteral("mailto:") + MailAddress(arguments));
  } else if (name == QStringLiteral("iexplore.exe")) {
    url = QUrl(arguments);
    const QString scheme = url.scheme().toLower();
    // Other schemes, such as file:, become an empty URL and so end as kFileNotFound below.
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) url = QUrl();
  }
  if (!url.isValid() || url.isEmpty()) return err::kFileNotFound;
  return QDesktopServices::openUrl(url) ? err::kOk : err::kFileNotFound;
}

ErrorCode OpenHelp(const QString& anchor, QWidget* owner) {
  const QString argument = QStringLiteral("file:") + QString::fromStdU16String(std::u16string(kHelpFilePath)) +
                           QStringLiteral("#") + (anchor.isEmpty() ? QStringLiteral("Main_Contents") : anchor);
  return ShellStart(QStringLiteral("PegHelp.exe"), argument, owner);
}

}  // namespace talvo::ui
