#pragma once
// The progress window of an operation (dialog 269): "Project:" and "Backup set:" lines,
// the operation's text line, the overall and the current-item gradient bars, and the one
// soft key "Cancel". Opening it puts the window on top, hides the shell's Start icon, stops
// ActiveSync, keeps the device awake (KeepAliveTimer) and watches for an incoming call,
// which stops the operation with 0x20000070; then it attaches the window and its progress
// display to the operation and resumes the operation's worker. The worker's end closes it
// with the operation's result, and the Start icon, the keep-alive and the watch go with
// it. The Enter key is swallowed, and closing the window asks the operation to stop
// instead of leaving it.
//
// Threading: the window lives on the window thread; the worker reports through the
// progress display (ProgressView) and the completion (OperationListener), and the call
// watch from its own thread, all of which carry what they get to the window thread.

#include <QLabel>

#include <atomic>
#include <memory>

#include "device/incoming_call_watch.h"
#include "device/keep_alive.h"
#include "engine/operation_driver.h"
#include "engine/operation_listener.h"
#include "engine/progress_display.h"
#include "ui/controls/gradient_progress.h"
#include "ui/framework/dialog_page.h"

namespace talvo::ui {

class ProgressWindow : public DialogPage, public ProgressView, public OperationListener {
  Q_OBJECT

 public:
  // `driver` has a suspended worker (StartWorker); `mode` is the display mode to open in
  // (1 for a manual backup); without `with_cancel` there is no soft key.
  ProgressWindow(OperationDriver* driver, int mode, bool with_cancel, QWidget* owner);
  ~ProgressWindow() override;

  // Opens the window, runs the operation and returns its result once the worker ended.
  ErrorCode Run();

  ProgressDisplay* display() { return &display_; }
  GradientProgressCtrl* overall_bar() const { return overall_; }
  GradientProgressCtrl* phase_bar() const { return phase_; }
  QLabel* text_line(int index) const;
  int mode() const { return mode_; }

  // Message 0x8064: mode 1 for wParam 0, mode 0 for any other.
  void OnProgressModeMessage(uint64_t wparam);
  // Message 0x8068: an incoming call stops the operation with its own cancel code.
  void OnIncomingCall();

  QString Title() const override;
  MenuBarSpec MenuBar() const override;
  bool OnCommand(uint32_t id) override;
  void OnInitDialog() override;

  // ProgressView and OperationListener, from the worker.
  void ShowBar(int bar, int percent) override;
  void ShowText(int index, std::u16string_view text) override;
  void ShowMode(int mode) override;
  void OnOperationCompleted(ErrorCode result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void OnCloseRequest() override;

 private:
  void ApplyMode(int mode);
  void AttachAndRun();
  // Gives back what the opening took from the device (the Start icon, the keep-alive,
  // the call watch); once.
  void ReleaseDevice();
  void Completed(ErrorCode result);
  // Runs `body` on the window thread (at once when already there).
  void OnWindowThread(std::function<void()> body);

  OperationDriver* driver_;
  ProgressDisplay display_;
  bool with_cancel_;
  int mode_;
  ErrorCode result_ = err::kOk;
  bool completed_ = false;
  GradientProgressCtrl* overall_;
  GradientProgressCtrl* phase_;
  QLabel* labels_[7] = {};  // by the display's text indices; 0 and 1 are unused (bars)
  bool start_icon_hidden_ = false;
  std::unique_ptr<KeepAliveTimer> keep_alive_;
  std::unique_ptr<IncomingCallWatch> call_watch_;
};

}  // namespace talvo::ui
