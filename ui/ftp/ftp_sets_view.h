#pragma once
// The backup sets of the device and of the FTP server side by side (dialog 252): one row
// per set with its name, date, size on the device ("?" when it is not there) and "FTP"
// ("OK", "ERR" or empty), and the mirror's commands: upload, update into a remote set,
// download, delete from the card or from the server. The rules of each command are the
// mirror's; the view shows their questions, runs the transfer in the progress window and
// shows the rows afterwards.
//
// Threading: the window thread.

#include <QMenu>
#include <QTreeWidget>

#include <optional>
#include <vector>

#include "ftp/mirror_sets.h"
#include "ftp/mirror_view_rules.h"
#include "ui/framework/dialog_page.h"

namespace talvo {
class Project;
class Prompter;
}  // namespace talvo

namespace talvo::ui {

class FtpSetsPage : public DialogPage {
  Q_OBJECT

 public:
  // The rows as listed (ListMirrorSets); `projects` own the sets, `log_folder` takes the
  // session logs.
  FtpSetsPage(std::vector<MirrorSetRow> rows, std::vector<Project*> projects, std::u16string log_folder,
              Prompter* prompter, QWidget* owner);

  QTreeWidget* list() const { return list_; }
  const std::vector<MirrorSetRow>& rows() const { return rows_; }
  std::optional<size_t> selected() const;
  void Select(size_t row);
  // Enables the menu's entries and rebuilds "Update" for the selected row.
  void PrepareMenu(QMenu* menu);
  // The columns, and the sort by one as a tap on its header does: the same column again
  // reverses its order; each keeps its own direction, "Date" first newest first.
  enum Column { kName = 0, kDate = 1, kSize = 2, kFtp = 3 };
  void SortBy(int column);
  // The row indices in the order shown.
  std::vector<size_t> ShownOrder() const;
  // The tap-and-hold menu (277), prepared for the selected row.
  void FillPopupMenu(QMenu* menu);
  // The row image index of the six set images: the set's icon 0-4, 1 for a failed set,
  // 4 for a cancelled one.
  static int RowImage(const MirrorSetRow& row, uint32_t icon);

  QString Title() const override;
  MenuBarSpec MenuBar() const override;
  bool OnCommand(uint32_t id) override;
  void OnInitDialog() override;
  QString HelpAnchor() const override { return QStringLiteral("FTPBackupSets"); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Fill();
  // Tap-and-hold on a row: menu 277.
  void ShowContextMenu(const QPoint& at);
  void Run(MirrorCommand command, std::optional<size_t> other);
  Project* ProjectOf(const MirrorSetRow& row) const;

  std::vector<MirrorSetRow> rows_;
  std::vector<Project*> projects_;
  std::u16string log_folder_;
  Prompter* prompter_;
  QTreeWidget* list_;
  int sort_column_ = kDate;
  bool ascending_[4] = {true, false, true, true};
};

// Opens the view for `project` (null: every project): asks to set up a server when none
// is defined, lists the sets of both sides, and shows them.
void FtpSetsView(Project* project, Prompter* prompter, QWidget* owner);

}  // namespace talvo::ui
