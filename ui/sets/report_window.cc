/*
 * Shows the rows of a finished operation in a two-column list and carries out the commands on
 * them; it also writes such rows as text and announces a verify verdict. Each row stores its index
 * into the borrowed item list, so whatever changes the list must be followed by Fill before a row
 * is used again. Soft keys, popup entries and the context menu all end in OnCommand, which works
 * on the row Selected returns or ends the dialog with a result. The menu number decides which
 * commands are offered and can change while the window is open. The prompter may be null, in which
 * case messages are dropped and an export does not start.
 */
#include "ui/sets/report_window.h"

#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include <set>

#include "base/text.h"
#include "core/card_list.h"
#include "core/device_folders.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "core/prompter.h"
#include "platform/device.h"
#include "platform/system/system_messages.h"
#include "engine/operation_driver.h"
#include "project/item_kinds.h"
#include "restore/apply_differences.h"
#include "restore/set_removal.h"
#include "restore/report_verdict.h"
#include "schedule/device_link.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/sets/run_operation.h"
#include "ui/sets/set_commands.h"

namespace talvo::ui {
namespace {

// Command ids shared by the menus and OnCommand. The id for verifying again is in the header
// instead, because it is also the dialog result that callers compare with.
constexpr uint32_t kExplain = 32855;
constexpr uint32_t kProperties = 32864;
constexpr uint32_t kExport = 32852;
constexpr uint32_t kHelpItem = 32801;
constexpr uint32_t kResetKey = 32823;
constexpr uint32_t kUpdate = 32785;
constexpr uint32_t kRestore = 32786;
constexpr uint32_t kDeleteItem = 32856;

// Red sits in the lowest byte and blue in the third, the reverse of the usual RRGGBB notation:
// 0x000080FF gives red 255, green 128, blue 0.
QColor Colour(uint32_t colorref) {
  return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                static_cast<int>((colorref >> 16) & 0xFF));
}

// Maps a report icon to the message box flag that callers combine with kMbOk; a value without its
// own case falls back to the information icon.
uint32_t IconStyle(ReportIcon icon) {
  switch (icon) {
    case ReportIcon::kExclamation: return kMbIconExclamation;
    case ReportIcon::kStop: return kMbIconStop;
    case ReportIcon::kInformation: break;
  }
  return kMbIconInformation;
}

}  // namespace

// Builds the list and the two summary lines, then fills the rows. `items` is borrowed and read
// again on later commands, while the set path is kept as the window's own string because applying
// differences may replace it.
ReportWindow::ReportWindow(ItemList* items, ReportKind kind, int menu, uint32_t processed, uint64_t elapsed,
                           std::u16string set_path, Prompter* prompter, QWidget* owner)
    : DialogPage(270, owner), items_(items), kind_(kind), menu_(menu), set_path_(std::move(set_path)),
      prompter_(prompter) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, Px(2));
  layout->setSpacing(Px(2));
  list_ = new QTreeWidget(this);
  list_->setColumnCount(2);
  list_->setHeaderLabels({Res().Dialog(270, "file"), Res().Dialog(270, "status")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setFont(SystemFont(10));
  // The last column would otherwise take the spare width; with this off, the path column stretches
  // and the status column stays as wide as its text.
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QTreeWidget::customContextMenuRequested, this, &ReportWindow::ShowContextMenu);
  layout->addWidget(list_, 1);
  auto* lines = new QHBoxLayout;
  lines->setContentsMargins(Px(4), 0, Px(4), 0);
  files_ = new QLabel(QString::fromStdU16String(FilesLine(processed, static_cast<uint32_t>(items->size()))), this);
  time_ = new QLabel(QString::fromStdU16String(TimeLine(elapsed)), this);
  files_->setFont(SystemFont(10));
  time_->setFont(SystemFont(10));
  lines->addWidget(files_);
  lines->addStretch();
  lines->addWidget(time_);
  layout->addLayout(lines);
  // Comes last because Fill writes into list_, which has to exist with its columns set up.
  Fill();
}

// Rebuilds all rows from items_. Clearing first discards the old indices, so this has to run after
// the list shrinks or items_ is pointed elsewhere.
void ReportWindow::Fill() {
  list_->clear();
  for (size_t i = 0; i < items_->size(); ++i) {
    const BackupItem& item = (*items_)[i];
    const ItemPresentation shown = PresentItem(item, kind_);
    auto* row = new QTreeWidgetItem(list_);
    row->setText(0, QString::fromStdU16String(item.path));
    row->setText(1, QString::fromStdU16String(shown.label));
    // The row's position in items_, which Selected reads back to find the item.
    row->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    // Rows with the default colour are left alone and keep the list's own text colour.
    if (shown.colour != kReportColourDefault) {
      row->setForeground(0, Colour(shown.colour));
      row->setForeground(1, Colour(shown.colour));
    }
  }
}

QString ReportWindow::Title() const {
  switch (kind_) {
    case ReportKind::kVerify: return Res().Dialog(270, "verify");
    case ReportKind::kIntegrity: return Res().Dialog(270, "integrity");
    case ReportKind::kCompareSets: return Res().Dialog(270, "compare");
    case ReportKind::kRestore: return Res().Dialog(270, "restore");
    case ReportKind::kBackup: break;
  }
  return Res().Dialog(270, "backup");
}

// Chooses the bar from menu_ alone. It is evaluated anew on each call, so a change of menu_ shows
// only after SetMenuBar gets the new result.
MenuBarSpec ReportWindow::MenuBar() const {
  if (menu_ == kReportMenuReset) return OneKeyBar(kResetKey, Res().Menu(205, static_cast<int>(kResetKey)));
  if (menu_ == kReportMenuBackupSide || menu_ == kReportMenuRestoreSide) {
    const bool backup = menu_ == kReportMenuBackupSide;
    MenuBarSpec bar;
    bar.id = menu_;
    bar.left = MenuEntry::Command(kCommandDone, Res().Text("softkey.done"));
    // Both sides of a differences check share this popup except for its first entry: Update on the
    // backup side, Restore on the restore side.
    bar.right = MenuEntry::Popup(Res().Text("softkey.menu"),
                                 {MenuCommand(menu_, backup ? kUpdate : kRestore), MenuCommand(menu_, kExplain),
                                  MenuCommand(menu_, kProperties), MenuCommand(menu_, kDeleteItem),
                                  MenuCommand(menu_, kHelpItem)});
    return bar;
  }
  // Any remaining menu, such as the one for a report without commands, gets a single Done key.
  if (menu_ != kReportMenuVerify) return OneKeyBar(kCommandDone, Res().Text("softkey.done"));
  MenuBarSpec bar;
  bar.id = kReportMenuVerify;
  bar.left = MenuEntry::Command(kCommandDone, Res().Text("softkey.done"));
  bar.right = MenuEntry::Popup(Res().Text("softkey.menu"),
                               {MenuCommand(210, kReportVerifyAgain), MenuCommand(210, kExplain),
                                MenuCommand(210, kProperties), MenuCommand(210, kExport), MenuCommand(210, kHelpItem)});
  return bar;
}

// Only backup reports have their own help section; the other kinds share the verify one.
QString ReportWindow::HelpAnchor() const {
  return kind_ == ReportKind::kBackup ? QStringLiteral("BackupReport") : QStringLiteral("VerifyReport");
}

// Prefers the selected row and falls back to the current one; null when there is neither. The
// pointer refers into items_, so it must not be kept across a command that changes the list.
BackupItem* ReportWindow::Selected() const {
  const QList<QTreeWidgetItem*> chosen = list_->selectedItems();
  QTreeWidgetItem* row = chosen.isEmpty() ? list_->currentItem() : chosen.first();
  if (row == nullptr) return nullptr;
  return &(*items_)[static_cast<size_t>(row->data(0, Qt::UserRole).toULongLong())];
}

// Handles the report's commands and returns true for them; unknown ids go to DialogPage. Commands
// that need a row warn and stay open when none is chosen.
bool ReportWindow::OnCommand(uint32_t id) {
  auto tell = [this](const QString& text, const QString& caption, uint32_t style) {
    if (prompter_ != nullptr) prompter_->ShowMessage(text.toStdU16String(), caption.toStdU16String(), style);
  };
  switch (id) {
    case kCommandDone:
    case kCommandOk:
      // With the reset menu, confirming the report takes the same path as the reset key, so
      // closing it with Done or OK also resets the device.
      if (menu_ == kReportMenuReset) return OnCommand(kResetKey);
      EndDialog(kResultOk);
      return true;
    case kResetKey:
      // The notice has to come before SoftReset, since nothing can be shown once the device
      // restarts. EndDialog covers the case that the call returns.
      tell(Res().Message("reset_now"), Res().Text("caption.reset"), kMbOk | kMbIconInformation);
      SoftReset();
      EndDialog(kResultOk);
      return true;
    case kReportVerifyAgain:
      EndDialog(kReportVerifyAgain);
      return true;
    case kExport:
      ExportReport(*items_, prompter_);
      return true;
    case kUpdate:
    case kRestore:
      ApplyDifferences(id == kRestore);
      return true;
    case kDeleteItem: {
      BackupItem* item = Selected();
      if (item == nullptr) {
        tell(Res().Message("nothing_selected"), Res().Text("caption.warning"), kMbOk | kMbIconExclamation);
        return true;
      }
      (void)DeleteReportItemFromSet(item, set_path_, prompter_);  // asks, and shows its failure
      // Refilled whether or not the deletion went through, so the row indices match the list
      // again.
      Fill();
      return true;
    }
    case kHelpItem:
      return DialogPage::OnCommand(kCommandHelp);
    case kExplain:
    case kProperties: {
      const BackupItem* item = Selected();
      if (item == nullptr) {
        tell(Res().Message("nothing_selected"), Res().Text("caption.warning"), kMbOk | kMbIconExclamation);
        return true;
      }
      if (id == kExplain) {
        // The registry view takes precedence. When it does not apply or the user declines it, the
        // text explanation follows, and an item without one shows nothing.
        if (ExplainRegistryRoot(*item)) return true;
        const ItemPresentation shown = PresentItem(*item, kind_);
        if (!shown.explanation.empty()) {
          tell(QString::fromStdU16String(shown.explanation), QString::fromStdU16String(std::u16string(kExplanationCaption)),
               kMbOk | IconStyle(shown.icon));
        }
      } else {
        // The archive id is printed as eight hexadecimal digits padded with zeros, so 0x1A2B
        // appears as 00001a2b.
        tell(Res().Message("location_details")
                 .arg(QString::fromStdU16String(item->path), QString::fromStdU16String(FormatSize(item->info.size)))
                 .arg(item->archive_id, 8, 16, QLatin1Char('0')),
             Res().Text("caption.location"), kMbOk | kMbIconInformation);
      }
      return true;
    }
    default:
      return DialogPage::OnCommand(id);
  }
}

void ReportWindow::ShowContextMenu(const QPoint& at) {
  // The held row is made current first, because Properties works on the chosen row and not on the
  // position of the tap.
  if (QTreeWidgetItem* row = list_->itemAt(at)) list_->setCurrentItem(row);
  QMenu menu;
  StyleMenu(&menu);
  BuildMenu(&menu, {MenuCommand(218, kReportVerifyAgain), MenuCommand(218, kProperties)});
  QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(at));
  // exec returns null when the menu is dismissed. Otherwise the action's data is the command id,
  // sent the same way as a soft key's.
  if (chosen != nullptr) SendCommand(chosen->data().toUInt());
}

// Applies the differences through the driver set by set_apply_driver; without one the command does
// nothing. When no operation comes back, the rows, the path and the menu stay as they were.
void ReportWindow::ApplyDifferences(bool to_device) {
  if (apply_driver_ == nullptr) return;
  ApplyDifferencesOperation* op = ApplyFoundDifferences(apply_driver_, to_device, set_path_, prompter_, this);
  if (op == nullptr) return;
  items_ = &op->items;  // the rows moved on with the operation
  // The path changes only if the operation names a resulting set, so later commands act on that
  // one.
  if (!op->result_set.empty()) set_path_ = op->result_set;
  if (op->reset_needed) {
    menu_ = kReportMenuReset;
    // The bar on screen was built from the old menu_, so it is replaced here; from now on Done
    // leads to the reset.
    SetMenuBar(MenuBar());
  }
  Fill();
}

bool ReportWindow::ExplainRegistryRoot(const BackupItem& item) {
  // Accepted once, not asked again while the program runs.
  static bool accepted = false;
  // Applies only when a caller installed an explainer and the item is a registry item whose status
  // says that it differs.
  if (!registry_explainer_ || (item.kind & kCategoryRegistry) == 0 ||
      (item.status != err::kItemDiffers && item.status != err::kItemDiffersUnimportant)) {
    return false;
  }
  if (!accepted) {
    // Declining, or having nobody to ask, returns false without being remembered, so the question
    // comes up again next time.
    if (prompter_ == nullptr ||
        prompter_->ShowMessage(kShowRegistryDifferencesQuestion, std::u16string(kExplanationCaption),
                               kMbYesNo | kMbIconQuestion) != kIdYes) {
      return false;
    }
    accepted = true;
  }
  registry_explainer_(item);
  return true;
}

std::u16string ExportStatusText(const BackupItem& item) {
  const ErrorCode code = item.status;
  // Tested before the status, so an inaccessible item is never reported under one of the labels
  // below, whatever its code.
  if ((item.kind & kKindInaccessible) != 0) return u"Inaccessible [" + ToU16(code) + u"]";
  switch (code) {
    case 0x200003E9: return u"OK";
    case 0x200003E8: return u"==";
    case err::kAborted:
    case err::kOperationAbortedByCall: return u"Aborted";
    case 0x20000068: return u"NotInBackup";
    case 0x20000069:
    case 0x2000006F: return u"NotInProject";
    case 0x2000006E: return u"Missing";
    case 0x20000065:
    case 0x20000064: return u"!=";
    case 0x20000066: return u"(2)";
    case 0x20000067: return u"(1)";
    case 0x20000072: return u"Card not available";
    case 0: return u"Excluded";
    default: break;
  }
  std::u16string text;
  // Codes without a label use the system's message, or the program's own text if the system has
  // none. Trailing line breaks and blanks are cut so that the row stays on one line, and the
  // number is appended as signed: 0x80070005 ends in [-2147024891].
  if (!platform::SystemMessageText(code, &text)) text = ErrorText(code);
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.pop_back();
  return text + u"[" + FromUtf8(std::to_string(static_cast<int32_t>(code))) + u"]";
}

ErrorCode WriteReportFile(const ItemList& items, std::u16string_view path) {
  std::string bytes;
  for (size_t i = 0; i < items.size(); ++i) {
    bytes += Utf16ToAnsi(items[i].path + u" - " + ExportStatusText(items[i]) + u"\n");
  }
  if (bytes.empty()) {
    // An empty report is an empty file, not a deletion.
    std::unique_ptr<platform::File> file;
    return platform::CurrentDevice()->files().CreateFile(path, platform::kGenericWrite, platform::kShareNone,
                                                         platform::CreateDisposition::kCreateAlways, 0, &file);
  }
  return WriteWholeFile(path, bytes.data(), bytes.size());
}

bool AskExportPath(Prompter* prompter, std::u16string_view name, std::u16string* path) {
  // Returning false for a null prompter lets callers use the prompter without a test once this has
  // returned true.
  if (prompter == nullptr) return false;
  std::u16string folder = CardCount() > 0 ? CardRoot(0) : MyDocumentsFolder();
  // The folder is handed over with exactly one backslash added if it lacks one; an empty folder
  // becomes the root.
  if (folder.empty() || folder.back() != u'\\') folder.push_back(u'\\');
  *path = name;
  return prompter->AskSaveFile(Res().Dialog(270, "export").toStdU16String(), u"Text Files", u"txt", folder, path);
}

void ExportReport(const ItemList& items, Prompter* prompter) {
  std::u16string path;
  if (!AskExportPath(prompter, u"Report.txt", &path)) return;
  const ErrorCode e = WriteReportFile(items, path);
  if (e == err::kOk) {
    prompter->ShowMessage(Res().Message("exported").arg(QString::fromStdU16String(path)).toStdU16String(), u"", kMbOk);
  } else if (e != err::kAborted && e != err::kOperationAbortedByCall) {
    ShowError(prompter, Res().Message("export_failed").toStdU16String(), u"", e);
  }
}

void ShowVerifyVerdict(ItemList* items, Prompter* prompter) {
  static std::set<VerifyVerdict> shown_this_run;
  const VerifyVerdict verdict = ClassifyVerifyReport(items);
  // A null prompter is tested before the insert, so a verdict nobody saw does not count as shown.
  // Each distinct verdict appears once per run: a second verify with the same outcome is silent,
  // one with a different outcome is not.
  if (prompter == nullptr || !shown_this_run.insert(verdict).second) return;
  const ReportMessage message = VerdictMessage(verdict);
  prompter->ShowMessage(message.text, message.caption, kMbOk | IconStyle(message.icon));
}

}  // namespace talvo::ui
