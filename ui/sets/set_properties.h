#pragma once
// The properties of a backup set (dialog 265): where it was made ("Created on: ..."), its
// icon (five icon buttons), the user's note and whether it is pinned (protected from
// rotation). "Done" writes icon and note when either changed; the pin is the caller's to
// apply (pinning renames the set's folder).
//
// Threading: the window thread.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <vector>

#include "project/set_comment.h"
#include "ui/controls/icon_button.h"
#include "ui/framework/dialog_page.h"

namespace talvo {
class Prompter;
}

namespace talvo::ui {

class SetPropertiesPage : public DialogPage {
  Q_OBJECT

 public:
  // `pinned` is Qt::PartiallyChecked when several sets of different pin states are edited.
  SetPropertiesPage(std::u16string set_path, Qt::CheckState pinned, Prompter* prompter, QWidget* owner);

  QLabel* created_on() const { return created_; }
  TIconBtnCtrl* icon_button(int index) const { return icons_[static_cast<size_t>(index)]; }
  QLineEdit* note() const { return note_; }
  QCheckBox* pin() const { return pin_; }
  uint32_t chosen_icon() const { return icon_; }

  QString Title() const override;
  MenuBarSpec MenuBar() const override;
  bool OnCommand(uint32_t id) override;
  QString HelpAnchor() const override { return QStringLiteral("BackupSetProperties"); }

 private:
  void ChooseIcon(uint32_t icon);

  std::u16string set_path_;
  Prompter* prompter_;
  SetComment comment_;
  uint32_t icon_ = 0;
  QLabel* created_;
  std::vector<TIconBtnCtrl*> icons_;
  QLineEdit* note_;
  QCheckBox* pin_;
};

// "Created on: %s, %s" with the OEM text and the system version recorded in the set.
QString CreatedOnText(const SetComment& comment);
// The image of a set's own icon (0-4) in the list's size.
QPixmap SetIconImage(uint32_t icon);

}  // namespace talvo::ui
