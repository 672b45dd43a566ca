#pragma once
// The full-screen window of a modal page: one device screen placed exactly over the
// owner's, with the page's title, soft keys and optional "ok" button. Closing it ends the
// page with the cancel result. The window borrows the page: it never deletes it.
//
// Threading: the window thread.

#include <QDialog>

#include "ui/framework/device_screen.h"
#include "ui/framework/menu_spec.h"

namespace talvo::ui {

class DialogPage;

class PageWindow : public QDialog {
  Q_OBJECT

 public:
  PageWindow(DialogPage* page, QWidget* owner);
  ~PageWindow() override;

  DialogPage* page() const { return page_; }
  DeviceScreen* screen() const { return screen_; }
  void ApplyMenuBar(const MenuBarSpec& spec);

  // Where a full-screen window over `owner` goes (the owner's screen, else the device
  // screen at the top left of the desktop).
  static QPoint ScreenOrigin(QWidget* owner);

  // Escape or the window manager's close: the page decides (DialogPage::OnCloseRequest).
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  DialogPage* page_;
  DeviceScreen* screen_;
  QPoint origin_;
};

}  // namespace talvo::ui
