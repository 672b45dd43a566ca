/*
 * Shows the items of a comparison as checkable rows and runs commands on the checked ones. The
 * selection lives in each item's selected field, not in the tree: a check box writes it there,
 * SelectWhere changes it in bulk, and Fill rebuilds the rows from it. The items belong to the
 * driver's current operation or to the caller, and rows keep raw pointers to them, so whatever may
 * replace or shorten the list has to be followed by Fill. Buttons and menus both send command ids,
 * which OnCommand carries out.
 */
#include "ui/sets/differences_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include "base/text.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "core/prompter.h"
#include "engine/backup_start.h"
#include "engine/operation_driver.h"
#include "platform/device.h"
#include "project/item_kinds.h"
#include "project/wildcard.h"
#include "restore/apply_differences.h"
#include "restore/differences_operation.h"
#include "restore/set_removal.h"
#include "restore/verify_start.h"
#include "schedule/device_link.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/sets/run_operation.h"
#include "ui/sets/set_commands.h"

namespace talvo::ui {
namespace {

constexpr uint32_t kUpdate = 32785, kRestore = 32786, kDelete = 1068, kByDate = 32859, kByContent = 32860,
                   kByBoth = 32561, kInvert = 32833, kSelectAll = 32834, kDeselectAll = 32835, kByFilter = 32836,
                   kSelectRegistry = 32837, kSelectMessages = 32838, kSelectDatabases = 32839, kProperties = 32864,
                   kRowProperties = 32865, kHelpItem = 32801;

// The class buttons, in their order on the page, with the state each stands for.
struct ClassButton {
  uint32_t id;
  uint32_t state;
  const char* name;
};
// The constructor creates the buttons in this order, so index i here is also index i in
// class_buttons_; class_button and Recount depend on that. Each name is a text key for dialog 271:
// as it stands for the tooltip and the row's difference, with "_short" added for the button's
// face.
constexpr ClassButton kClassButtons[] = {
    {1061, kStateOnlyOnDevice, "device_only"}, {1062, kStateNewerOnDevice, "device_newer"},
    {1063, kStateEqual, "equal"},              {1064, kStateDifferent, "different"},
    {1065, kStateOlderOnDevice, "device_older"}, {1066, kStateOnlyInSet, "set_only"},
};

// A state that has no button gives an empty text, so its row shows nothing in the difference
// column.
QString ClassName(uint32_t state) {
  for (const ClassButton& b : kClassButtons) {
    if (b.state == state) return Res().Dialog(271, b.name);
  }
  return QString();
}

}  // namespace

DifferencesView::DifferencesView(OperationDriver* driver, std::u16string set_path, bool restore_side, bool picking,
                                 Prompter* prompter, QWidget* owner)
    : DialogPage(271, owner), driver_(driver), set_path_(std::move(set_path)), restore_side_(restore_side),
      picking_(picking), prompter_(prompter) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, Px(2), 0, Px(2));
  layout->setSpacing(Px(2));
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(Px(2), 0, Px(2), 0);
  buttons->setSpacing(Px(2));
  for (const ClassButton& c : kClassButtons) {
    auto* b = new TIconBtnCtrl(static_cast<int>(c.id), Res().Dialog(271, (std::string(c.name) + "_short").c_str()), this);
    b->setFont(SystemFont(9));
    b->setFixedHeight(Px(22));
    b->setToolTip(Res().Dialog(271, c.name));
    const uint32_t id = c.id;
    connect(b, &QAbstractButton::clicked, this, [this, id] { SendCommand(id); });
    class_buttons_.push_back(b);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  list_ = new QTreeWidget(this);
  list_->setColumnCount(2);
  list_->setHeaderLabels({Res().Dialog(271, "name"), Res().Dialog(271, "difference")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setFont(SystemFont(10));
  list_->setSortingEnabled(true);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QTreeWidget::customContextMenuRequested, this, &DifferencesView::ShowContextMenu);
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  layout->addWidget(list_, 1);
  files_ = new QLabel(this);
  files_->setFont(SystemFont(10));
  files_->setContentsMargins(Px(4), 0, Px(4), 0);
  layout->addWidget(files_);
  // Every start() of a running timer begins the interval again, so a quick series of taps on check
  // boxes leads to one recount, half a second after the last.
  recount_.setSingleShot(true);
  recount_.setInterval(500);
  connect(&recount_, &QTimer::timeout, this, &DifferencesView::Recount);
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) {
    // Fill sets texts and check states itself, and each of these emits itemChanged too; only the
    // user's changes are to be written back.
    if (filling_) return;
    auto* item = static_cast<BackupItem*>(row->data(0, Qt::UserRole).value<void*>());
    item->selected = row->checkState(0) == Qt::Checked ? 1 : 0;
    recount_.start();  // half a second later
  });
  Fill();
}

// The delegated constructor has neither a driver nor a list yet, so its Fill finds no items; the
// second Fill shows them once fixed_items_ is set. Marking the contents as compared keeps
// SetCompareBy from starting a comparison, which would need the driver that is null here.
DifferencesView::DifferencesView(ItemList* items, std::u16string set_path, bool restore_side, QWidget* owner)
    : DifferencesView(static_cast<OperationDriver*>(nullptr), std::move(set_path), restore_side, false, nullptr, owner) {
  fixed_items_ = items;
  content_compared_ = true;
  Fill();
}

// A list given by the caller comes first. Otherwise the list is looked up in whichever of the
// three operations the driver holds now, so it can be a different one after a run: ask again
// instead of keeping the pointer. Null when there is no driver or it holds some other operation;
// Rows then returns an empty vector.
ItemList* DifferencesView::items() const {
  if (fixed_items_ != nullptr || driver_ == nullptr) return fixed_items_;
  if (auto* check = driver_->operation_as<DifferencesOperation>()) return &check->items;
  if (auto* again = driver_->operation_as<RecompareOperation>()) return &again->items;
  if (auto* applied = driver_->operation_as<ApplyDifferencesOperation>()) return &applied->items;
  return nullptr;
}

std::vector<BackupItem*> DifferencesView::Rows() const {
  std::vector<BackupItem*> rows;
  if (ItemList* list = items()) {
    for (size_t i = 0; i < list->size(); ++i) rows.push_back(&(*list)[i]);
  }
  return rows;
}

uint32_t DifferencesView::ClassOf(const BackupItem& item) const {
  switch (compare_by_) {
    case CompareBy::kDate: return item.date_state;
    case CompareBy::kContent: return item.content_state;
    case CompareBy::kBoth: break;
  }
  // For kBoth the date decides, and the content only where the dates are equal: newer by date with
  // different content counts as newer, while equal dates with different content count as
  // different.
  return item.date_state == kStateEqual ? item.content_state : item.date_state;
}

TIconBtnCtrl* DifferencesView::class_button(uint32_t state) const {
  for (size_t i = 0; i < std::size(kClassButtons); ++i) {
    if (kClassButtons[i].state == state) return class_buttons_[i];
  }
  return nullptr;
}

// Rebuilds every row from the items and brings the count and the buttons up to date at once. The
// tree's current row is lost in this, as clear() deletes the row objects.
void DifferencesView::Fill() {
  filling_ = true;
  // clear() below deletes the row this may point to.
  tapped_ = nullptr;
  // With sorting on, the tree could move rows while their texts are still being set; switching it
  // on again after the loop sorts them once.
  list_->setSortingEnabled(false);
  list_->clear();
  for (BackupItem* item : Rows()) {
    auto* row = new QTreeWidgetItem(list_);
    row->setText(0, QString::fromStdU16String(item->path));
    row->setText(1, ClassName(ClassOf(*item)));
    row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(item)));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, item->selected != 0 ? Qt::Checked : Qt::Unchecked);
  }
  list_->setSortingEnabled(true);
  filling_ = false;
  Recount();
}

// Brings the count line and the class buttons in step with the items without touching the rows. A
// button is enabled when its class has at least one item and pressed when at least one of those is
// selected: with three equal items and one of them checked, "equal" is enabled and pressed.
void DifferencesView::Recount() {
  const std::vector<BackupItem*> rows = Rows();
  int selected = 0;
  for (const BackupItem* item : rows) selected += item->selected != 0;
  files_->setText(Res().Dialog(271, "files").arg(selected).arg(rows.size()));
  for (size_t i = 0; i < std::size(kClassButtons); ++i) {
    bool any = false, any_selected = false;
    for (const BackupItem* item : rows) {
      if (ClassOf(*item) != kClassButtons[i].state) continue;
      any = true;
      any_selected = any_selected || item->selected != 0;
    }
    class_buttons_[i]->setEnabled(any);
    class_buttons_[i]->SetPressed(any_selected);
  }
}

std::vector<std::u16string> DifferencesView::SelectedPaths() const {
  std::vector<std::u16string> paths;
  for (const BackupItem* item : Rows()) {
    if (item->selected != 0) paths.push_back(item->path);
  }
  return paths;
}

// The choice is written to the items first and the rows are then rebuilt from them, so choose sees
// each item once, with the selection it had before.
void DifferencesView::SelectWhere(const std::function<int(const BackupItem&)>& choose) {
  for (BackupItem* item : Rows()) {
    const int c = choose(*item);
    if (c >= 0) item->selected = static_cast<uint32_t>(c);
  }
  Fill();
}

// Dates can be compared straight away. By content or by both needs the content states, which are
// fetched by a run in the progress window when first asked for; content_compared_ then spares
// later switches that run.
void DifferencesView::SetCompareBy(CompareBy by) {
  if (by != CompareBy::kDate && !content_compared_) {
    // The content states are known only after the content comparison.
    const OperationOutcome run = RunInProgressWindow(
        driver_, [&] { return StartRecompare(driver_, *platform::CurrentDevice(), prompter_); }, this);
    if (!run.started || run.result != err::kOk) {
      if (!IsCancelCode(run.result)) ShowError(prompter_, u"", u"", run.result);
      // Without a run there are no content states to show, so the comparison in use and its rows
      // stay as they are.
      if (!run.started) return;
    }
    content_compared_ = true;
  }
  compare_by_ = by;
  // The recomparison holds its own item list, which items() now finds, so the rows have to be
  // built again and not just relabelled.
  Fill();
}

std::vector<MenuEntry> DifferencesView::SelectEntries() {
  return {MenuCommand(212, kInvert),         MenuCommand(212, kSelectAll),      MenuCommand(212, kDeselectAll),
          MenuCommand(212, kByFilter),       MenuEntry::Separator(),            MenuCommand(212, kSelectRegistry),
          MenuCommand(212, kSelectMessages), MenuCommand(212, kSelectDatabases)};
}

void DifferencesView::ShowContextMenu(const QPoint& at) {
  // Null when the tap lands below the last row; kRowProperties then falls back to the current row.
  // It is set before the menu opens so that the chosen command can refer to the row under the tap.
  tapped_ = list_->itemAt(at);
  std::vector<MenuEntry> entries = {restore_side_ ? MenuCommand(214, kRestore) : MenuCommand(214, kUpdate),
                                    MenuCommand(214, kDelete), MenuCommand(214, kRowProperties), MenuEntry::Separator()};
  for (MenuEntry& e : SelectEntries()) entries.push_back(std::move(e));
  QMenu menu;
  StyleMenu(&menu);
  BuildMenu(&menu, entries);
  QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(at));
  // exec returns null when the menu is dismissed, and no command is sent then.
  if (chosen != nullptr) SendCommand(chosen->data().toUInt());
  tapped_ = nullptr;
}

void DifferencesView::ShowLocation(QTreeWidgetItem* row) {
  if (prompter_ == nullptr) return;
  if (row == nullptr) {
    prompter_->ShowMessage(Res().Message("no_file_selected").toStdU16String(),
                           Res().Text("caption.location").toStdU16String(), kMbOk | kMbIconInformation);
    return;
  }
  const auto* item = static_cast<BackupItem*>(row->data(0, Qt::UserRole).value<void*>());
  prompter_->ShowMessage(Res().Message("location_details")
                             .arg(QString::fromStdU16String(item->path), QString::fromStdU16String(FormatSize(item->info.size)))
                             .arg(item->archive_id, 8, 16, QLatin1Char('0'))
                             .toStdU16String(),
                         Res().Text("caption.location").toStdU16String(), kMbOk | kMbIconInformation);
}

QString DifferencesView::Title() const { return Res().Dialog(271, "title"); }

MenuBarSpec DifferencesView::MenuBar() const {
  // The restore side has its own menu id and its own first entry; the remaining entries are taken
  // from menu 212 on both sides, so their command ids are the same.
  const int menu = restore_side_ ? 213 : 212;
  MenuBarSpec bar;
  bar.id = menu;
  bar.left = MenuEntry::Command(kCommandDone, Res().Text("softkey.done"));
  std::vector<MenuEntry> select = SelectEntries();
  std::vector<MenuEntry> compare = {MenuCommand(212, kByDate), MenuCommand(212, kByContent), MenuCommand(212, kByBoth)};
  bar.right = MenuEntry::Popup(
      Res().Text("softkey.menu"),
      {restore_side_ ? MenuCommand(213, kRestore) : MenuCommand(212, kUpdate), MenuCommand(212, kDelete),
       MenuEntry::Popup(Res().Menu(212, "compare"), compare), MenuEntry::Popup(Res().Menu(212, "select"), select),
       MenuCommand(212, kProperties), MenuEntry::Separator(), MenuCommand(212, kHelpItem)});
  return bar;
}

void DifferencesView::RunUpdateOrRestore() {
  // Comes before the test for an empty selection, so picking can also end with nothing checked.
  if (picking_) {
    EndDialog(kDifferencesPicked);
    return;
  }
  if (SelectedPaths().empty()) {
    if (prompter_ != nullptr) prompter_->ShowMessage(std::u16string(kNothingSelected), u"Warning", kMbOk | kMbIconExclamation);
    return;
  }
  // A view over the caller's own items has no driver to run the operation with.
  if (driver_ == nullptr) return;
  // The list stays the check's, with the states of what was done.
  ApplyDifferencesOperation* op = ApplyFoundDifferences(driver_, restore_side_, set_path_, prompter_, this);
  // Null means there is no operation to show; the rows, the path and refresh_needed_ stay as they
  // were.
  if (op == nullptr) return;
  refresh_needed_ = true;
  // The operation can name another set as its result; later commands, such as deleting from the
  // set, must work on that one.
  if (!op->result_set.empty()) set_path_ = op->result_set;
  // items() is asked afresh here and finds the list of the operation just run, so the rows no
  // longer point into the earlier one.
  Fill();
  if (op->reset_needed) {
    // What was restored takes effect only after a reset.
    if (prompter_ != nullptr) {
      prompter_->ShowMessage(Res().Message("reset_now").toStdU16String(), Res().Text("caption.reset").toStdU16String(),
                             kMbOk | kMbIconInformation);
    }
    SoftReset();
  }
}

bool DifferencesView::OnCommand(uint32_t id) {
  // The class buttons are looked up before the switch, as their ids come from the table and have
  // no cases below.
  for (const ClassButton& c : kClassButtons) {
    if (id != c.id) continue;
    TIconBtnCtrl* b = class_button(c.state);
    // A pressed button means that some of its class is selected, so a tap clears the whole class;
    // otherwise it selects the whole class. With one of three equal items checked, the first tap
    // deselects that one and the next selects all three. Items of other classes get -1 and keep
    // their selection.
    const bool select = !b->pressed();
    const uint32_t state = c.state;
    SelectWhere([this, state, select](const BackupItem& item) { return ClassOf(item) == state ? (select ? 1 : 0) : -1; });
    return true;
  }
  switch (id) {
    case kCommandDone:
    case kCommandOk:
      EndDialog(kResultOk);
      return true;
    case kUpdate:
    // Both ids end in the same method; the side given at construction decides what is done, not
    // the id.
    case kRestore:
      RunUpdateOrRestore();
      return true;
    case kDelete: {
      ItemList* list = items();
      if (list == nullptr) return true;
      const ErrorCode e = DeleteSelectedFromSet(list, set_path_, prompter_);
      // A deletion the user called off is no error to report.
      if (e != err::kOk && e != err::kCancelledBeforeStart && !IsCancelCode(e)) {
        ShowError(prompter_, Res().Message("delete_failed").toStdU16String(), u"", e);
      }
      // Runs after a failure as well, since part of the selection may be gone from the list by
      // then and the rows point into it.
      Fill();
      return true;
    }
    case kByDate: SetCompareBy(CompareBy::kDate); return true;
    case kByContent: SetCompareBy(CompareBy::kContent); return true;
    case kByBoth: SetCompareBy(CompareBy::kBoth); return true;
    case kInvert: SelectWhere([](const BackupItem& i) { return i.selected != 0 ? 0 : 1; }); return true;
    case kSelectAll: SelectWhere([](const BackupItem&) { return 1; }); return true;
    case kDeselectAll: SelectWhere([](const BackupItem&) { return 0; }); return true;
    // This and the two commands below only add to the selection, because other kinds get -1:
    // registry followed by messages leaves both selected.
    case kSelectRegistry: SelectWhere([](const BackupItem& i) { return (i.kind & kCategoryRegistry) != 0 ? 1 : -1; }); return true;
    case kSelectMessages: SelectWhere([](const BackupItem& i) { return (i.kind & kCategoryMessages) != 0 ? 1 : -1; }); return true;
    case kSelectDatabases: SelectWhere([](const BackupItem& i) { return (i.kind & kCategoryDatabases) != 0 ? 1 : -1; }); return true;
    case kByFilter: {
      if (prompter_ == nullptr) return true;
      // The question starts with the pattern used last, which is replaced only when the user
      // confirms.
      std::u16string pattern = last_filter_.toStdU16String();
      if (!prompter_->AskText(Res().Dialog(262, "title").toStdU16String(), Res().Dialog(262, "hint").toStdU16String(), 260,
                              false, &pattern)) {
        return true;
      }
      // An empty answer counts as "*".
      if (pattern.empty()) pattern.push_back(u'*');
      last_filter_ = QString::fromStdU16String(pattern);
      SelectWhere([&pattern](const BackupItem& i) {
        std::u16string_view name(i.path);
        while (!name.empty() && name.back() == u'\\') name.remove_suffix(1);
        const size_t at = name.rfind(u'\\');
        if (at != std::u16string_view::npos) name.remove_prefix(at + 1);
        // Unlike the commands by kind, the filter replaces the selection: items that do not match
        // are deselected.
        return MatchFileFilter(name, pattern) ? 1 : 0;
      });
      return true;
    }
    case kProperties:
      ShowLocation(list_->currentItem());
      return true;
    case kRowProperties:
      // The tapped row need not be the current one, so it takes precedence while the popup menu's
      // command is handled.
      ShowLocation(tapped_ != nullptr ? tapped_ : list_->currentItem());
      return true;
    case kHelpItem:
      // The menu's help entry has an id of its own and is passed on as the command the base page
      // knows.
      return DialogPage::OnCommand(kCommandHelp);
    default:
      return DialogPage::OnCommand(id);
  }
}

}  // namespace talvo::ui
