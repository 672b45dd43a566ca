#pragma once
// The main page (dialog 251): when the current project was last backed up and when the
// next scheduled backup is due, and buttons for the frequent commands: two large ones in
// basic mode ("Backup", "Restore"), seven in advanced mode. Every control sends its
// command to the main frame.
//
// Threading: the window thread.

#include <QLabel>

#include <map>

#include "ui/controls/icon_button.h"
#include "ui/controls/push_ctrl.h"
#include "ui/framework/dialog_page.h"

namespace talvo::ui {

class MainView : public DialogPage {
  Q_OBJECT

 public:
  explicit MainView(QWidget* owner);

  // Shows the controls of the mode and puts the focus on "Update" or "Backup".
  void SetAdvanced(bool advanced);
  bool advanced() const { return advanced_; }

  void SetProjectName(const QString& name);
  void SetLastBackup(const QString& value, const QPixmap& status_image);
  void SetNextBackup(const QString& value);

  TPushCtrl* last_backup() const { return last_; }
  TPushCtrl* next_backup() const { return next_; }
  QLabel* project_title() const { return title_; }
  // The button of a control identifier, or null.
  TIconBtnCtrl* button(int id) const;
  // The buttons shown in the current mode.
  std::vector<TIconBtnCtrl*> visible_buttons() const;

  bool OnCommand(uint32_t id) override;
  void Relayout() override;

 signals:
  void command(uint32_t id);

 private:
  TIconBtnCtrl* AddButton(int id, const char* text_key, uint32_t command, bool basic);

  bool advanced_ = false;
  QLabel* title_;
  QWidget* rule_;
  TPushCtrl* last_;
  TPushCtrl* next_;
  std::map<int, TIconBtnCtrl*> buttons_;
  std::map<int, uint32_t> commands_;  // control -> command it sends
  std::vector<int> basic_;
  std::vector<int> advanced_order_;
};

}  // namespace talvo::ui
