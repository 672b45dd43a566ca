/*
 * Shows the progress of an operation in a modal window and passes on requests to cancel it. Run
 * opens the dialog, OnInitDialog prepares the device and queues the start, and the driver then
 * reports through the Show methods, which move their work to the window thread. A cancel is only a
 * request made through the display; the window stays until the completion message arrives.
 * Completed stores the result and ends the dialog, and Run returns that result.
 */
#include "ui/main/progress_window.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include "core/trace_log.h"
#include "platform/device.h"
#include "platform/shell/shell_service.h"
#include "ui/framework/page_window.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/main/command_ids.h"

namespace talvo::ui {
namespace {

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

ProgressWindow::ProgressWindow(OperationDriver* driver, int mode, bool with_cancel, QWidget* owner)
    : DialogPage(269, owner), driver_(driver), display_(this), with_cancel_(with_cancel), mode_(mode) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(Px(8), Px(10), Px(8), Px(8));
  grid->setHorizontalSpacing(Px(4));
  grid->setVerticalSpacing(Px(6));
  auto label = [this](int index, const QString& text, bool bold) {
    auto* l = new QLabel(text, this);
    l->setFont(SystemFont(11, bold));
    l->setTextFormat(Qt::PlainText);
    labels_[index] = l;
    return l;
  };
  grid->addWidget(label(kProgressProjectLabel, Res().Dialog(269, 1053), true), 0, 0);
  grid->addWidget(label(kProgressProjectName, QString(), false), 0, 1);
  grid->addWidget(label(kProgressSetLabel, Res().Dialog(269, 1055), true), 1, 0);
  grid->addWidget(label(kProgressSetName, QString(), false), 1, 1);
  labels_[kProgressSetName]->setWordWrap(true);
  labels_[kProgressProjectName]->setWordWrap(true);
  grid->addWidget(label(kProgressPhaseText, Res().Dialog(269, 1003), false), 2, 0, 1, 2);
  overall_ = new GradientProgressCtrl(this);
  phase_ = new GradientProgressCtrl(this);
  grid->addWidget(overall_, 3, 0, 1, 2);
  grid->addWidget(phase_, 4, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(5, 1);
  // Touches the bars and the five labels, so it has to follow their creation.
  ApplyMode(mode);
}

// Both steps belong in the body, because the labels, the bars and the display must still exist
// while the worker finishes.
ProgressWindow::~ProgressWindow() {
  // The call watch goes first: it posts to this window from its own thread.
  ReleaseDevice();
  // The worker may still be returning from its last call into this window.
  driver_->Join();
}

QLabel* ProgressWindow::text_line(int index) const {
  return index >= 0 && index < 7 ? labels_[index] : nullptr;
}

QString ProgressWindow::Title() const { return Res().Text("app.title"); }

MenuBarSpec ProgressWindow::MenuBar() const {
  if (!with_cancel_) return {};
  return OneKeyBar(kCommandCancel, Res().Text("softkey.cancel"));
}

// The device is released before the caller gets the result, so whatever it shows next appears with
// the start icon restored. The destructor's second release then finds nothing to do.
ErrorCode ProgressWindow::Run() {
  DoModal();
  ReleaseDevice();
  return result_;
}

void ProgressWindow::OnInitDialog() {
  platform::Device& device = *platform::CurrentDevice();
  if (window() != nullptr) window()->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Remembers whether hiding worked, so that ReleaseDevice shows the icon again only if this
  // window hid it.
  start_icon_hidden_ = device.shell().SetStartIconShown(false) == err::kOk;
  (void)device.shell().StopActiveSync();  // as the shell's call, its result is not looked at
  keep_alive_ = std::make_unique<KeepAliveTimer>(device);
  // The watch's thread posts; the destructor ends the watch before the window goes.
  const ErrorCode watch = WatchIncomingCall(
      device, [this] { QMetaObject::invokeMethod(this, [this] { OnIncomingCall(); }, Qt::QueuedConnection); },
      &call_watch_);
  // Without the watch the operation still runs; an incoming call just does not cancel it.
  if (watch != err::kOk) TraceLog::logError(0, u"WatchIncomingCall", watch);
  // The window is up first; the operation starts from its own message queue (0x806A).
  QTimer::singleShot(0, this, [this] { AttachAndRun(); });
}

// Can be called repeatedly: the pointers are empty and the flag is false after the first time.
void ProgressWindow::ReleaseDevice() {
  call_watch_.reset();
  keep_alive_.reset();
  if (start_icon_hidden_) {
    start_icon_hidden_ = false;
    (void)platform::CurrentDevice()->shell().SetStartIconShown(true);  // nothing else to try
  }
}

// The display gets its mode before the driver starts to report through it.
void ProgressWindow::AttachAndRun() {
  display_.SetMode(mode_);
  driver_->AttachAndRun(this, &display_);
}

// The dialog is not ended here, since the operation may still be using the window.
bool ProgressWindow::OnCommand(uint32_t id) {
  if (id == kCommandCancel && with_cancel_) {
    TraceLog::log(1, u"User: Cancel\n");
    display_.RequestCancel(err::kAborted);
    return true;
  }
  return false;
}

// Closing counts as a cancel, and does nothing once the operation has completed or when cancelling
// is not offered.
void ProgressWindow::OnCloseRequest() {
  if (!completed_ && with_cancel_) display_.RequestCancel(err::kAborted);
}

// Does not look at with_cancel_: a call requests the cancel even in a window without the key. The
// separate error code tells it from the user's cancel.
void ProgressWindow::OnIncomingCall() { display_.RequestCancel(err::kOperationAbortedByCall); }

// Return and Enter are consumed here, so the base class does not act on them.
void ProgressWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  DialogPage::keyPressEvent(event);
}

void ProgressWindow::OnProgressModeMessage(uint64_t wparam) {
  ApplyMode(wparam == 0 ? kProgressNoPhaseBar : kProgressShowAll);
}

// The minimal mode hides both bars and the texts; the mode without the phase bar hides just that
// bar.
void ProgressWindow::ApplyMode(int mode) {
  mode_ = mode;
  const bool texts = mode != kProgressMinimal;
  phase_->setVisible(mode == kProgressShowAll);
  overall_->setVisible(texts);
  for (int index : {kProgressPhaseText, kProgressProjectLabel, kProgressProjectName, kProgressSetLabel,
                    kProgressSetName}) {
    labels_[index]->setVisible(texts);
  }
}

// From another thread the body runs later, after the caller has gone on, so it must own the data
// it uses. With this window as the context object, Qt drops calls still queued when the window is
// destroyed.
void ProgressWindow::OnWindowThread(std::function<void()> body) {
  if (QThread::currentThread() == thread()) {
    body();
  } else {
    QMetaObject::invokeMethod(this, std::move(body), Qt::QueuedConnection);
  }
}

void ProgressWindow::ShowBar(int bar, int percent) {
  OnWindowThread([this, bar, percent] { (bar == kProgressPhaseBar ? phase_ : overall_)->SetPos(percent); });
}

void ProgressWindow::ShowText(int index, std::u16string_view text) {
  // Guards the array access below; an index outside the range is ignored.
  if (index < kProgressPhaseText || index > kProgressSetName) return;
  // The text is copied before the call is queued, because the view may point to memory that is
  // gone when the body runs.
  OnWindowThread([this, index, copy = Q(text)] { labels_[index]->setText(copy); });
}

void ProgressWindow::ShowMode(int mode) {
  OnWindowThread([this, mode] { ApplyMode(mode); });
}

// Queued even on the window thread, so the dialog does not end inside the driver's call, and
// updates the same thread posted earlier are shown first.
void ProgressWindow::OnOperationCompleted(ErrorCode result) {
  // Message 0x806B, wParam the result.
  QMetaObject::invokeMethod(this, [this, result] { Completed(result); }, Qt::QueuedConnection);
}

// The result is stored before the dialog ends because Run reads it afterwards. The dialog's own
// code is kResultOk even for a failed operation.
void ProgressWindow::Completed(ErrorCode result) {
  completed_ = true;
  result_ = result;
  EndDialog(kResultOk);
}

}  // namespace talvo::ui
