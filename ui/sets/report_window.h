#pragma once
// The report of an operation: one row per item with its name and its result label in the
// report's colours, the lines "Files: %d/%d" and "Time: %02d:%02d:%02d", and the soft keys
// of the menu the caller chose (210 after a verify, 211 and 202 on the backup and restore
// side of a differences check, 203 for a report without commands, 205 when the device must
// be reset). "Explain" and "Properties" act on the selected row;
// "Export" writes the report as text; "Verify" ends the window asking to verify again.
//
// Threading: the window thread.

#include <QLabel>
#include <QTreeWidget>

#include <functional>
#include <string>

#include "project/backup_item.h"
#include "restore/report_labels.h"
#include "ui/framework/dialog_page.h"

namespace talvo {
class OperationDriver;
class Prompter;
}

namespace talvo::ui {

inline constexpr int kReportMenuVerify = 210;
inline constexpr int kReportMenuBackupSide = 211;
inline constexpr int kReportMenuRestoreSide = 202;
inline constexpr int kReportMenuDoneOnly = 203;
inline constexpr int kReportMenuReset = 205;
// What DoModal returns when the user asked to verify again.
inline constexpr int kReportVerifyAgain = 32784;

class ReportWindow : public DialogPage {
  Q_OBJECT

 public:
  // `items` must outlive the window; `set_path` is the set the report is about.
  ReportWindow(ItemList* items, ReportKind kind, int menu, uint32_t processed, uint64_t elapsed,
               std::u16string set_path, Prompter* prompter, QWidget* owner);

  QTreeWidget* list() const { return list_; }
  QLabel* files_line() const { return files_; }
  QLabel* time_line() const { return time_; }
  int menu() const { return menu_; }

  // The driver whose last verify or differences check the report shows: "Update" and
  // "Restore" of menus 211 and 202 act on its items (which then belong to the driver's
  // new operation, shown from then on).
  void set_apply_driver(OperationDriver* driver) { apply_driver_ = driver; }

  // What "Explain" does for a registry root that differs, once the user accepted to see
  // the registry differences instead of the text (verify reports of the backup side).
  void set_registry_explainer(std::function<void(const BackupItem&)> explain) { registry_explainer_ = std::move(explain); }

  QString Title() const override;
  MenuBarSpec MenuBar() const override;
  bool OnCommand(uint32_t id) override;
  QString HelpAnchor() const override;

 private:
  // True when the registry differences were shown instead of the explanation.
  bool ExplainRegistryRoot(const BackupItem& item);

  BackupItem* Selected() const;
  void Fill();
  // Menu 218 on a tap-and-hold.
  void ShowContextMenu(const QPoint& at);
  // "Update" / "Restore": the items that differ go into the set or onto the device.
  void ApplyDifferences(bool to_device);

  ItemList* items_;
  ReportKind kind_;
  int menu_;
  std::u16string set_path_;
  Prompter* prompter_;
  QTreeWidget* list_;
  QLabel* files_;
  QLabel* time_;
  std::function<void(const BackupItem&)> registry_explainer_;
  OperationDriver* apply_driver_ = nullptr;
};

// The text of a report row as the export writes it.
std::u16string ExportStatusText(const BackupItem& item);
// Writes the report to `path` in the device's code page, one "path - status" line per
// item. 0 or the error of writing the file.
ErrorCode WriteReportFile(const ItemList& items, std::u16string_view path);
// Asks in the save-file dialog where an exported text goes: files of the type "Text
// Files", `name` proposed, opening on the first card or, without a card, in My Documents.
// False when cancelled (or nobody can be asked).
bool AskExportPath(Prompter* prompter, std::u16string_view name, std::u16string* path);
// Asks where to write the report ("Report.txt") and writes it, telling the user how it
// went; a cancel ends silently.
void ExportReport(const ItemList& items, Prompter* prompter);

// After a verify: the verdict of the report once per program run.
void ShowVerifyVerdict(ItemList* items, Prompter* prompter);

}  // namespace talvo::ui
