/*
 * Shows help text in a single non-modal window, made by the first Open and reused until it is
 * closed. Show splits the argument into path and anchor, loads the file into the browser, scrolls
 * and brings the window to the front. Ending the window clears g_viewer, emits closed and starts
 * the deletion of window and page, so the next Open builds new ones.
 */
#include "ui/framework/help_viewer.h"

#include <QVBoxLayout>

#include "base/text.h"
#include "core/device_paths.h"
#include "ui/framework/page_window.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {
namespace {

// Turns null by itself if the viewer is destroyed without the window having finished.
QPointer<HelpViewer> g_viewer;

// The help file's text: UTF-8, or the device's ANSI code page when it is not valid UTF-8.
QString ReadHelpFile(const QString& path, bool* found) {
  const std::u16string device_path = path.toStdU16String();
  // "\help\a.htm" splits into the folder "\help\" and the name "a.htm". Without a backslash rfind
  // gives npos, npos + 1 wraps to 0, and the folder is empty with the whole path as the name.
  const size_t slash = device_path.rfind(u'\\');
  std::vector<uint8_t> bytes;
  *found = ReadWholeFile(device_path.substr(0, slash + 1), device_path.substr(slash + 1), &bytes) == 0;
  if (!*found) return {};
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::u16string text;
  if (!Utf8ToUtf16(raw, &text)) text = AnsiToUtf16(raw);
  return QString::fromStdU16String(text);
}

}  // namespace

HelpViewer::HelpViewer(QWidget* owner) : DialogPage(0, owner) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new QTextBrowser(this);
  browser_->setFrameShape(QFrame::NoFrame);
  // The browser follows no link by itself; the handler below scrolls for a bare "#name" and
  // ignores every other link.
  browser_->setOpenLinks(false);
  browser_->document()->setDefaultFont(SystemFont(11));
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) browser_->scrollToAnchor(url.fragment());
  });
  layout->addWidget(browser_);
}

HelpViewer* HelpViewer::Current() { return g_viewer.data(); }

HelpViewer* HelpViewer::Open(const QString& argument, QWidget* owner) {
  if (g_viewer == nullptr) {
    auto* viewer = new HelpViewer(owner);
    auto* window = new PageWindow(viewer, owner);
    window->setModal(false);
    // The window goes first (it hands the page back), then the page.
    connect(window, &QDialog::finished, viewer, [viewer, window] {
      // Cleared before closed is emitted, so an Open called from a handler of that signal makes a
      // new viewer instead of reusing this one.
      g_viewer = nullptr;
      emit viewer->closed();
      window->deleteLater();
    });
    connect(window, &QObject::destroyed, viewer, [viewer] { viewer->deleteLater(); });
    g_viewer = viewer;
  }
  // Runs for an existing viewer too: a second call replaces the text, and its owner argument is
  // not used.
  g_viewer->Show(argument);
  return g_viewer.data();
}

void HelpViewer::Show(const QString& argument) {
  // "file:" + path + "#" + anchor.
  QString rest = argument.startsWith(QStringLiteral("file:")) ? argument.mid(5) : argument;
  // "file:\a.htm#top" gives the path "\a.htm" and the anchor "top". The first "#" splits, and
  // without one the anchor is empty.
  const int hash = rest.indexOf('#');
  anchor_ = hash < 0 ? QString() : rest.mid(hash + 1);
  const QString path = hash < 0 ? rest : rest.left(hash);
  bool found = false;
  const QString html = ReadHelpFile(path, &found);
  if (found) {
    browser_->setHtml(html);
  } else {
    // Both texts are escaped, since setHtml would take a "<" or "&" in the path as markup.
    browser_->setHtml(QStringLiteral("<p>%1</p><p>%2</p>").arg(Res().Message("help_missing").toHtmlEscaped(),
                                                            path.toHtmlEscaped()));
  }
  // The anchor is looked up in the loaded document, so this has to follow setHtml.
  if (!anchor_.isEmpty()) browser_->scrollToAnchor(anchor_);
  window()->show();
  window()->raise();
  window()->activateWindow();
}

QString HelpViewer::Title() const { return Res().Text("help.title"); }

MenuBarSpec HelpViewer::MenuBar() const { return OneKeyBar(kCommandOk, Res().Text("softkey.ok")); }

bool HelpViewer::OnCommand(uint32_t id) {
  // The base handler is not called, so the help command stays unhandled here. Cancel closes the
  // viewer just as OK does, with the OK result.
  if (id == kCommandOk || id == kCommandCancel) {
    Close();
    return true;
  }
  return false;
}

void HelpViewer::Close() {
  if (window() != nullptr) window()->done(kResultOk);
}

}  // namespace talvo::ui
