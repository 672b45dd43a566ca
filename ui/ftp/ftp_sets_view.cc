/*
 * Lists backup sets found on the device, the FTP server or both, and runs the mirror commands on
 * the selected one. FtpSetsView makes sure a server is defined, gathers the projects, fetches the
 * rows and opens the page on them. The list shows rows_ through sorted indices kept in its items,
 * so selection, menus and commands speak of positions in rows_, not of lines on the screen. A
 * command goes from a menu through OnCommand to Run, which prepares a plan, carries it out, lets
 * the mirror's rules update rows_ and then refills the list.
 */
#include "ui/ftp/ftp_sets_view.h"

#include <QHeaderView>
#include <QMenu>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "base/text.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "core/prompter.h"
#include "engine/operation_driver.h"
#include "ftp/ftp_settings.h"
#include "ftp/mirror_operation.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/set_comment.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/framework/soft_key_bar.h"
#include "ui/framework/page_window.h"
#include "ui/ftp/ftp_setup_dialog.h"
#include "ui/main/ftp_log_window.h"
#include "ui/sets/run_operation.h"

namespace talvo::ui {
namespace {

constexpr uint32_t kUpload = 32873, kDownload = 32874, kDeleteFromCard = 32845, kDeleteFromFtp = 32875,
                   kHelpItem = 32801;

// `image` is used as an index without a check, so it must lie in 0 to 4. Image 1, for example, is
// resource 149 on the low-resolution screen and 150 on the high-resolution one.
QPixmap RowPixmap(int image) {
  static const int kLow[5] = {147, 149, 151, 153, 145};
  static const int kHigh[5] = {148, 150, 152, 146, 144};
  return Res().Image(IsHighResolution() ? kHigh[image] : kLow[image]);
}

// The icon the user chose for a set on the device; 0 for one that is only on the server.
uint32_t SetIcon(const MirrorSetRow& row) {
  if (!row.local()) return 0;
  SetComment comment;
  // A comment that cannot be read gives icon 0, and the remainder brings any stored number into
  // the range of the known icons.
  return ReadSetComment(row.local_set, &comment) == err::kOk ? comment.icon % kSetIconCount : 0;
}

}  // namespace

FtpSetsPage::FtpSetsPage(std::vector<MirrorSetRow> rows, std::vector<Project*> projects, std::u16string log_folder,
                         Prompter* prompter, QWidget* owner)
    : DialogPage(252, owner), rows_(std::move(rows)), projects_(std::move(projects)),
      log_folder_(std::move(log_folder)), prompter_(prompter) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new QTreeWidget(this);
  list_->setColumnCount(4);
  list_->setHeaderLabels({Res().Dialog(250, "name"), Res().Dialog(250, "date"), Res().Dialog(250, "size"),
                          Res().Dialog(252, "ftp")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setFont(SystemFont(10));
  list_->setIconSize(QSize(Px(16), Px(16)));
  list_->header()->setSectionsClickable(true);
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(QHeaderView::Fixed);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_->header(), &QHeaderView::sectionClicked, this, &FtpSetsPage::SortBy);
  connect(list_, &QTreeWidget::customContextMenuRequested, this, &FtpSetsPage::ShowContextMenu);
  layout->addWidget(list_);
  Fill();
}

// The copy on the device decides when there is one, so a set that is fine here but failed on the
// server keeps its own icon and shows "ERR" only in the last column. A failed or cancelled status
// takes precedence over the user's icon.
int FtpSetsPage::RowImage(const MirrorSetRow& row, uint32_t icon) {
  // As in the backup sets view, without the pinned image.
  const ErrorCode status = row.local() ? row.local_result : row.remote_result;
  if (status != 0) return IsCancelCode(status) ? 4 : 1;
  return static_cast<int>(icon % kSetIconCount);
}

void FtpSetsPage::resizeEvent(QResizeEvent* event) {
  DialogPage::resizeEvent(event);
  // The columns share the list's width: 28, 35, 22 and 15 per cent (the list fills the
  // page; its own size follows only after this event).
  const int w = event->size().width() - 2 * list_->frameWidth();
  list_->setColumnWidth(0, w * 28 / 100);
  list_->setColumnWidth(1, w * 35 / 100);
  list_->setColumnWidth(2, w * 22 / 100);
  // The last column takes what 85 per cent leaves. At w = 236 the widths are 66, 82, 51 and 36,
  // together 235: the divisions round down, so the sum can fall a pixel or two short but does not
  // exceed the list's width.
  list_->setColumnWidth(3, w - w * 85 / 100);
}

// Sorts indices and leaves rows_ as it is, so the row numbers held by the list items and used by
// the commands stay right when the order changes.
std::vector<size_t> FtpSetsPage::ShownOrder() const {
  std::vector<size_t> order(rows_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto less = [this](size_t a, size_t b) {
    const MirrorSetRow& x = rows_[a];
    const MirrorSetRow& y = rows_[b];
    switch (sort_column_) {
      case kDate: return x.time < y.time;
      case kSize: return x.bytes < y.bytes;
      default: return CompareNoCase(x.name, y.name) < 0;  // "FTP" sorts by name too
    }
  };
  const bool up = ascending_[sort_column_];
  // Descending order swaps the arguments instead of negating the result: a negated "less" would be
  // true for equal rows, which std::stable_sort does not allow. Equal rows therefore keep their
  // order in rows_ in both directions.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return up ? less(a, b) : less(b, a); });
  return order;
}

// Only a second tap on the current column turns its direction. From the start, tapping "Date"
// gives oldest first; tapping the name and then "Date" again still gives oldest first, because the
// direction is remembered per column.
void FtpSetsPage::SortBy(int column) {
  if (column < 0 || column > kFtp) return;
  if (column == sort_column_) ascending_[column] = !ascending_[column];
  sort_column_ = column;
  Fill();
}

void FtpSetsPage::FillPopupMenu(QMenu* menu) {
  StyleMenu(menu);
  // "Update" is built empty here; PrepareMenu fills it, so it has to run after BuildMenu.
  BuildMenu(menu, {MenuCommand(277, kUpload), MenuEntry::Popup(Res().Menu(276, "update"), {}),
                   MenuCommand(277, kDownload), MenuEntry::Separator(), MenuCommand(277, kDeleteFromCard),
                   MenuCommand(277, kDeleteFromFtp)});
  PrepareMenu(menu);
}

void FtpSetsPage::ShowContextMenu(const QPoint& at) {
  // The row under the finger is selected before the menu is filled, because PrepareMenu and later
  // Run both work on the selected row. A tap outside the rows leaves the selection as it was.
  if (QTreeWidgetItem* row = list_->itemAt(at)) {
    list_->setCurrentItem(row);
    row->setSelected(true);
  }
  QMenu menu;
  FillPopupMenu(&menu);
  // Kept on the device's screen: moved left, or above the finger, when it would reach
  // past the screen's edge.
  menu.ensurePolished();
  const QSize size = menu.sizeHint();
  const QRect screen(window()->mapToGlobal(QPoint(0, 0)), window()->size());
  QPoint pos = list_->viewport()->mapToGlobal(at);
  // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 239, a menu 100
  // wide opened at x = 180 would end at 280, so it moves to 140.
  if (pos.x() + size.width() > screen.right() + 1) pos.rx() = std::max(screen.left(), screen.right() + 1 - size.width());
  if (pos.y() + size.height() > screen.bottom() + 1) pos.ry() = std::max(screen.top(), pos.y() - size.height());
  QAction* chosen = menu.exec(pos);
  if (chosen == nullptr) return;
  const uint32_t id = chosen->data().toUInt();
  // The "Update" items send their command themselves (PrepareMenu).
  if (id >= static_cast<uint32_t>(kMirrorUpdateCommandBase)) return;
  SendCommand(id);
}

void FtpSetsPage::Fill() {
  // Read before clear(), which destroys the items that hold the selection. The index is good only
  // while rows_ is unchanged; Run drops the selection before it calls Fill.
  const std::optional<size_t> keep = selected();
  list_->clear();
  for (size_t i : ShownOrder()) {
    const MirrorSetRow& row = rows_[i];
    auto* item = new QTreeWidgetItem(list_);
    item->setIcon(0, RowPixmap(RowImage(row, SetIcon(row))));
    item->setText(0, QString::fromStdU16String(row.name));
    item->setText(1, QString::fromStdU16String(MirrorDateText(row.time)));
    item->setText(2, row.local() ? QString::fromStdU16String(FormatSize(row.bytes)) : QStringLiteral("?"));
    item->setText(3, !row.remote() ? QString() : row.remote_result == 0 ? QStringLiteral("OK") : QStringLiteral("ERR"));
    // The line on the screen differs from the position in rows_, so the item carries that position
    // for selected() and Select().
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
  }
  if (keep && *keep < rows_.size()) Select(*keep);
}

std::optional<size_t> FtpSetsPage::selected() const {
  QTreeWidgetItem* item = list_->currentItem();
  // A current item can be unselected, so both are asked; otherwise a command could act on a row
  // that is not highlighted.
  if (item == nullptr || !item->isSelected()) return std::nullopt;
  return static_cast<size_t>(item->data(0, Qt::UserRole).toULongLong());
}

void FtpSetsPage::Select(size_t row) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    if (item->data(0, Qt::UserRole).toULongLong() == row) {
      list_->setCurrentItem(item);
      item->setSelected(true);
    }
  }
}

void FtpSetsPage::OnInitDialog() {
  if (window() != nullptr) {
    // The soft-key menu is brought up to date whenever it opens, since the selection may have
    // changed since the last time. The tap-and-hold menu gets the same treatment from
    // FillPopupMenu.
    connect(window()->screen()->soft_keys(), &SoftKeyBar::menuAboutToShow, this, &FtpSetsPage::PrepareMenu);
  }
}

QString FtpSetsPage::Title() const { return Res().Dialog(252, "title"); }

MenuBarSpec FtpSetsPage::MenuBar() const {
  MenuBarSpec bar;
  bar.id = 276;
  bar.left = MenuEntry::Command(kCommandDone, Res().Text("softkey.done"));
  bar.right = MenuEntry::Popup(Res().Text("softkey.menu"),
                               {MenuCommand(276, kUpload), MenuEntry::Popup(Res().Menu(276, "update"), {}),
                                MenuCommand(276, kDownload), MenuEntry::Separator(), MenuCommand(276, kDeleteFromCard),
                                MenuCommand(276, kDeleteFromFtp), MenuEntry::Separator(), MenuCommand(276, kHelpItem)});
  return bar;
}

// Serves both the soft-key menu and the tap-and-hold menu: entries are looked up by command id,
// and one that is not found is skipped.
void FtpSetsPage::PrepareMenu(QMenu* menu) {
  const MirrorMenuState state = MirrorMenuFor(rows_, selected());
  if (QAction* a = FindMenuAction(menu, kUpload)) a->setEnabled(state.upload);
  if (QAction* a = FindMenuAction(menu, kDownload)) a->setEnabled(state.download);
  if (QAction* a = FindMenuAction(menu, kDeleteFromCard)) a->setEnabled(state.delete_from_card);
  if (QAction* a = FindMenuAction(menu, kDeleteFromFtp)) a->setEnabled(state.delete_from_ftp);
  if (QMenu* update = FindSubmenu(menu, Res().Menu(276, "update"))) {
    // The targets depend on the selected row, so the old entries go first; without this they would
    // pile up with each opening.
    update->clear();
    StyleMenu(update);
    for (const MirrorUpdateItem& item : state.update_items) {
      QAction* a = update->addAction(QString::fromStdU16String(item.label));
      a->setData(static_cast<uint32_t>(item.command));
      // `item` belongs to the local `state` and is gone when the user taps the entry, so the
      // lambda keeps the id by value.
      connect(a, &QAction::triggered, this, [this, id = static_cast<uint32_t>(item.command)] { SendCommand(id); });
    }
    update->menuAction()->setEnabled(state.update && !state.update_items.empty());
  }
}

// A row whose folder matches no project falls back to the first project; the result is null only
// when the page has no projects.
Project* FtpSetsPage::ProjectOf(const MirrorSetRow& row) const {
  for (Project* p : projects_) {
    if (EqualsNoCase(p->folder, row.project_folder)) return p;
  }
  return projects_.empty() ? nullptr : projects_.front();
}

// `other` is set only for an update and names its target. Nothing is changed when
// PrepareMirrorCommand returns false. Deleting from the card runs directly; the other commands run
// through the driver in the progress window.
void FtpSetsPage::Run(MirrorCommand command, std::optional<size_t> other) {
  MirrorCommandPlan plan;
  if (!PrepareMirrorCommand(rows_, selected(), command, other, prompter_, &plan)) return;
  Project* project = ProjectOf(rows_[plan.row]);
  ErrorCode result = err::kOk;
  bool attempted = false;
  if (command == MirrorCommand::kDeleteFromCard) {
    result = DeleteFolderTree(rows_[plan.row].local_set);
    if (project != nullptr) ClearNewestSetCache(project);
  } else {
    OperationDriver driver(project);
    FtpLogWindow log(this);
    const OperationOutcome run = RunInProgressWindow(
        &driver,
        [&] {
          return command == MirrorCommand::kDeleteFromFtp
                     ? StartMirrorDelete(&driver, plan.transfer.log_folder, plan.transfer.remote_set, &log)
                     : StartMirrorTransfer(&driver, plan.transfer, &log);
        },
        this);
    result = run.result;
    // `attempted` stays false when the driver holds no mirror operation, and also after a delete
    // from the card.
    const auto* done = driver.operation_as<MirrorOperation>();
    attempted = done != nullptr && done->attempted;
  }
  // The rows may lose one (a set gone from both sides, or the other set of an update):
  // the set acted on is found again by its folder; none is selected when its row went.
  const std::u16string acted = rows_[plan.row].local_set;
  // Rows may disappear here, so plan.row and the indices in the list items must not be used
  // afterwards; `acted` was copied for that reason.
  FinishMirrorCommand(&rows_, plan, result, attempted, prompter_);
  // With nothing selected, Fill has no old index to restore, which could now belong to a different
  // set.
  list_->clearSelection();
  list_->setCurrentItem(nullptr);
  Fill();
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].local_set == acted) {
      Select(i);
      break;
    }
  }
}

bool FtpSetsPage::OnCommand(uint32_t id) {
  // The update entries use a range of ids counted from the base: base + 2 runs an update with
  // `other` = 2.
  if (id >= static_cast<uint32_t>(kMirrorUpdateCommandBase) &&
      id < static_cast<uint32_t>(kMirrorUpdateCommandBase) + kMirrorUpdateRowsMax) {
    Run(MirrorCommand::kUpdateInto, id - static_cast<uint32_t>(kMirrorUpdateCommandBase));
    return true;
  }
  switch (id) {
    case kCommandDone:
    case kCommandOk: EndDialog(kResultOk); return true;
    case kUpload: Run(MirrorCommand::kUpload, std::nullopt); return true;
    case kDownload: Run(MirrorCommand::kDownload, std::nullopt); return true;
    case kDeleteFromCard: Run(MirrorCommand::kDeleteFromCard, std::nullopt); return true;
    case kDeleteFromFtp: Run(MirrorCommand::kDeleteFromFtp, std::nullopt); return true;
    case kHelpItem: return DialogPage::OnCommand(kCommandHelp);
    default: return DialogPage::OnCommand(id);
  }
}

void FtpSetsView(Project* project, Prompter* prompter, QWidget* owner) {
  if (!FtpSettingsDefined()) {
    if (prompter == nullptr ||
        prompter->ShowMessage(Res().Message("no_ftp_server").toStdU16String(), u"", kMbYesNo | kMbIconQuestion) != kIdYes) {
      return;
    }
    if (!FtpSetupDialog(prompter, owner)) return;
  }
  // `loaded` owns the projects read just for this view, while `projects` holds plain pointers to
  // them, so it must outlive the page. Growing the vector moves the owners, not the projects, and
  // the pointers stay valid.
  std::vector<std::unique_ptr<Project>> loaded;
  std::vector<Project*> projects;
  ProjectList& list = Projects();
  if (project != nullptr) {
    projects.push_back(project);
  } else {
    for (size_t i = 0; i < list.size(); ++i) {
      // The current project is taken as the object already in memory, not read again, so a command
      // that clears its cache reaches the object in use.
      if (static_cast<int>(i) == list.current_index() && list.current() != nullptr) {
        projects.push_back(list.current());
        continue;
      }
      auto p = std::make_unique<Project>();
      // A project that cannot be loaded is left out, and the others are still listed.
      if (LoadProject(list.path(i), nullptr, p.get()) != err::kOk) continue;
      projects.push_back(p.get());
      loaded.push_back(std::move(p));
    }
  }
  // front() below needs at least one project.
  if (projects.empty()) return;
  const std::vector<const Project*> listed(projects.begin(), projects.end());
  std::vector<MirrorSetRow> rows;
  FtpLogWindow log(owner);
  const std::u16string log_folder = projects.front()->folder;
  const ErrorCode e = ListMirrorSets(listed, log_folder, &log, &rows);
  if (e != err::kOk) {
    if (!IsCancelCode(e)) ShowError(prompter, u"", u"", e);
    return;
  }
  FtpSetsPage page(std::move(rows), projects, log_folder, prompter, owner);
  page.DoModal();
}

}  // namespace talvo::ui
