#pragma once
// How the device and a backup set differ, item by item (dialog 271): one row per item with
// a check box (selected for the next command), its name and its difference; six class
// buttons (device only, device newer, equal, different, device older, set only) that
// select or deselect all rows of their class; "Compare by" date, content or both; the
// "Select" commands; and "Update" (backup side) or "Restore" (restore side) for the
// selected rows, run in place on the check's list (which then shows where they stand),
// "Delete" to take them out of the set.
//
// In picking mode (the partial restore's "Select Files...") "Restore" ends the view with
// the rows chosen instead of restoring them itself.
//
// Threading: the window thread.

#include <QLabel>
#include <QTimer>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "project/backup_item.h"
#include "ui/controls/icon_button.h"
#include "ui/framework/dialog_page.h"

namespace talvo {
class OperationDriver;
class Project;
class Prompter;
}  // namespace talvo

namespace talvo::ui {

inline constexpr int kDifferencesPicked = 32786;  // DoModal's result when picking ended with "Restore"

class DifferencesView : public DialogPage {
  Q_OBJECT

 public:
  enum class CompareBy { kDate, kContent, kBoth };

  // `driver` ran the differences check whose items are shown (its operation keeps them).
  DifferencesView(OperationDriver* driver, std::u16string set_path, bool restore_side, bool picking,
                  Prompter* prompter, QWidget* owner);
  // Over items that no driver holds (they must outlive the view); the content comparison
  // is not offered.
  DifferencesView(ItemList* items, std::u16string set_path, bool restore_side, QWidget* owner);

  QTreeWidget* list() const { return list_; }
  QLabel* files_line() const { return files_; }
  TIconBtnCtrl* class_button(uint32_t state) const;
  ItemList* items() const;
  // The item's class under the current comparison.
  uint32_t ClassOf(const BackupItem& item) const;
  // The paths of the rows checked now.
  std::vector<std::u16string> SelectedPaths() const;
  void SetCompareBy(CompareBy by);
  bool refresh_needed() const { return refresh_needed_; }

  QString Title() const override;
  MenuBarSpec MenuBar() const override;
  bool OnCommand(uint32_t id) override;
  QString HelpAnchor() const override { return QStringLiteral("Diff"); }

 private:
  static std::vector<MenuEntry> SelectEntries();
  // Tap-and-hold on a row: menu 214.
  void ShowContextMenu(const QPoint& at);
  // The location details of the row, or "No file selected." without one.
  void ShowLocation(QTreeWidgetItem* row);
  void Fill();
  void Recount();
  void SelectWhere(const std::function<int(const BackupItem&)>& choose);  // 1 select, 0 deselect, -1 keep
  void RunUpdateOrRestore();
  std::vector<BackupItem*> Rows() const;

  OperationDriver* driver_;
  ItemList* fixed_items_ = nullptr;
  std::u16string set_path_;
  bool restore_side_;
  bool picking_;
  Prompter* prompter_;
  CompareBy compare_by_ = CompareBy::kDate;
  bool content_compared_ = false;
  bool refresh_needed_ = false;
  QString last_filter_ = QStringLiteral("*");
  QTreeWidget* list_;
  QLabel* files_;
  std::vector<TIconBtnCtrl*> class_buttons_;
  QTimer recount_;
  bool filling_ = false;
  QTreeWidgetItem* tapped_ = nullptr;  // the row of the open popup menu
};

}  // namespace talvo::ui
