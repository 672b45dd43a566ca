#pragma once
// The restore dialog (dialog 253): the number of files in the set, "Full Restore (All
// files)" with "Restore Now...", "Partial Restore (Custom)" with "Select Files...", and
// "Force exact backup copy", which is offered only for a set that nothing was left out of.
// The soft key "Back" returns without a restore.
//
// Threading: the window thread.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "ui/framework/dialog_page.h"

namespace talvo::ui {

class RestoreChoicePage : public DialogPage {
  Q_OBJECT

 public:
  enum Choice { kBack = kResultCancel, kFull = 1101, kPartial = 1102 };

  RestoreChoicePage(std::u16string_view set_path, size_t file_count, QWidget* owner);

  QCheckBox* exact_copy() const { return exact_; }
  QPushButton* restore_now() const { return full_; }
  QPushButton* select_files() const { return partial_; }
  bool exact_copy_chosen() const { return exact_->isEnabled() && exact_->isChecked(); }

  QString Title() const override;
  MenuBarSpec MenuBar() const override;
  bool OnCommand(uint32_t id) override;
  QString HelpAnchor() const override { return QStringLiteral("Restore"); }

 private:
  QCheckBox* exact_;
  QPushButton* full_;
  QPushButton* partial_;
};

}  // namespace talvo::ui
