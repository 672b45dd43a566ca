#pragma once
// One screen of the device as a window shows it: the shell's navigation bar at the top
// (the window's title, the time or the "ok" button of a dialog), the window's own area,
// the input panel when it is up, and the menu bar with the two soft keys at the bottom.
// The main frame and every full-screen dialog are one such screen each.
//
// Threading: the window thread.

#include <QWidget>

#include "ui/framework/screen_metrics.h"
#include "ui/framework/soft_key_bar.h"

namespace talvo::ui {

class InputPanelKeyboard;

class NavigationBar : public QWidget {
  Q_OBJECT

 public:
  explicit NavigationBar(QWidget* parent = nullptr);
  void SetTitle(const QString& title);
  const QString& title() const { return title_; }
  // The shell's "ok" button (the dialog's Done), in place of the time.
  void SetDoneButton(bool shown);
  bool done_button() const { return done_; }
  // Where the title is drawn (beside the time or the "ok" button), and in what font.
  QRect TitleRect() const;
  static QFont TitleFont() { return SystemFont(12, true); }

 signals:
  void donePressed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect DoneRect() const;
  QString TimeText() const;

  QString title_;
  bool done_ = false;
};

class DeviceScreen : public QWidget {
  Q_OBJECT

 public:
  explicit DeviceScreen(QWidget* parent = nullptr);

  NavigationBar* navigation() const { return navigation_; }
  SoftKeyBar* soft_keys() const { return soft_keys_; }
  // Puts `content` into the window's area (the screen takes no ownership from the caller
  // beyond Qt's parenting; a previous content is detached, not deleted).
  void SetContent(QWidget* content);
  QWidget* content() const { return content_; }
  // The height left to the window's area (less while the input panel is up).
  int VisibleHeight() const;

 private:
  void ShowPanel(bool up);

  NavigationBar* navigation_;
  QWidget* area_;
  QWidget* content_ = nullptr;
  InputPanelKeyboard* keyboard_;
  SoftKeyBar* soft_keys_;
};

}  // namespace talvo::ui
