#pragma once
// Test support for the windows: the application on the offscreen platform, a fresh device
// with the program's state reset around each test, and helpers that answer the message
// boxes and pages that a command opens.

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project/project.h"
#include "tests/support/test_device.h"
#include "ui/main/main_frame.h"

namespace talvo::ui::testing {

// What a handler saw of one modal window.
struct SeenModal {
  QString kind;     // "message" or the page's class name
  QString text;     // a message box's text
  QString caption;  // a message box's caption, a page's title
};

// Answers the modal windows that open while a command runs, in order: each handler gets
// the window and closes it (for instance with AnswerMessage). Windows beyond the handlers
// are closed with their cancelling answer and recorded. Everything seen is recorded.
class ModalScript {
 public:
  using Handler = std::function<void(QWidget* modal)>;
  ModalScript();
  ~ModalScript();

  void Then(Handler handler) { handlers_.push_back(std::move(handler)); }
  // A message box answered with `answer` (kIdOk, kIdYes, ...).
  void ThenAnswer(int answer);
  const std::vector<SeenModal>& seen() const { return seen_; }
  size_t pending() const { return handlers_.size() - next_; }

 private:
  void Poll();

  std::vector<Handler> handlers_;
  size_t next_ = 0;
  std::vector<SeenModal> seen_;
  std::vector<QPointer<QWidget>> known_;  // windows handled already; null once gone
  std::unique_ptr<QObject> timer_;
};

// A fixture with a fresh device (manual clock), the options loaded, the project list and
// the card list rebuilt, and the controls registered on the low-resolution screen.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  talvo::testing::TestDevice& dev() { return *dev_; }
  platform::ManualClock* clock() { return dev_->clock(); }
  // Moves the device clock on, so that the next tap is no double tap.
  void Wait(uint64_t ms = 1000) { clock()->Advance(ms); }
  // The trace log as text (enable it with trace_level in SetUp's options).
  std::string TraceLogText();
  // Creates a named project on the card "Storage Card".
  void AddProject(const std::u16string& name);
  // Schedules `project` for a full backup every day at the device clock's current minute,
  // saves it and allows scheduled backups; the minute's start (the alarm's time).
  FileTime ScheduleFullBackupNow(Project& project);

  std::unique_ptr<talvo::testing::TestDevice> dev_;
};

// A WindowTest with the program's main window, as a user's start of the program opens it
// (no scheduled time). The derived SetUp fills the device and options first, then calls
// OpenMainFrame; TearDown closes the window before the device goes.
class MainFrameTest : public WindowTest {
 protected:
  void TearDown() override;

  // Fatal failure when the window cannot be made.
  void OpenMainFrame();
  MainFrame& frame() { return *frame_; }

  std::unique_ptr<MainFrame> frame_;
};

// Lets queued events run.
void ProcessEvents();

}  // namespace talvo::ui::testing
