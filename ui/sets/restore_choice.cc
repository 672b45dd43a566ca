/*
 * Lets the user choose between a full and a partial restore and returns the choice as the dialog
 * result; it restores nothing itself. The buttons send their command ids to OnCommand, which ends
 * the dialog with them. The caller reads the exact-copy box from the page after DoModal, so the
 * page must still exist then.
 */
#include "ui/sets/restore_choice.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "restore/restore_start.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/wrap_check_box.h"
#include "ui/framework/message_box.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {
namespace {
// These ids follow the Choice values 1101 and 1102 and must differ from them, since OnCommand
// tells all four apart in one switch.
constexpr uint32_t kExactHelp = 1103;
constexpr uint32_t kBackKey = 1104;
}  // namespace

// The path serves only to decide whether an exact copy is offered, and the count only for the text
// line.
RestoreChoicePage::RestoreChoicePage(std::u16string_view set_path, size_t file_count, QWidget* owner)
    : DialogPage(253, owner) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(6), Px(6), Px(6), Px(4));
  layout->setSpacing(Px(5));
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(Res().Image(IsHighResolution() ? 166 : 158));
  top->addWidget(icon);
  auto* files = new QLabel(Res().Dialog(253, "files").arg(file_count), this);
  files->setFont(SystemFont(11, true));
  top->addWidget(files, 1);
  auto* help = new TIconBtnCtrl(static_cast<int>(kCommandHelp), QString(), this);
  help->SetImage(Res().Image(SmallIconsNarrowerThan32() ? 155 : 154));
  help->setFixedSize(Px(24), Px(24));
  connect(help, &QAbstractButton::clicked, this, [this] { SendCommand(kCommandHelp); });
  top->addWidget(help);
  layout->addLayout(top);

  auto* full_box = new QGroupBox(Res().Dialog(253, "full"), this);
  auto* full_layout = new QVBoxLayout(full_box);
  full_ = new QPushButton(Res().Dialog(253, "restore_now"), full_box);
  connect(full_, &QPushButton::clicked, this, [this] { SendCommand(kFull, full_); });
  full_layout->addWidget(full_);
  auto* exact_row = new QHBoxLayout;
  // Placed in the full restore's group because RestoreFromSet passes the option on for a full
  // restore only.
  exact_ = new WrapCheckBox(Res().Dialog(253, "exact"), full_box);
  // A disabled box counts as not chosen: exact_copy_chosen requires it to be both enabled and
  // checked.
  exact_->setEnabled(ExactCopyAllowed(set_path));
  auto* exact_help = new TIconBtnCtrl(static_cast<int>(kExactHelp), QStringLiteral("?"), full_box);
  exact_help->setFixedSize(Px(18), Px(18));
  connect(exact_help, &QAbstractButton::clicked, this, [this] { SendCommand(kExactHelp); });
  exact_row->addWidget(exact_);
  exact_row->addWidget(exact_help);
  exact_row->addStretch();
  full_layout->addLayout(exact_row);
  layout->addWidget(full_box);

  auto* partial_box = new QGroupBox(Res().Dialog(253, "partial"), this);
  auto* partial_layout = new QVBoxLayout(partial_box);
  partial_ = new QPushButton(Res().Dialog(253, "select_files"), partial_box);
  connect(partial_, &QPushButton::clicked, this, [this] { SendCommand(kPartial, partial_); });
  partial_layout->addWidget(partial_);
  layout->addWidget(partial_box);
  layout->addStretch();
}

QString RestoreChoicePage::Title() const { return Res().Dialog(253, "title"); }

MenuBarSpec RestoreChoicePage::MenuBar() const { return OneKeyBar(kBackKey, Res().Dialog(253, "back")); }

bool RestoreChoicePage::OnCommand(uint32_t id) {
  switch (id) {
    case kFull:
    case kPartial:
      // The command ids are the Choice values themselves, so the id can be returned unchanged.
      EndDialog(static_cast<int>(id));
      return true;
    case kBackKey:
      // The key's own id is translated to kBack, which equals the cancel result, so callers see
      // Back and a cancel alike.
      EndDialog(kBack);
      return true;
    case kExactHelp:
      // Help leaves the dialog open and the box as it was.
      ShowMessageBox(this, QString::fromStdU16String(std::u16string(kExactCopyHelp)), QString(),
                     0x0 | 0x40);
      return true;
    default:
      return DialogPage::OnCommand(id);
  }
}

}  // namespace talvo::ui
