/*
 * Carries out the start-up's window steps with Qt, creating the QApplication at the first step
 * that needs it. RunMainWindow builds the frame, links it to the process table if there is a
 * client, reports the creation and then blocks in the event loop until the frame emits closed. The
 * frame outlives that loop and is destroyed by DestroyMainWindow or the destructor.
 */
#include "ui/app/startup_windows.h"

#include <QTimer>


#include "core/prompter.h"
#include "core/trace_log.h"
#include "ui/framework/custom_controls.h"
#include "ui/framework/message_box.h"
#include "ui/framework/resources.h"
#include "ui/main/device_window_link.h"
#include "ui/main/main_frame.h"
#include "ui/main/scheduled_run_link.h"

namespace talvo::ui {
namespace {

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QtStartupWindows::QtStartupWindows(int& argc, char** argv, platform::ProcessClient* client)
    : argc_(argc), argv_(argv), client_(client) {}

// The order matters: the link was created with a pointer to the frame, and widgets must be
// destroyed while the QApplication still exists.
QtStartupWindows::~QtStartupWindows() {
  link_.reset();
  frame_.reset();
  app_.reset();
}

void QtStartupWindows::EnsureApplication() {
  if (app_ == nullptr) {
    // QApplication keeps using argc by reference, so the caller's variable must outlive this
    // object.
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setApplicationName(QStringLiteral("TalvoBackup"));
    // Closing a message box or the countdown must not end the program; the closed handler in
    // RunMainWindow does that.
    QApplication::setQuitOnLastWindowClosed(false);
  }
}

void QtStartupWindows::UseLanguageModule(const LanguageModule& module) {
  EnsureApplication();
  Res().UseModule(module);
}

void QtStartupWindows::FreeLanguageModule() { Res().FreeModule(); }

std::u16string QtStartupWindows::ResourceString(uint32_t id) { return Res().String(id).toStdU16String(); }

void QtStartupWindows::RegisterControls() {
  EnsureApplication();
  RegisterCustomControls();
}

void QtStartupWindows::UnregisterControls() { UnregisterCustomControls(); }

bool QtStartupWindows::DecideCountdown(StartRequest* request) {
  EnsureApplication();
  return ui::DecideCountdown(request, nullptr);
}

ErrorCode QtStartupWindows::RunMainWindow(const StartRequest& request, void (*on_created)()) {
  EnsureApplication();
  frame_ = std::make_unique<MainFrame>(request);
  const ErrorCode created = frame_->Create();
  if (created != err::kOk) return created;
  if (client_ != nullptr) {
    // A failure here is only logged: the window still runs, but without a link.
    if (const ErrorCode e = DeviceWindowLink::Create(client_, frame_.get(), &link_)) {
      TraceLog::logError(0, u"CantRegisterMainWindow", e);
    }
  }
  on_created();
  QObject::connect(frame_.get(), &MainFrame::closed, app_.get(), [this] {
    // Others no longer find the window once it is closing.
    link_.reset();
    // The zero timer runs quit in a later turn of the loop, after the code that emitted closed has
    // returned.
    QTimer::singleShot(0, qApp, &QApplication::quit);
  });
  app_->exec();
  return err::kOk;
}

void QtStartupWindows::DestroyMainWindow() {
  link_.reset();
  if (frame_ != nullptr) frame_->hide();
  frame_.reset();
}

void QtStartupWindows::ShowErrorBox(std::u16string_view text) {
  EnsureApplication();
  ShowMessageBox(nullptr, Q(text), Res().Text("caption.error"), kMbOk | kMbIconStop);
}

void QtStartupWindows::ShowCrashBox(std::u16string_view exception_name) {
  EnsureApplication();
  ShowMessageBox(frame_.get(), Q(exception_name), Res().Message("crash"), kMbOk | kMbIconStop);
}

}  // namespace talvo::ui
