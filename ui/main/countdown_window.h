#pragma once
// The countdown before a scheduled backup: "Scheduled backup starts in %d sec..." counted
// down from 10 on the device clock, with the buttons "Backup" (go now), "Wait 2 min" and
// "Cancel". It ends with 1 when the time runs out or "Backup" is pressed, 1043 for "Wait
// 2 min" (also when a call comes in), 2 for "Cancel".
//
// Threading: the window thread. The seconds are slept on the device clock by a small
// ticker thread that only posts to the window; the window stops and joins it when it
// goes.

#include <QLabel>
#include <QPushButton>

#include <atomic>
#include <memory>
#include <thread>

#include "device/incoming_call_watch.h"
#include "ui/framework/dialog_page.h"

namespace talvo::ui {

inline constexpr int kCountdownGo = 1;
inline constexpr int kCountdownWait = 1043;
inline constexpr int kCountdownCancel = 2;

class CountdownWindow : public DialogPage {
  Q_OBJECT

 public:
  explicit CountdownWindow(QWidget* owner);
  ~CountdownWindow() override;

  QString Title() const override;
  void OnInitDialog() override;
  bool OnCommand(uint32_t id) override;

  // An incoming call: wait two minutes.
  void OnIncomingCall();
  QLabel* text_line() const { return text_; }
  QPushButton* button(int result) const;
  int counter() const { return counter_; }
  // One second of the device clock has passed (the ticker's post).
  void Tick();

  // The ticker's link to the window: `window` is cleared when the window goes and read
  // on the window thread only (the ticks are queued to it); `stop` ends the ticker.
  struct Link {
    CountdownWindow* window = nullptr;
    std::atomic<bool> stop{false};
  };

 private:

  QLabel* text_;
  QPushButton* go_;
  QPushButton* wait_;
  QPushButton* cancel_;
  int counter_ = 11;
  std::shared_ptr<Link> link_;
  std::thread ticker_;
  std::unique_ptr<IncomingCallWatch> call_watch_;
};

}  // namespace talvo::ui
