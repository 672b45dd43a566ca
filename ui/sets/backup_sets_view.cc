#include "ui/sets/backup_sets_view.h"

#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

#include "base/filetime.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "core/prompter.h"
#include "engine/backup_operation.h"
#include "engine/backup_start.h"
#include "engine/operation_driver.h"
#include "platform/device.h"
#include "project/folder_tree.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/set_comment.h"
#include "project/set_status.h"
#include "ui/framework/menu_placement.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/main/backup_completion.h"
#include "ui/main/progress_window.h"
#include "ui/sets/deleting_window.h"
#include "ui/sets/differences_view.h"
#include "ui/sets/report_window.h"
#include "ui/sets/restore_choice.h"
#include "ui/sets/run_operation.h"
#include "ui/sets/set_commands.h"
#include "ui/sets/set_properties.h"

namespace talvo::ui {
namespace {

// The differences view uses the same number for kUpdate and ends its dialog with it; Diff compares
// against that number, so the two definitions must stay equal.
constexpr uint32_t kUpdate = 32785, kRestore = 32786, kVerify = 32784, kCheck = 32803, kDiff = 32844,
                   kRegistryDiff = 32951, kDelete = 32845, kProperties = 32842, kErrorLog = 32843,
                   kMultiselect = 32846, kHelpItem = 32801;

// Day and month have no leading zero, while year and minute have two digits: 5 March 2024, 9:07
// becomes "5.3.24 9:07".
QString DateText(FileTime time) {
  const SystemTime t = FileTimeToSystemTime(time);
  return QString::asprintf("%d.%d.%02d %d:%02d", t.day, t.month, t.year % 100, t.hour, t.minute);
}

// The argument is an index from RowImage and must lie between 0 and 5, as it is not checked. Both
// tables keep the same order: valid, failed, star, heart, cancelled, pin.
QPixmap RowPixmap(int image) {
  static const int kLow[6] = {147, 149, 151, 153, 145, 165};
  static const int kHigh[6] = {148, 150, 152, 146, 144, 164};
  return Res().Image(IsHighResolution() ? kHigh[image] : kLow[image]);
}

}  // namespace

BackupSetsPage::BackupSetsPage(Project* project, SetsMode mode, Prompter* prompter, QWidget* owner)
    : DialogPage(250, owner), project_(project), mode_(mode), prompter_(prompter) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new QTreeWidget(this);
  list_->setColumnCount(3);
  list_->setHeaderLabels({Res().Dialog(250, "name"), Res().Dialog(250, "date"), Res().Dialog(250, "size")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setFont(SystemFont(10));
  list_->setIconSize(QSize(Px(16), Px(16)));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->header()->setSectionsClickable(true);
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  list_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  // Without this policy the widget would not emit customContextMenuRequested, and the tap-and-hold
  // menu would not open.
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_->header(), &QHeaderView::sectionClicked, this, &BackupSetsPage::SortBy);
  connect(list_, &QTreeWidget::customContextMenuRequested, this, &BackupSetsPage::ShowContextMenu);
  layout->addWidget(list_);
}

BackupSetsPage::~BackupSetsPage() = default;

// Reads everything anew from the set folders, so it also serves as the refresh after a command.
// Row pointers and references obtained earlier are invalid afterwards.
ErrorCode BackupSetsPage::Load() {
  rows_.clear();
  std::vector<Project*> projects;
  if (project_ != nullptr) {
    // The page keeps others_ after the first call, so a refresh lists the sets again without
    // loading the other project files again.
    projects.push_back(project_);
  } else if (others_.empty()) {
    ProjectList& list = Projects();
    for (size_t i = 0; i < list.size(); ++i) {
      // The current project is taken from memory instead of being loaded from its file a second
      // time. It belongs to the project list, so it does not go into others_.
      if (static_cast<int>(i) == list.current_index() && list.current() != nullptr) {
        projects.push_back(list.current());
        continue;
      }
      auto p = std::make_unique<Project>();
      if (LoadProject(list.path(i), nullptr, p.get()) != err::kOk) continue;  // unreadable: not listed
      projects.push_back(p.get());
      // The rows keep plain pointers to these projects. Each one is held by its own unique_ptr, so
      // its address stays the same while the vector grows.
      others_.push_back(std::move(p));
    }
  } else {
    if (Projects().current() != nullptr) projects.push_back(Projects().current());
    for (const auto& p : others_) projects.push_back(p.get());
  }
  for (Project* p : projects) {
    std::vector<BackupSet> sets;
    const ErrorCode e = ListBackupSets(*p, &sets);
    // With a single project a listing error ends the call. In the all-projects form one failing
    // project must not hide the others, so the loop carries on with whatever was listed.
    if (e != err::kOk && project_ != nullptr) return e;
    for (BackupSet& s : sets) {
      Row row;
      row.project = p;
      row.set = std::move(s);
      (void)ReadSetStatus(row.set.path, &row.status);
      SetComment comment;
      // The remainder brings any stored number into the range of known icons, since the value
      // later serves as an index in RowPixmap. Without a readable comment the icon stays 0.
      if (ReadSetComment(row.set.path, &comment) == err::kOk) row.icon = comment.icon % kSetIconCount;
      (void)MeasureFolder(row.set.path, &row.size);
      rows_.push_back(std::move(row));
    }
  }
  // A negative column means to sort again by the present column and direction, so a refresh does
  // not flip the order. It also fills the widget.
  SortBy(-1);
  return err::kOk;
}

// The order of the tests is the priority: a status other than 0 hides the pin, and the pin hides
// the chosen icon. A pinned set that was cancelled therefore shows 4, not 5.
int BackupSetsPage::RowImage(const Row& row) {
  if (row.status != 0) return IsCancelCode(row.status) ? 4 : 1;
  if (row.set.pinned) return 5;
  return static_cast<int>(row.icon);
}

void BackupSetsPage::SortBy(int column) {
  if (column >= 0) {
    // Just a tap on the column already in use reverses it. Starting from date descending, a tap on
    // the name sorts by name ascending; a tap on the date then returns to date descending, and one
    // more makes it ascending.
    if (column == sort_column_) ascending_[column] = !ascending_[column];
    sort_column_ = column;
  }
  const bool up = ascending_[sort_column_];
  auto less = [this](const Row& a, const Row& b) {
    switch (sort_column_) {
      case kName: return CompareNoCase(a.set.name, b.set.name) < 0;
      case kSize: return a.size < b.size;
      default: return a.set.time < b.set.time;
    }
  };
  // Descending order swaps the arguments instead of negating the result, because a negated "less"
  // would call equal rows smaller than each other, which the sort does not permit. Equal rows keep
  // their previous order in both directions.
  std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) { return up ? less(a, b) : less(b, a); });
  Fill();
}

void BackupSetsPage::Fill() {
  list_->clear();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    auto* item = new QTreeWidgetItem(list_);
    item->setIcon(0, RowPixmap(RowImage(row)));
    item->setText(0, QString::fromStdU16String(row.set.name));
    item->setText(1, DateText(row.set.time));
    item->setText(2, QString::fromStdU16String(FormatSize(row.size)));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // This index is the link from the item back to rows_, so any reordering of rows_ has to be
    // followed by Fill.
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
  }
  if (!rows_.empty()) list_->setCurrentItem(list_->topLevelItem(0));
}

void BackupSetsPage::SelectRows(const std::vector<int>& indices) {
  list_->clearSelection();
  for (int i : indices) {
    if (QTreeWidgetItem* item = list_->topLevelItem(i)) item->setSelected(true);
  }
  // NoUpdate moves the current item without touching the selection made just above.
  if (!indices.empty()) list_->setCurrentItem(list_->topLevelItem(indices.front()), 0, QItemSelectionModel::NoUpdate);
}

// Walks the list from top to bottom, so the first entry is the topmost selected row, whatever
// order the user tapped in. The pointers refer into rows_ and must not be used after a Load or a
// sort.
std::vector<BackupSetsPage::Row*> BackupSetsPage::Selected() {
  std::vector<Row*> chosen;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    if (item->isSelected()) chosen.push_back(&rows_[static_cast<size_t>(item->data(0, Qt::UserRole).toULongLong())]);
  }
  return chosen;
}

QString BackupSetsPage::Title() const {
  return project_ == nullptr ? Res().Dialog(250, "all_title") : QString::fromStdU16String(project_->name());
}

// The two modes differ in the menu number and in the first entry; the shared entries take their
// texts from menu 215 in both.
MenuBarSpec BackupSetsPage::MenuBar() const {
  const bool browse = mode_ == SetsMode::kBrowse;
  const int menu = browse ? 215 : 216;
  MenuBarSpec bar;
  bar.id = menu;
  bar.left = MenuEntry::Command(kCommandDone, Res().Text("softkey.done"));
  bar.right = MenuEntry::Popup(
      Res().Text("softkey.menu"),
      {browse ? MenuCommand(215, kUpdate) : MenuCommand(216, kRestore), MenuCommand(215, kVerify),
       MenuCommand(215, kCheck), MenuCommand(215, kDiff), MenuCommand(215, kRegistryDiff), MenuCommand(215, kDelete),
       MenuEntry::Separator(), MenuCommand(215, kProperties), MenuCommand(215, kErrorLog), MenuEntry::Separator(),
       MenuCommand(215, kMultiselect), MenuCommand(215, kHelpItem)});
  return bar;
}

void BackupSetsPage::ShowContextMenu(const QPoint& at) {
  QMenu menu;
  StyleMenu(&menu);
  BuildMenu(&menu, {MenuCommand(217, kUpdate), MenuCommand(217, kRestore), MenuCommand(217, kVerify),
                    MenuCommand(217, kCheck), MenuCommand(217, kDiff), MenuCommand(217, kRegistryDiff),
                    MenuCommand(217, kDelete), MenuEntry::Separator(), MenuCommand(217, kProperties),
                    MenuCommand(217, kErrorLog)});
  QAction* chosen = ExecMenuOnScreen(&menu, list_->viewport(), at);
  if (chosen != nullptr) SendCommand(chosen->data().toUInt());
}

void BackupSetsPage::Message(const QString& text, const QString& caption, uint32_t style) {
  if (prompter_ != nullptr) prompter_->ShowMessage(text.toStdU16String(), caption.toStdU16String(), style);
}

// Works in two stages. The first switch finishes the commands that need no set and lets the set
// commands fall out of it; those then require a selection, and the second switch runs them. A new
// set command must be entered in both, or the first one hands it to the base class.
bool BackupSetsPage::OnCommand(uint32_t id) {
  switch (id) {
    case kCommandDone:
    case kCommandOk:
      EndDialog(kResultOk);
      return true;
    case kHelpItem:
      return DialogPage::OnCommand(kCommandHelp);
    case kMultiselect:
      list_->setSelectionMode(list_->selectionMode() == QAbstractItemView::SingleSelection
                                  ? QAbstractItemView::MultiSelection
                                  : QAbstractItemView::SingleSelection);
      return true;
    case kUpdate:
    case kRestore:
    case kVerify:
    case kCheck:
    case kDiff:
    case kRegistryDiff:
    case kDelete:
    case kProperties:
    case kErrorLog:
      break;
    default:
      return DialogPage::OnCommand(id);
  }
  std::vector<Row*> chosen = Selected();
  if (chosen.empty()) {
    Message(Res().Message("no_set_selected"), Res().Text("caption.warning"), kMbOk | kMbIconExclamation);
    return true;
  }
  // Commands for one set act on the topmost selected row even when several are selected;
  // properties, differences and delete receive the whole selection.
  Row& first = *chosen.front();
  switch (id) {
    case kErrorLog: ShowStatus(first); break;
    case kProperties: EditProperties(chosen); break;
    case kRestore: Restore(first); break;
    case kDiff: Diff(chosen); break;
    case kVerify:
      VerifySet(first.project, first.set.path, mode_ != SetsMode::kBrowse, prompter_, this);
      // Lists the sets again after the verification; first and chosen must not be used below this
      // call.
      Load();
      break;
    case kUpdate: Update(first); break;
    case kCheck: CheckSetIntegrity(first.project, first.set.path, prompter_, this); break;
    case kRegistryDiff: ShowRegistryDifferences(first.project, first.set.path, prompter_, this); break;
    case kDelete:
      if (prompter_ != nullptr && prompter_->ShowMessage(Res().Message("delete_really").toStdU16String(),
                                                         Res().Text("caption.delete").toStdU16String(),
                                                         kMbYesNo | kMbIconQuestion) != kIdYes) {
        break;
      }
      Delete(chosen);
      break;
    default: break;
  }
  return true;
}

// Reads the status from the set folder again instead of using the copy in the row, which dates
// from the last Load.
void BackupSetsPage::ShowStatus(const Row& row) {
  uint32_t status = 0;
  (void)ReadSetStatus(row.set.path, &status);
  const uint32_t icon = status == 0 ? kMbIconInformation : status == kSetStatusRunning ? kMbIconExclamation : kMbIconStop;
  Message(QString::fromStdU16String(SetStatusText(status)), QString::fromStdU16String(std::u16string(kSetStatusCaption)),
          kMbOk | icon);
}

void BackupSetsPage::EditProperties(const std::vector<Row*>& chosen) {
  size_t pinned = 0;
  for (const Row* r : chosen) pinned += r->set.pinned;
  // Sums up the pins of the selection: with three sets, none pinned gives unchecked, three give
  // checked, and one or two give the partial state.
  const Qt::CheckState state = pinned == 0 ? Qt::Unchecked : pinned == chosen.size() ? Qt::Checked : Qt::PartiallyChecked;
  SetPropertiesPage page(chosen.front()->set.path, state, prompter_, this);
  if (page.DoModal() != kResultOk) return;
  const Qt::CheckState now = page.pin()->checkState();
  // A box left in the partial state means that the sets differ and shall stay so, hence no pin is
  // touched.
  if (now != Qt::PartiallyChecked) {
    for (Row* r : chosen) {
      // Sets already in the wanted state are skipped. After an error the remaining sets keep their
      // pins, and the Load below shows how far the change got.
      if (r->set.pinned == (now == Qt::Checked)) continue;
      if (const ErrorCode e = PinSet(r->set.path, now == Qt::Checked, nullptr); e != err::kOk) {
        ShowError(prompter_, u"", u"", e);
        break;
      }
      ClearNewestSetCache(r->project);
    }
  }
  Load();
}

void BackupSetsPage::Restore(Row& row) {
  RestoreFromSet(row.project, row.set.path, prompter_, this);
  Load();
}

void BackupSetsPage::Diff(const std::vector<Row*>& chosen) {
  if (chosen.size() >= 2 && project_ != nullptr) {
    CompareTwoSets(chosen[0]->project, chosen[0]->set.path, chosen[1]->set.path, prompter_, this);
    return;
  }
  Row& row = *chosen.front();
  const bool restore_side = mode_ != SetsMode::kBrowse;
  ShowDifferences(row.project, row.set.path, restore_side, prompter_, this);
  Load();
}

void BackupSetsPage::Update(Row& row) {
  // True means that the program is to close: the page ends without a refresh, and BackupSetsView
  // returns the flag to its caller.
  if (UpdateSet(row.project, row.set.path, prompter_, this)) {
    exit_requested_ = true;
    EndDialog(kResultOk);
    return;
  }
  Load();
}

void BackupSetsPage::Delete(const std::vector<Row*>& chosen) {
  std::vector<std::u16string> gone;
  for (Row* r : chosen) {
    if (r->set.pinned && prompter_ != nullptr &&
        prompter_->ShowMessage(Res().Message("delete_pinned").toStdU16String(), Res().Text("caption.delete").toStdU16String(),
                               kMbYesNo | kMbIconExclamation) != kIdYes) {
      continue;
    }
    uint32_t kind = kSetKindUser;
    uint32_t status = 0;
    (void)ReadSetStatus(r->set.path, &status, &kind);
    DeletingWindow deleting(r->set.path, QString::fromStdU16String(r->set.name), this);
    const ErrorCode e = deleting.Run();
    ClearNewestSetCache(r->project);
    if (e != err::kOk) {
      if (!IsCancelCode(e)) ShowError(prompter_, Res().Message("delete_failed").toStdU16String(), u"", e);
      // What is left of the set is no complete backup any more.
      (void)WriteSetStatus(r->set.path, err::kAborted, kind);
      break;  // the sets after it stay as they are
    }
    gone.push_back(r->set.path);
  }
  Load();
}

bool BackupSetsView(Project* project, SetsMode mode, Prompter* prompter, QWidget* owner) {
  BackupSetsPage page(project, mode, prompter, owner);
  const ErrorCode e = page.Load();
  if (e != err::kOk) {
    if (!IsCancelCode(e)) ShowError(prompter, u"", u"", e);
    return false;
  }
  // Just the form for one project refuses to open without sets; the all-projects form opens with
  // an empty list.
  if (project != nullptr && page.rows().empty()) {
    if (prompter != nullptr) {
      prompter->ShowMessage(Res().Message("no_sets_found").toStdU16String(), u"Warning", kMbOk | kMbIconExclamation);
    }
    return false;
  }
  page.DoModal();
  return page.exit_requested();
}

}  // namespace talvo::ui
