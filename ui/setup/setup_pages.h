#pragma once
// The pages of the project setup and of the schedule dialog. Every page shows the values of
// the sheet's copy of the project and stores into it when the sheet's "Done" asks; a page
// that refuses has shown why.
//
// Threading: the window thread.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "project/item_tree.h"
#include "project/new_project_checks.h"
#include "project/project.h"
#include "ui/controls/web_link.h"
#include "ui/framework/dialog_page.h"
#include "ui/framework/property_sheet.h"
#include "ui/setup/project_setup.h"

namespace talvo::ui {

class CardWatch;

// What the pages of one sheet share. The sheet owns it; the pages borrow it.
struct SetupContext {
  Project* project = nullptr;  // the project being set up (written only on acceptance)
  Project copy;                // what the pages store into
  bool new_project = false;
  NewProjectPreset preset;
  Prompter* prompter = nullptr;
  PropertySheet* sheet = nullptr;
  // The folder that the General page created in this dialog, so that pressing "Done"
  // again after a later page refused does not find the new project's own folder "used";
  // removed again when the dialog is cancelled.
  std::u16string created_folder;
};

// "General" (dialog 254).
class GeneralPage : public DialogPage {
  Q_OBJECT

 public:
  GeneralPage(SetupContext* context, QWidget* owner);
  ~GeneralPage() override;

  QLineEdit* name_edit() const { return name_; }
  QComboBox* location() const { return location_; }
  QLineEdit* max_sets() const { return max_sets_; }
  QCheckBox* stop_apps() const { return stop_apps_; }
  QCheckBox* content_update() const { return content_update_; }
  TWebLink* exceptions() const { return exceptions_; }

  bool StoreAndValidate() override;
  bool OnCommand(uint32_t id) override;
  QString HelpAnchor() const override { return QStringLiteral("ProjectOptionsGeneral"); }
  // The storage cards changed: a removed card cancels the setup of a project other than
  // the default one; otherwise the location list is built again.
  void OnCardsChanged();

 private:
  void FillLocations(const std::u16string& keep_label);

  SetupContext* context_;
  QLineEdit* name_;
  QComboBox* location_;
  QLineEdit* max_sets_;
  QCheckBox* stop_apps_;
  QCheckBox* content_update_;
  TWebLink* exceptions_;
  std::vector<LabelledLocation> locations_;
  std::unique_ptr<CardWatch> card_watch_;
};

// "Encryption" (dialog 255).
class EncryptionPage : public DialogPage {
  Q_OBJECT

 public:
  EncryptionPage(SetupContext* context, QWidget* owner);

  QCheckBox* password_check() const { return password_check_; }
  QLineEdit* password() const { return password_; }
  QCheckBox* store_password() const { return store_; }
  QComboBox* method() const { return method_; }
  QCheckBox* known_files() const { return known_files_; }

  bool StoreAndValidate() override;
  QString HelpAnchor() const override { return QStringLiteral("ProjectOptionsEncryption"); }

 private:
  void Show(const struct EncryptionPageView& view);
  struct EncryptionPageView Current() const;

  SetupContext* context_;
  QCheckBox* password_check_;
  QLineEdit* password_;
  QCheckBox* store_;
  QComboBox* method_;
  QCheckBox* known_files_;
};

// "Compression" (dialog 256).
class CompressionPage : public DialogPage {
  Q_OBJECT

 public:
  CompressionPage(SetupContext* context, QWidget* owner);

  QCheckBox* compression() const { return check_; }
  QComboBox* level() const { return level_; }

  bool StoreAndValidate() override;
  QString HelpAnchor() const override { return QStringLiteral("ProjectOptionsCompression"); }

 private:
  SetupContext* context_;
  QCheckBox* check_;
  QComboBox* level_;
};

// "What to backup" (dialog 268): the item tree with its check boxes and, above it, the
// counts of checked and all items of the device and of the cards.
class FilesPage : public DialogPage {
  Q_OBJECT

 public:
  FilesPage(SetupContext* context, QWidget* owner);

  QTreeWidget* tree_view() const { return view_; }
  QLabel* counts() const { return counts_; }
  ItemTree* tree() const { return tree_.get(); }
  // The widget item of a device path (as ItemTree::Find takes it), or null.
  QTreeWidgetItem* ItemOf(std::u16string_view path) const;
  QTreeWidgetItem* ItemOfCategory(uint32_t bits) const;

  void OnSetActive() override;
  bool StoreAndValidate() override;
  QString HelpAnchor() const override { return QStringLiteral("ProjectOptionsFiles"); }

 private:
  ErrorCode Load();
  void AddChildren(QTreeWidgetItem* parent, ItemTree::Node* node);
  // The title line: the device and card counts that the tree reports.
  void ShowCounts();
  void ShowChecks(QTreeWidgetItem* item);
  void OnItemChanged(QTreeWidgetItem* item);

  SetupContext* context_;
  QLabel* counts_;
  QTreeWidget* view_;
  std::unique_ptr<ItemTree> tree_;
  bool updating_ = false;
};

// "Schedule backup" (dialog 257): the mode with the "Log" button, the days, and either a
// time of day or an interval inside a daily window.
class SchedulePage : public DialogPage {
  Q_OBJECT

 public:
  SchedulePage(SetupContext* context, QWidget* owner);

  QComboBox* mode() const { return mode_; }
  QToolButton* day(int index) const { return days_[index]; }  // 0 Monday .. 6 Sunday
  QRadioButton* at() const { return at_; }
  QRadioButton* every() const { return every_; }
  QTimeEdit* at_time() const { return at_time_; }
  QLineEdit* interval() const { return interval_; }
  QTimeEdit* from() const { return from_; }
  QTimeEdit* to() const { return to_; }
  QPushButton* log_button() const { return log_; }

  bool StoreAndValidate() override;
  bool OnCommand(uint32_t id) override;
  QString HelpAnchor() const override { return QStringLiteral("ProjectSchedulerOptions"); }

 private:
  void UpdateEnabled();

  SetupContext* context_;
  QComboBox* mode_;
  QPushButton* log_;
  QToolButton* days_[7] = {};
  QRadioButton* at_;
  QRadioButton* every_;
  QTimeEdit* at_time_;
  QLineEdit* interval_;
  QLabel* interval_label_;
  QLabel* from_label_;
  QLabel* to_label_;
  QTimeEdit* from_;
  QTimeEdit* to_;
};

// The sheets over `context` (which must outlive them), as ProjectSetup and ScheduleDialog
// run them, and the chooser page.
std::unique_ptr<PropertySheet> MakeProjectSetupSheet(SetupContext* context, QWidget* owner);
std::unique_ptr<PropertySheet> MakeScheduleSheet(SetupContext* context, QWidget* owner);
std::unique_ptr<DialogPage> MakeChooserPage(QWidget* owner);

// Opens the list of applications that are never stopped in the word processor, writing
// its default content first when it does not exist (the first time in a run after a
// notice about its format).
void EditStopExceptions(QWidget* owner);

}  // namespace talvo::ui
