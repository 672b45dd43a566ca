#pragma once
// The welcome of the first start (dialog 274), with the soft keys "Ok" and "Quick Tour".
//
// Threading: the window thread.

#include "ui/framework/dialog_page.h"

namespace talvo::ui {

class WelcomePage : public DialogPage {
  Q_OBJECT

 public:
  // The result of "Quick Tour".
  static constexpr int kQuickTour = 3;

  explicit WelcomePage(QWidget* owner);
  QString Title() const override;
  MenuBarSpec MenuBar() const override;
  bool OnCommand(uint32_t id) override;
};

}  // namespace talvo::ui
