#pragma once
// The options dialog (the sheet "Options"): "Behavior after backup", "Scheduler Options",
// "Auto enter PIN" and "Log Setup". The pages write straight into the program-wide
// options, which are saved when the program ends normally.
//
// Threading: the window thread.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>

#include "ui/framework/dialog_page.h"
#include "ui/framework/property_sheet.h"

namespace talvo {
class Prompter;
}

namespace talvo::ui {

// "Behavior after backup" (dialog 261).
class BehaviorPage : public DialogPage {
  Q_OBJECT

 public:
  explicit BehaviorPage(QWidget* owner);
  QComboBox* beep() const { return beep_; }
  QComboBox* report() const { return report_; }
  QComboBox* turn_off() const { return turn_off_; }
  QComboBox* exit() const { return exit_; }
  bool StoreAndValidate() override;
  QString HelpAnchor() const override { return QStringLiteral("ManualBackupOptions"); }

 private:
  QComboBox* beep_;
  QComboBox* report_;
  QComboBox* turn_off_;
  QComboBox* exit_;
};

// "Scheduler Options" (dialog 260).
class SchedulerOptionsPage : public DialogPage {
  Q_OBJECT

 public:
  explicit SchedulerOptionsPage(QWidget* owner);
  QCheckBox* allow() const { return allow_; }
  QLineEdit* battery() const { return battery_; }
  QCheckBox* turn_off() const { return turn_off_; }
  QCheckBox* abort_button() const { return abort_; }
  QCheckBox* countdown() const { return countdown_; }
  bool StoreAndValidate() override;
  QString HelpAnchor() const override { return QStringLiteral("SchedulerOptions"); }

 private:
  QCheckBox* allow_;
  QLineEdit* battery_;
  QCheckBox* turn_off_;
  QCheckBox* abort_;
  QCheckBox* countdown_;
};

// "Auto enter PIN" (dialog 282).
class PinPage : public DialogPage {
  Q_OBJECT

 public:
  PinPage(Prompter* prompter, QWidget* owner);
  QCheckBox* use_pin() const { return use_; }
  QLineEdit* pin() const { return pin_; }
  QLineEdit* retype() const { return retype_; }
  bool StoreAndValidate() override;
  QString HelpAnchor() const override { return QStringLiteral("PINOptions"); }

 private:
  Prompter* prompter_;
  QCheckBox* use_;
  QLineEdit* pin_;
  QLineEdit* retype_;
  std::u16string shown_;  // the PIN shown when the page opened
};

// "Log Setup" (dialog 19).
class LogSetupPage : public DialogPage {
  Q_OBJECT

 public:
  LogSetupPage(Prompter* prompter, QWidget* owner);
  QCheckBox* enable() const { return enable_; }
  QComboBox* level() const { return level_; }
  QPushButton* view() const { return view_; }
  QPushButton* clear() const { return clear_; }
  bool StoreAndValidate() override;
  bool OnCommand(uint32_t id) override;
  QString HelpAnchor() const override { return QStringLiteral("LogOptions"); }

  // The trace log as the viewer shows it: CRs dropped, each LF a "<br>".
  static QString LogHtml(const std::string& ansi_text);

 private:
  Prompter* prompter_;
  QCheckBox* enable_;
  QLabel* level_label_;
  QComboBox* level_;
  QPushButton* view_;
  QPushButton* clear_;
};

// The sheet with the four pages (the options are written as the pages store).
std::unique_ptr<PropertySheet> MakeOptionsSheet(Prompter* prompter, QWidget* owner);
// Runs it; true when accepted.
bool OptionsDialog(Prompter* prompter, QWidget* owner);

}  // namespace talvo::ui
