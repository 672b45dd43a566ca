#pragma once
// The backup sets of the current project or of all projects (dialog 250): one row per set
// with its name and image, its date and its size, sorted by the column tapped, and the
// set commands (restore, update, verify, integrity check, differences, delete,
// properties, error log) from the soft-key menu or a tap-and-hold on a set. Browse mode
// offers "Update", the restore modes "Restore".
//
// Threading: the window thread.

#include <QTreeWidget>

#include <memory>
#include <vector>

#include "project/backup_set.h"
#include "project/project.h"
#include "ui/framework/dialog_page.h"

namespace talvo {
class Prompter;
}

namespace talvo::ui {

enum class SetsMode { kBrowse = 0, kSimpleRestore = 1, kAdvancedRestore = 2 };

class BackupSetsPage : public DialogPage {
  Q_OBJECT

 public:
  struct Row {
    Project* project = nullptr;
    BackupSet set;
    uint32_t status = 0;
    uint32_t icon = 0;
    uint64_t size = 0;
  };
  enum Column { kName = 0, kDate = 1, kSize = 2 };

  // `project` null: the sets of every project of the list.
  BackupSetsPage(Project* project, SetsMode mode, Prompter* prompter, QWidget* owner);
  ~BackupSetsPage() override;

  // Lists the sets (again); 0 or the listing's error.
  ErrorCode Load();
  const std::vector<Row>& rows() const { return rows_; }
  QTreeWidget* list() const { return list_; }
  // Selects the rows of these indices (in the shown order) and no others.
  void SelectRows(const std::vector<int>& indices);
  void SortBy(int column);
  bool exit_requested() const { return exit_requested_; }
  // The row image index: 0-4 the set's icon, 1 for a failed set, 4 cancelled, 5 pinned.
  static int RowImage(const Row& row);

  QString Title() const override;
  MenuBarSpec MenuBar() const override;
  bool OnCommand(uint32_t id) override;
  QString HelpAnchor() const override { return QStringLiteral("BackupSets"); }

 private:
  void Fill();
  std::vector<Row*> Selected();
  void ShowStatus(const Row& row);
  void EditProperties(const std::vector<Row*>& rows);
  void Restore(Row& row);
  void Verify(Row& row);
  void Diff(const std::vector<Row*>& rows);
  void Update(Row& row);
  void CheckIntegrity(Row& row);
  void Delete(const std::vector<Row*>& rows);
  void ShowContextMenu(const QPoint& at);
  void Message(const QString& text, const QString& caption, uint32_t style);

  Project* project_;
  SetsMode mode_;
  Prompter* prompter_;
  std::vector<std::unique_ptr<Project>> others_;  // the projects of the all-projects form
  std::vector<Row> rows_;
  QTreeWidget* list_;
  int sort_column_ = kDate;
  bool ascending_[3] = {true, false, true};  // each column keeps its own direction
  bool exit_requested_ = false;
};

// Opens the view; for one project without any set it says so and does not open. True
// when the program is to close (an update run from the view asked for it).
bool BackupSetsView(Project* project, SetsMode mode, Prompter* prompter, QWidget* owner);

}  // namespace talvo::ui
