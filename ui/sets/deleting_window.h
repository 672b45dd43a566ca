#pragma once
// The "Deleting" window (dialog 272) of a backup set's deletion: the set's name, a bar of
// the share removed and the soft key "Cancel". The files go one after the other on the
// window thread, the window kept alive between them; "Cancel" stops before the next one
// and leaves the rest of the set where it is.
//
// Threading: the window thread.

#include <QLabel>

#include <string>

#include "base/error_code.h"
#include "ui/controls/gradient_progress.h"
#include "ui/framework/dialog_page.h"

namespace talvo::ui {

class DeletingWindow : public DialogPage {
  Q_OBJECT

 public:
  DeletingWindow(std::u16string folder, const QString& name, QWidget* owner);

  // Shows the window, deletes the folder with everything in it and closes. 0, 12000 when
  // cancelled, or the first error of deleting (what could be removed is gone).
  ErrorCode Run();

  GradientProgressCtrl* bar() const { return bar_; }

  QString Title() const override;
  MenuBarSpec MenuBar() const override;
  bool OnCommand(uint32_t id) override;
  void OnInitDialog() override;

 protected:
  void OnCloseRequest() override { cancelled_ = true; }

 private:
  void Work();

  std::u16string folder_;
  GradientProgressCtrl* bar_;
  ErrorCode result_ = err::kOk;
  bool cancelled_ = false;
  bool done_ = false;
};

}  // namespace talvo::ui
