/*
 * Runs the countdown dialog from ticks that a second thread posts to the window thread.
 * OnInitDialog starts the call watch and the ticker; each Tick lowers the counter and shows it,
 * and the last one ends the dialog. Both threads reach the window only through the shared Link,
 * which outlives it for calls still in the queue.
 */
#include "ui/main/countdown_window.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include "platform/device.h"
#include "platform/power/power_service.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {
namespace {

constexpr uint32_t kCommandWait = 1043;

// Sleeps the countdown's seconds on the device clock (the first tick after 1 ms) and
// posts each tick to the window while it is there.
void RunTicker(std::shared_ptr<CountdownWindow::Link> link, platform::Device* device, int ticks) {
  for (int i = 0; i < ticks; ++i) {
    // The short first wait makes the text appear at once instead of after a second.
    if (!device->clock().SleepUnless(i == 0 ? 1 : 1000, link->stop)) break;
    QMetaObject::invokeMethod(
        qApp,
        [link] {
          if (link->window != nullptr) link->window->Tick();
        },
        Qt::QueuedConnection);
  }
}

}  // namespace

CountdownWindow::CountdownWindow(QWidget* owner) : DialogPage(0, owner), link_(std::make_shared<Link>()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(8), Px(12), Px(8), Px(8));
  layout->setSpacing(Px(8));
  text_ = new QLabel(this);
  text_->setFont(SystemFont(11, true));
  text_->setWordWrap(true);
  layout->addWidget(text_);
  auto make = [this, layout](const char* key, uint32_t command) {
    auto* b = new QPushButton(Res().Text(key), this);
    b->setFont(SystemFont(10, false));
    connect(b, &QPushButton::clicked, this, [this, command] { SendCommand(command); });
    layout->addWidget(b);
    return b;
  };
  go_ = make("countdown.backup", kCommandOk);
  wait_ = make("countdown.wait", kCommandWait);
  cancel_ = make("countdown.cancel", kCommandCancel);
  layout->addStretch(1);
  link_->window = this;
}

// The window pointer is cleared on the window thread, where queued calls read it, so late ones do
// nothing. The stop flag must be set before the join, which would otherwise wait for the remaining
// ticks.
CountdownWindow::~CountdownWindow() {
  call_watch_.reset();
  link_->window = nullptr;
  link_->stop.store(true);
  if (ticker_.joinable()) ticker_.join();
}

QString CountdownWindow::Title() const { return Res().Text("app.title"); }

QPushButton* CountdownWindow::button(int result) const {
  if (result == kCountdownGo) return go_;
  if (result == kCountdownWait) return wait_;
  return cancel_;
}

void CountdownWindow::OnInitDialog() {
  platform::Device* device = platform::CurrentDevice();
  (void)device->power().SetSystemPowerState(u"", platform::kPowerStateOn);
  // The watch calls from its own thread: the call reaches the window through its queue.
  (void)WatchIncomingCall(
      *device,
      [link = link_] {
        QMetaObject::invokeMethod(
            qApp, [link] { if (link->window != nullptr) link->window->OnIncomingCall(); }, Qt::QueuedConnection);
      },
      &call_watch_);
  device->ResetIdleTimer();
  // The first tick lowers 11 to 10 and shows 10, the tenth shows 1, and the eleventh reaches 0 and
  // starts the backup, about ten seconds after the first. The ticker gets the same number, so the
  // two must change together.
  counter_ = 11;
  ticker_ = std::thread(RunTicker, link_, device, counter_);
}

void CountdownWindow::Tick() {
  platform::CurrentDevice()->ResetIdleTimer();
  if (--counter_ > 0) {
    text_->setText(Res().Text("countdown.text").arg(counter_));
    return;
  }
  link_->stop.store(true);
  EndDialog(kCountdownGo);
}

bool CountdownWindow::OnCommand(uint32_t id) {
  if (id == kCommandOk || id == kCommandWait || id == kCommandCancel) {
    link_->stop.store(true);
    // The command id is itself the dialog's result, so these ids must stay equal to the kCountdown
    // constants that callers compare.
    EndDialog(static_cast<int>(id));
    return true;
  }
  return DialogPage::OnCommand(id);
}

void CountdownWindow::OnIncomingCall() { OnCommand(kCommandWait); }

}  // namespace talvo::ui
